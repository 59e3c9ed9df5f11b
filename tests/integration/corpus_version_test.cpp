// Auto-detection on the real corpus: 'info' names the product beside the boot
// version, and 'list' and 'export' without --sql-version give the same objects and
// rows as with the right manual choice, on the file as it is and on a copy whose
// boot page is zeroed (made in a temporary folder; the corpus is never touched).
#include <gtest/gtest.h>

#include <regex>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include "cli_runner.h"

namespace pendrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kPageBytes = 8192;
constexpr std::uint64_t kBootPageNumber = 9;

// The layout a user would choose for a boot version, and the product it names.
struct RightChoice {
    std::string option;   // --sql-version
    std::string layout;   // how 'info' names the layout
    std::string product;  // how 'info' names the version
};

RightChoice ChoiceFor(int versionNumber) {
    static const std::map<int, std::string> products = {
        {539, "SQL Server 2000"},   {590, "SQL Server 2005 pre-release"}, {598, "SQL Server 2005 pre-release"},
        {607, "SQL Server 2005 pre-release"}, {611, "SQL Server 2005"}, {655, "SQL Server 2008"},
        {661, "SQL Server 2008 R2"}, {706, "SQL Server 2012"}, {782, "SQL Server 2014"},
        {852, "SQL Server 2016"},   {869, "SQL Server 2017"},  {904, "SQL Server 2019"},
        {957, "SQL Server 2022"},   {998, "SQL Server 2022"},
    };
    const auto product = products.find(versionNumber);
    const std::string name = product == products.end() ? "(no product known to this test)" : product->second;
    if (versionNumber < 540) return {"2000", "SQL Server 2000 layout", name};
    if (versionNumber < 613) return {"2005", "SQL Server 2005 layout", name};
    return {"2008", "SQL Server 2008 and later layout", name};
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "pendrel-version-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A copy of the file, under the same name, with page 9 zeroed.
fs::path ZeroedBootPageCopy(const fs::path& source, const fs::path& folder) {
    std::string bytes = ReadBytes(source);
    const std::uint64_t start = kBootPageNumber * kPageBytes;
    if (bytes.size() >= start + kPageBytes) std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(start), kPageBytes, '\0');
    const fs::path copy = folder / source.filename();
    std::ofstream(copy, std::ios::binary) << bytes;
    return copy;
}

// The output of a run with the data file's folder written as FOLDER, so that runs on
// the corpus file and on its damaged copy compare.
std::string WithoutFolder(std::string text, const fs::path& file) {
    const std::string folder = file.parent_path().string();
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at)) {
        text.replace(at, folder.size(), "FOLDER");
    }
    return text;
}

// The UTF-16LE bytes of ASCII text, as the scripts hold names.
std::string Utf16(const std::string& ascii) {
    std::string wide;
    for (char c : ascii) {
        wide.push_back(c);
        wide.push_back('\0');
    }
    return wide;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Every file an export wrote, by name. Large values go to files of random names
// ("<guid>_Bulk") that the data scripts name with the folder; they are renamed
// BULK1, BULK2, ... in the order the scripts first name them, and the folder OUT.
std::map<std::string, std::string> ExportedFiles(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& item : fs::directory_iterator(folder)) {
        std::string bytes = ReadBytes(item.path());
        const std::string name = item.path().filename().string();
        if (name.ends_with(".sql")) ReplaceAll(bytes, Utf16(folder.string()), Utf16("OUT"));
        // How the layout was decided is logged only when the boot page did not settle it.
        if (name == "ErrorLog.txt") bytes = std::regex_replace(bytes, std::regex("Catalog layout: [^\r\n]*\r?\n"), "");
        files[name] = std::move(bytes);
    }
    std::string scripts;
    for (const auto& [name, bytes] : files) {
        if (name.ends_with(".sql")) scripts += bytes;
    }
    std::vector<std::pair<std::size_t, std::string>> bulk;  // first mention, name
    for (const auto& [name, bytes] : files) {
        if (name.ends_with("_Bulk")) bulk.emplace_back(scripts.find(Utf16(name)), name);
    }
    std::sort(bulk.begin(), bulk.end());
    for (std::size_t i = 0; i < bulk.size(); ++i) {
        const std::string renamed = "BULK" + std::to_string(i + 1);
        auto node = files.extract(bulk[i].second);
        node.key() = renamed;
        files.insert(std::move(node));
        for (auto& [name, bytes] : files) {
            if (name.ends_with(".sql")) ReplaceAll(bytes, Utf16(bulk[i].second), Utf16(renamed));
        }
    }
    return files;
}

struct Outcome {
    int exitCode = -1;
    std::string err;
    std::string listing;                        // 'list --json', folder written as FOLDER
    std::map<std::string, std::string> export_;  // the exported files
};

Outcome Recover(const fs::path& file, const std::vector<std::string>& versionArgs) {
    Outcome outcome;
    std::vector<std::string> list = {"list", "--json"};
    list.insert(list.end(), versionArgs.begin(), versionArgs.end());
    list.push_back(file.string());
    const CliResult listed = RunCli(list);
    outcome.exitCode = listed.exitCode;
    outcome.err = listed.err;
    outcome.listing = WithoutFolder(listed.out, file);
    if (listed.exitCode != 0) return outcome;

    TempFolder out;
    std::vector<std::string> save = {"export"};
    save.insert(save.end(), versionArgs.begin(), versionArgs.end());
    save.insert(save.end(), {file.string(), "--out", out.path().string()});
    const CliResult saved = RunCli(save);
    EXPECT_EQ(saved.exitCode, 0) << file << ": " << saved.err;
    outcome.export_ = ExportedFiles(out.path());
    return outcome;
}

class CorpusVersion : public ::testing::TestWithParam<CorpusEntry> {};

TEST_P(CorpusVersion, AutoDetectionMatchesTheRightManualChoiceWithAndWithoutTheBootPage) {
    const CorpusEntry& entry = GetParam();
    const fs::path file = CorpusDir() / entry.fileName;
    const RightChoice choice = ChoiceFor(entry.versionNumber);
    TempFolder temp;
    ASSERT_FALSE(temp.path().empty());
    const fs::path zeroed = ZeroedBootPageCopy(file, temp.path());

    const CliResult info = RunCli({"info", file.string()});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("Boot version:    " + std::to_string(entry.versionNumber) + " (" + choice.product + ")\n"),
              std::string::npos)
        << info.out;
    // The pre-release 2005 builds are told from the catalog; every other corpus number
    // settles the layout (which also shows that no corpus boot page fails its checksum).
    const std::string number = std::to_string(entry.versionNumber) + " (" + choice.product + ")";
    const bool preRelease = entry.versionNumber > 539 && entry.versionNumber < 611;
    const std::string how = preRelease ? ", decided from the catalog: boot page version " + number + " does not settle"
                                       : ", from the boot page version " + number + "\n";
    EXPECT_NE(info.out.find("Catalog layout:  " + choice.layout + how), std::string::npos) << info.out;

    const CliResult zeroedInfo = RunCli({"info", zeroed.string()});
    ASSERT_EQ(zeroedInfo.exitCode, 0) << zeroedInfo.err;
    EXPECT_NE(zeroedInfo.out.find("Boot version:    none: page 9 is not a boot page"), std::string::npos)
        << zeroedInfo.out;
    EXPECT_NE(zeroedInfo.out.find("Catalog layout:  " + choice.layout + ", decided from the catalog: "),
              std::string::npos)
        << zeroedInfo.out;

    const Outcome manual = Recover(file, {"--sql-version", choice.option});
    if (manual.exitCode == 1 && manual.err.find("No object(s) is found.") != std::string::npos) {
        // A file without objects stays so whichever way its layout is found.
        EXPECT_EQ(Recover(file, {}).exitCode, 1);
        EXPECT_EQ(Recover(zeroed, {}).exitCode, 1);
        return;
    }
    ASSERT_EQ(manual.exitCode, 0) << manual.err;

    const Outcome detected = Recover(file, {});
    ASSERT_EQ(detected.exitCode, 0) << detected.err;
    EXPECT_EQ(detected.listing, manual.listing);
    EXPECT_TRUE(detected.export_ == manual.export_) << "the export differs from the one with --sql-version "
                                                    << choice.option;

    const Outcome fromCatalog = Recover(zeroed, {});
    ASSERT_EQ(fromCatalog.exitCode, 0) << fromCatalog.err;
    EXPECT_NE(fromCatalog.err.find("note: catalog layout: " + choice.layout + ", decided from the catalog"),
              std::string::npos)
        << fromCatalog.err;
    EXPECT_EQ(fromCatalog.listing, manual.listing);
    EXPECT_TRUE(fromCatalog.export_ == manual.export_) << "the export of the copy with a zeroed boot page differs";
}

std::string EntryName(const ::testing::TestParamInfo<CorpusEntry>& info) {
    std::string name = info.param.fileName.substr(0, info.param.fileName.size() - 4);
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusVersion, ::testing::ValuesIn(CorpusManifest()), EntryName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusVersion);

TEST(CorpusVersionPresence, CorpusFolder) {
    if (CorpusManifest().empty()) GTEST_SKIP() << "corpus folder absent (" << PENDREL_CORPUS_DIR << "); auto-detection not checked on it";
    SUCCEED();
}

}  // namespace
}  // namespace pendrel::testing

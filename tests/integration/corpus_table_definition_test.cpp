// Table definitions of real corpus files: a computed column declared by its formula
// whose rows still load, and 8-bit columns that name their collation and keep their
// characters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <unistd.h>

#include "cli_runner.h"
#include "convert/utf.h"

namespace pendrel::testing {
namespace {

namespace fs = std::filesystem;

class OutFolder {
public:
    OutFolder() {
        std::string pattern = (fs::temp_directory_path() / "pendrel-definition-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~OutFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    OutFolder(const OutFolder&) = delete;
    OutFolder& operator=(const OutFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A script as UTF-8, without its byte-order mark.
std::string ScriptUtf8(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return ToUtf8(text);
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

struct Exported {
    std::string schema;
    std::string data;
};

std::optional<Exported> Export(const std::string& fileName, const std::string& version, const OutFolder& out) {
    const fs::path file = CorpusDir() / fileName;
    if (CorpusDir().empty() || !fs::is_regular_file(file)) return std::nullopt;
    const CliResult result =
        RunCli({"export", file.string(), "--sql-version", version, "--out", out.path().string()}, {}, 600);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return Exported{ScriptUtf8(out.path() / "Schema.sql"), ScriptUtf8(out.path() / "Data0.sql")};
}

// The creation script declares FullName AS (FirstName + ' ' + LastName) and inserts
// the rows of Students; the pre-release file needs its layout given by hand.
TEST(CorpusTableDefinition, ComputedColumnIsDeclaredByItsFormulaAndItsRowsLoad) {
    for (const char* fileName : {"598_prossappsch04_1.mdf", "607_prossappsch07_1.mdf"}) {
        SCOPED_TRACE(fileName);
        OutFolder out;
        const std::optional<Exported> exported = Export(fileName, "2005", out);
        if (!exported) GTEST_SKIP() << "corpus file " << fileName << " absent; computed columns not checked";
        EXPECT_NE(exported->schema.find(" CREATE TABLE [dbo].[Students]( [StudentID] [int] , [FirstName] [nvarchar](30) ,"
                                        " [LastName] [nvarchar](50) , [FullName] AS (([FirstName]+' ')+[LastName]) , )"),
                  std::string::npos)
            << exported->schema;
        const std::string insert = "INSERT INTO [dbo].[Students]( [StudentID], [FirstName], [LastName] )\r\nSELECT ";
        EXPECT_GE(Count(exported->data, insert), 1u);
        EXPECT_NE(exported->data.find(insert + "1, N'Poor', N'DBA'"), std::string::npos);
        EXPECT_EQ(exported->data.find("Formula based data"), std::string::npos);
    }
}

// A varchar column of a Big5 database names its collation and keeps its Chinese text;
// the Vietnamese file's varchar columns name theirs.
TEST(CorpusTableDefinition, EightBitColumnsNameTheirCollation) {
    {
        OutFolder out;
        const std::optional<Exported> exported = Export("611_renthouse_1.mdf", "auto", out);
        if (!exported) GTEST_SKIP() << "corpus file 611_renthouse_1.mdf absent; collations not checked";
        EXPECT_NE(exported->schema.find("[Name] [varchar](50) COLLATE Chinese_Taiwan_Stroke_CI_AS ,"), std::string::npos)
            << exported->schema;
        for (const char* name : {"小明", "小華", "小李"}) EXPECT_NE(exported->data.find(name), std::string::npos) << name;
    }
    {
        OutFolder out;
        const std::optional<Exported> exported = Export("611_softqld_1.mdf", "auto", out);
        if (!exported) GTEST_SKIP() << "corpus file 611_softqld_1.mdf absent; collations not checked";
        EXPECT_GE(Count(exported->schema, "COLLATE Vietnamese_CI_AS "), 5u) << exported->schema;
        // Unicode columns carry no COLLATE: only 8-bit text depends on it.
        EXPECT_FALSE(std::regex_search(exported->schema, std::regex(R"(\[n(var)?char\]\(\d+\) COLLATE)")));
        EXPECT_NE(exported->data.find("Phạm Thị Xiêm"), std::string::npos);
    }
}

}  // namespace
}  // namespace pendrel::testing

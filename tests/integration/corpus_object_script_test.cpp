// Object scripts of the corpus files that have creation scripts beside them.
//
// Programmable objects: the source text of every view, procedure, function and
// trigger that a script creates (or alters) and the file still holds equals the text
// of the script's batch, both without leading and trailing blank lines and with CR LF
// read as LF (the scripts' line ends may have been converted by their repositories).
// A name the file's bytes do not hold as UTF-16 text belongs to a later state of the
// database and is skipped; an object created by several batches matches any of them.
// The verb and object name of the CREATE header are set aside: script generators
// rewrite them. Some scripts are only partial ground truth (the file holds the object
// as it was re-created later, and the script's text survives only in the values of
// dropped objects): a text that differs is accepted only when it lies in the file's
// bytes word for word (torn bits restored), as UTF-16LE or 8-bit text, with the same
// header; such objects
// are printed, and every file must still have objects that match.
//
// Keys, checks and defaults, named in the script and found under their table:
// - primary and unique keys: the same kind and the same set of column names;
// - checks and defaults: the same expression once brackets, parentheses, white space
//   and letter case are set aside, or, where the server rewrote the expression (IN
//   lists become OR chains, BETWEEN a pair of comparisons), the same set of names,
//   numbers and string literals; defaults also name the same column.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>

#include "cli_runner.h"
#include "convert/utf.h"
#include "creation_script.h"
#include "engine/page.h"
#include "engine/recovery_session.h"
#include "export/object_script.h"
#include "export/object_source.h"

namespace pendrel::testing {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Whether the file's bytes hold the name as UTF-16 text, in any letter case (ASCII).
bool FileNames(const std::string& lowerFileBytes, const std::string& name) {
    std::string wide;
    for (const char16_t c : FromUtf8(Lower(name))) {
        wide.push_back(static_cast<char>(c & 0xFF));
        wide.push_back(static_cast<char>(c >> 8));
    }
    return lowerFileBytes.find(wide) != std::string::npos;
}

std::vector<fs::path> ScriptsOf(const std::string& mdfName) {
    std::vector<fs::path> scripts;
    const std::string stem = mdfName.substr(0, mdfName.size() - 4);
    const std::regex numbered(stem + R"(\.\d+\.sql)");
    for (const auto& entry : fs::directory_iterator(CorpusDir())) {
        const std::string name = entry.path().filename().string();
        if (name == stem + ".sql" || std::regex_match(name, numbered)) scripts.push_back(entry.path());
    }
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

SqlVersion VersionFor(int versionNumber) {
    const std::string option = ManualVersionOption(versionNumber);
    if (option == "2005") return SqlVersion::Sql2005;
    if (option == "2008") return SqlVersion::Sql2008;
    return SqlVersion::AutoDetect;
}

class TempFolderOwner : public ISessionOwner {
public:
    TempFolderOwner() {
        char path[] = "/tmp/pendrel-objects-XXXXXX";
        folder_ = ::mkdtemp(path);
    }
    ~TempFolderOwner() override { fs::remove_all(folder_); }
    TempFolderOwner(const TempFolderOwner&) = delete;
    TempFolderOwner& operator=(const TempFolderOwner&) = delete;
    std::intptr_t SendMessage(UserMessage, std::uintptr_t, std::intptr_t) override { return 0; }
    void PostMessage(UserMessage, std::uintptr_t, std::intptr_t) override {}
    fs::path TemporaryFolder() override { return folder_; }

private:
    fs::path folder_;
};

bool IsModule(const std::string& type) {
    return type == "V " || type == "P " || type == "FN" || type == "IF" || type == "TF" || type == "TR";
}

// Where two texts part, for the failure message.
std::string FirstDifference(const std::string& a, const std::string& b) {
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    const auto at = static_cast<std::size_t>(ia - a.begin());
    const std::size_t from = at < 40 ? 0 : at - 40;
    return "at byte " + std::to_string(at) + ": recovered \"" + a.substr(from, 80) + "\" vs script \"" +
           b.substr(from, 80) + "\"";
}

struct Recovered {
    TempFolderOwner owner;
    CVantorSQLParser session;
};

// The file's bytes with the torn bits of every page put back, as the scan reads them.
std::string RestoredPages(std::string bytes) {
    for (std::size_t at = 0; at + kPageSize <= bytes.size(); at += kPageSize) {
        const std::span<std::uint8_t, kPageSize> page(reinterpret_cast<std::uint8_t*>(bytes.data() + at), kPageSize);
        if (PageHeader::read(page).tornBitsInEffect()) RestoreTornBits(page);
    }
    return bytes;
}

// Whether the file's bytes hold the text word for word, as UTF-16LE or as 8-bit text.
bool FileHoldsText(const std::string& fileBytes, const std::u16string& text) {
    std::string wide;
    std::string narrow;
    bool narrowFits = true;
    for (const char16_t c : text) {
        wide.push_back(static_cast<char>(c & 0xFF));
        wide.push_back(static_cast<char>(c >> 8));
        narrowFits = narrowFits && c <= 0xFF;
        narrow.push_back(static_cast<char>(c & 0xFF));
    }
    return fileBytes.find(wide) != std::string::npos || (narrowFits && fileBytes.find(narrow) != std::string::npos);
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

struct ModuleCounts {
    int matched = 0;
    int otherVersion = 0;
};

void CheckModules(CVantorSQLParser& session, const std::vector<ModuleDefinition>& modules,
                  const std::string& rawFileBytes, const std::string& fileBytes, ModuleCounts& counts) {
    std::map<std::string, std::vector<std::string>> byName;
    for (const ModuleDefinition& m : modules) byName[Lower(m.name)].push_back(ComparableModuleText(m.text));
    const CatalogResults& results = session.Results();
    for (const auto& [name, texts] : byName) {
        if (!FileNames(fileBytes, name)) continue;
        bool found = false;
        for (const CatalogObject& object : results.objects) {
            if (!IsModule(object.type) || Lower(ToUtf8(object.name)) != name) continue;
            found = true;
            const std::u16string source = ObjectSourceText(session, object.id);
            const std::string recovered = ComparableModuleText(ToUtf8(source));
            const std::string qualified = ToUtf8(results.QualifiedName(object));
            if (std::find(texts.begin(), texts.end(), recovered) != texts.end()) {
                ++counts.matched;
            } else if (FileHoldsText(rawFileBytes, source) && FirstLine(recovered) == FirstLine(texts.back())) {
                ++counts.otherVersion;
                std::printf("  %s: the file holds another version (%s)\n", qualified.c_str(),
                            FirstDifference(recovered, texts.back()).c_str());
            } else {
                ADD_FAILURE() << qualified << ": " << FirstDifference(recovered, texts.back());
            }
        }
        EXPECT_TRUE(found) << name << " is named by the file but not recovered";
    }
}

// The column names of a key statement's list: "(" CR LF TAB [a],[b] ASC " CR LF ")".
std::set<std::string> KeyColumns(const std::u16string& statement) {
    const std::string text = ToUtf8(statement);
    const auto open = text.find("(\r\n\t");
    const auto close = text.rfind(" \r\n)");
    std::set<std::string> columns;
    if (open == std::string::npos || close == std::string::npos || close < open) return columns;
    std::string list = text.substr(open + 3, close - open - 3);
    list = list.substr(0, list.rfind(' '));  // the sort order
    static const std::regex part(R"(\[((?:[^\]]|\]\])*)\])");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), part); it != std::sregex_iterator(); ++it) {
        columns.insert(Lower(std::regex_replace((*it)[1].str(), std::regex(R"(\]\])"), "]")));
    }
    return columns;
}

bool SameExpression(const std::string& recovered, const std::string& written) {
    return NormalizedExpression(recovered) == NormalizedExpression(written) ||
           ExpressionTerms(recovered) == ExpressionTerms(written);
}

void CheckConstraint(CVantorSQLParser& session, const ConstraintDefinition& d, const CatalogObject& object) {
    const CatalogResults& results = session.Results();
    const auto table = std::find_if(results.objects.begin(), results.objects.end(),
                                    [&](const CatalogObject& o) { return o.id == object.parent; });
    ASSERT_NE(table, results.objects.end()) << d.name;
    const std::u16string tableName = results.QualifiedName(*table);
    using Kind = ConstraintDefinition::Kind;
    const ObjectKind kind = object.type == "PK"   ? ObjectKind::PrimaryKey
                            : object.type == "UQ" ? ObjectKind::UniqueKey
                            : object.type == "C " ? ObjectKind::CheckConstraint
                                                  : ObjectKind::TableDefault;
    const ObjectScriptTexts texts = BuildObjectScript(session, results.QualifiedName(object), kind, tableName);
    const std::string main = ToUtf8(texts.main);
    SCOPED_TRACE(d.name + ": " + main);
    switch (d.kind) {
        case Kind::PrimaryKey:
        case Kind::UniqueKey:
            EXPECT_EQ(kind, d.kind == Kind::PrimaryKey ? ObjectKind::PrimaryKey : ObjectKind::UniqueKey);
            EXPECT_EQ(KeyColumns(texts.main), d.columns);
            EXPECT_EQ(texts.columns.empty(), d.kind == Kind::UniqueKey);
            break;
        case Kind::Check: {
            EXPECT_EQ(kind, ObjectKind::CheckConstraint);
            const auto at = main.find(" CHECK ");
            ASSERT_NE(at, std::string::npos);
            EXPECT_TRUE(SameExpression(main.substr(at + 7), d.expression)) << "script: " << d.expression;
            break;
        }
        case Kind::Default: {
            EXPECT_EQ(kind, ObjectKind::TableDefault);
            static const std::regex statement(R"( default ([\s\S]*) FOR \[((?:[^\]]|\]\])*)\]$)");
            std::smatch parts;
            ASSERT_TRUE(std::regex_search(main, parts, statement));
            EXPECT_TRUE(SameExpression(parts[1].str(), d.expression)) << "script: " << d.expression;
            EXPECT_EQ(std::set<std::string>{Lower(parts[2].str())}, d.columns);
            break;
        }
    }
}

void CheckConstraints(CVantorSQLParser& session, const std::vector<ConstraintDefinition>& definitions,
                      const std::string& fileBytes, int& compared) {
    const CatalogResults& results = session.Results();
    for (const ConstraintDefinition& d : definitions) {
        if (!FileNames(fileBytes, d.name)) continue;
        const auto object = std::find_if(results.objects.begin(), results.objects.end(), [&](const CatalogObject& o) {
            return o.parent != 0 && Lower(ToUtf8(o.name)) == Lower(d.name) &&
                   (o.type == "PK" || o.type == "UQ" || o.type == "C " || o.type == "D ");
        });
        if (object == results.objects.end()) {
            ADD_FAILURE() << d.name << " is named by the file but not recovered";
            continue;
        }
        ++compared;
        CheckConstraint(session, d, *object);
    }
}

class CorpusObjectScripts : public ::testing::TestWithParam<CorpusEntry> {};

TEST_P(CorpusObjectScripts, MatchTheCreationScripts) {
    const CorpusEntry& entry = GetParam();
    const std::vector<fs::path> scripts = ScriptsOf(entry.fileName);
    if (scripts.empty()) GTEST_SKIP() << "no creation script beside " << entry.fileName;
    const fs::path file = CorpusDir() / entry.fileName;
    Recovered run;
    run.session.version = VersionFor(entry.versionNumber);
    run.session.owner = &run.owner;
    ASSERT_TRUE(run.session.Parse(file)) << ToUtf8(run.session.ErrorText());

    std::ifstream in(file, std::ios::binary);
    const std::string rawFileBytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string fileBytes = Lower(rawFileBytes);
    std::vector<ModuleDefinition> modules;
    std::vector<ConstraintDefinition> constraints;
    for (const fs::path& script : scripts) {
        const std::string text = DecodeScriptFile(script);
        for (ModuleDefinition& m : ModuleDefinitions(text)) modules.push_back(std::move(m));
        for (ConstraintDefinition& c : ConstraintDefinitions(text)) constraints.push_back(std::move(c));
    }
    ModuleCounts moduleCounts;
    int constraintsCompared = 0;
    CheckModules(run.session, modules, RestoredPages(rawFileBytes), fileBytes, moduleCounts);
    CheckConstraints(run.session, constraints, fileBytes, constraintsCompared);
    if (moduleCounts.otherVersion > 0) {
        EXPECT_GT(moduleCounts.matched, 0) << "no object matches its script";
    }
    std::printf("%s: %d objects match their scripts, %d are other versions; %d constraints compared\n",
                entry.fileName.c_str(), moduleCounts.matched, moduleCounts.otherVersion, constraintsCompared);
}

std::vector<CorpusEntry> EntriesWithScripts() {
    std::vector<CorpusEntry> entries = CorpusManifest();
    std::erase_if(entries, [](const CorpusEntry& e) { return !e.hasScript; });
    return entries;
}

std::string EntryName(const ::testing::TestParamInfo<CorpusEntry>& info) {
    std::string name = info.param.fileName.substr(0, info.param.fileName.size() - 4);
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusObjectScripts, ::testing::ValuesIn(EntriesWithScripts()), EntryName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusObjectScripts);

// The manifest's has_script mark and the files beside the data files agree, so that no
// file is left out of the comparison above.
TEST(CorpusObjectScriptsPresence, EveryFileMarkedWithAScriptHasOne) {
    const std::vector<CorpusEntry> entries = EntriesWithScripts();
    if (entries.empty())
        GTEST_SKIP() << "corpus folder absent (" << PENDREL_CORPUS_DIR << "); object scripts not compared";
    for (const CorpusEntry& entry : entries) EXPECT_FALSE(ScriptsOf(entry.fileName).empty()) << entry.fileName;
}

}  // namespace
}  // namespace pendrel::testing

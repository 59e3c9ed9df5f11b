// Foreign keys of the corpus files against their creation scripts. Every named key that
// a script declares (CONSTRAINT name FOREIGN KEY (...) REFERENCES table (...) with its
// ON DELETE / ON UPDATE actions) and that the file still holds is scripted with the same
// columns in the same order, the same referenced table and columns, and the same actions.
// Keys declared inline without a name get a server-made name and are not compared here.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <regex>

#include "cli_runner.h"
#include "convert/utf.h"
#include "corpus_session.h"
#include "creation_script.h"
#include "export/object_script.h"

namespace pendrel::testing {
namespace {

namespace fs = std::filesystem;

struct DeclaredKey {
    std::string name;
    std::string columns;            // upper case, no brackets, quotes or blanks
    std::string referencedTable;    // without its owner
    std::string referencedColumns;
    std::string actions;            // "ON DELETE CASCADE|ON UPDATE SET NULL|...", in declared order
};

std::string Normal(std::string text) {
    std::string out;
    for (const char c : text) {
        if (c == '[' || c == ']' || c == '"' || std::isspace(static_cast<unsigned char>(c))) continue;
        out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return out;
}

std::string WithoutOwner(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

std::string Actions(const std::string& text) {
    static const std::regex action(R"(ON\s+(DELETE|UPDATE)\s+(NO\s+ACTION|CASCADE|SET\s+NULL|SET\s+DEFAULT))",
                                   std::regex::icase);
    std::string out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), action); it != std::sregex_iterator(); ++it) {
        const std::string what = Normal((*it)[2].str());
        if (what == "NOACTION") continue;  // the default, never scripted
        out += Normal((*it)[1].str()) + " " + what + "|";
    }
    return out;
}

std::vector<DeclaredKey> DeclaredKeys(const std::string& text) {
    static const std::regex key(
        R"(CONSTRAINT\s+([\[\]"\w]+)\s+FOREIGN\s+KEY\s*\(([^)]*)\)\s*REFERENCES\s+([\w\.\[\]"]+)\s*\(([^)]*)\)((\s*ON\s+(DELETE|UPDATE)\s+(NO\s+ACTION|CASCADE|SET\s+NULL|SET\s+DEFAULT))*))",
        std::regex::icase);
    std::vector<DeclaredKey> keys;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), key); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        keys.push_back({Normal(m[1].str()), Normal(m[2].str()), WithoutOwner(Normal(m[3].str())), Normal(m[4].str()),
                        Actions(m[5].str())});
    }
    return keys;
}

std::vector<fs::path> ScriptsOf(const std::string& mdfName) {
    std::vector<fs::path> scripts;
    const std::string stem = mdfName.substr(0, mdfName.size() - 4);
    const std::regex numbered(stem + R"(\.\d+\.sql)");
    for (const auto& entry : fs::directory_iterator(CorpusDir())) {
        const std::string name = entry.path().filename().string();
        if (name == stem + ".sql" || std::regex_match(name, numbered)) scripts.push_back(entry.path());
    }
    return scripts;
}

std::vector<CorpusEntry> EntriesWithScripts() {
    std::vector<CorpusEntry> entries;
    if (CorpusDir().empty()) return entries;
    for (const CorpusEntry& e : CorpusManifest()) {
        if (e.hasScript) entries.push_back(e);
    }
    return entries;
}

class CorpusForeignKeys : public ::testing::TestWithParam<CorpusEntry> {};

TEST_P(CorpusForeignKeys, MatchTheCreationScripts) {
    const CorpusEntry& entry = GetParam();
    std::vector<DeclaredKey> declared;
    for (const fs::path& script : ScriptsOf(entry.fileName)) {
        for (DeclaredKey& k : DeclaredKeys(DecodeScriptFile(script))) declared.push_back(std::move(k));
    }
    if (declared.empty()) GTEST_SKIP() << "the creation scripts of " << entry.fileName << " declare no named foreign key";

    TempOwner owner;
    CVantorSQLParser session;
    session.version = CorpusVersion(entry.versionNumber);
    session.owner = &owner;
    ASSERT_TRUE(session.Parse(CorpusDir() / entry.fileName)) << ToUtf8(session.ErrorText());
    const CatalogResults& results = session.Results();

    int compared = 0;
    int held = 0;
    for (const CatalogObject& object : results.objects) {
        if (object.type == "F ") ++held;
    }
    for (const DeclaredKey& d : declared) {
        SCOPED_TRACE(d.name);
        const auto object = std::find_if(results.objects.begin(), results.objects.end(), [&](const CatalogObject& o) {
            return o.type == "F " && Normal(ToUtf8(o.name)) == d.name;
        });
        if (object == results.objects.end()) continue;  // dropped later; the file no longer holds it
        const auto table = std::find_if(results.objects.begin(), results.objects.end(),
                                        [&](const CatalogObject& o) { return o.id == object->parent; });
        ASSERT_NE(table, results.objects.end());
        const std::string script = ToUtf8(BuildObjectScript(session, results.QualifiedName(*object),
                                                            ObjectKind::ForeignKey, results.QualifiedName(*table))
                                              .main);
        const std::vector<DeclaredKey> scripted = DeclaredKeys(script);
        ASSERT_EQ(scripted.size(), 1u) << script;
        EXPECT_EQ(scripted[0].columns, d.columns);
        EXPECT_EQ(scripted[0].referencedTable, d.referencedTable);
        EXPECT_EQ(scripted[0].referencedColumns, d.referencedColumns);
        EXPECT_EQ(scripted[0].actions, d.actions);
        ++compared;
    }
    std::cout << entry.fileName << ": " << declared.size() << " named foreign keys declared, " << held
              << " in the file, " << compared << " compared\n";
    EXPECT_GT(compared, 0) << "no declared key was found in the file";
}

std::string EntryName(const ::testing::TestParamInfo<CorpusEntry>& param) {
    std::string name = param.param.fileName;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusForeignKeys, ::testing::ValuesIn(EntriesWithScripts()), EntryName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusForeignKeys);

}  // namespace
}  // namespace pendrel::testing

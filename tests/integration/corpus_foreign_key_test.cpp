// Foreign keys and indexes of the corpus files against their creation scripts, in one
// recovery per file. Every named key that a script declares (CONSTRAINT name FOREIGN KEY
// (...) REFERENCES table (...) with its ON DELETE / ON UPDATE actions) and that the file
// still holds is scripted with the same columns in the same order, the same referenced
// table and columns, and the same actions. Keys declared inline without a name get a
// server-made name and are not compared here. Every CREATE INDEX of a script whose index
// the file still holds is scripted with the same columns in the same order and sort
// order, the same uniqueness and the same clustering; so is every named primary or
// unique key declared with a column list. Comments and string literals are masked first.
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

struct DeclaredIndex {
    std::string name;
    std::string table;    // without its owner
    std::string columns;  // upper case, no brackets or blanks, ASC left out: "A,BDESC"
    bool unique = false;
    bool clustered = false;
};

std::string IndexColumns(const std::string& list) {
    std::string out;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        std::string column = Normal(list.substr(start, comma - start));
        if (column.ends_with("ASC")) column.resize(column.size() - 3);
        out += (out.empty() ? "" : ",") + column;
        start = comma + 1;
    }
    return out;
}

std::vector<DeclaredIndex> DeclaredIndexes(const std::string& text) {
    static const std::regex index(
        R"(CREATE\s+(UNIQUE\s+)?(CLUSTERED\s+|NONCLUSTERED\s+)?INDEX\s+([\[\]"\w]+)\s+ON\s+([\w\.\[\]"]+)\s*\(([^)]*)\))",
        std::regex::icase);
    std::vector<DeclaredIndex> indexes;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), index); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        indexes.push_back({Normal(m[3].str()), WithoutOwner(Normal(m[4].str())), IndexColumns(m[5].str()),
                           m[1].matched, Normal(m[2].str()) == "CLUSTERED"});
    }
    return indexes;
}

// A named primary or unique key declared with its column list (CONSTRAINT name
// PRIMARY KEY|UNIQUE [CLUSTERED|NONCLUSTERED] (...)); a column-level key without a list
// is not compared.
struct DeclaredKeyConstraint {
    std::string name;
    bool primary = false;
    std::string columns;  // as IndexColumns gives them: order and DESC kept
    bool clustered = false;  // as declared, or the default of its kind
};

std::vector<DeclaredKeyConstraint> DeclaredKeyConstraints(const std::string& text) {
    static const std::regex key(
        R"(CONSTRAINT\s+([\[\]"\w]+)\s+(PRIMARY\s+KEY|UNIQUE)\s*(CLUSTERED|NONCLUSTERED)?\s*\(([^)]*)\))",
        std::regex::icase);
    std::vector<DeclaredKeyConstraint> keys;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), key); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const bool primary = Normal(m[2].str()) == "PRIMARYKEY";
        const std::string clustering = Normal(m[3].str());
        keys.push_back({Normal(m[1].str()), primary, IndexColumns(m[4].str()),
                        clustering.empty() ? primary : clustering == "CLUSTERED"});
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

// The declared foreign keys the file holds, compared; returns how many were.
int CompareForeignKeys(CVantorSQLParser& session, const std::vector<DeclaredKey>& declared) {
    const CatalogResults& results = session.Results();
    int compared = 0;
    for (const DeclaredKey& d : declared) {
        SCOPED_TRACE(d.name);
        const auto object = std::find_if(results.objects.begin(), results.objects.end(), [&](const CatalogObject& o) {
            return o.type == "F " && Normal(ToUtf8(o.name)) == d.name;
        });
        if (object == results.objects.end()) continue;  // dropped later; the file no longer holds it
        const auto table = std::find_if(results.objects.begin(), results.objects.end(),
                                        [&](const CatalogObject& o) { return o.id == object->parent; });
        EXPECT_NE(table, results.objects.end());
        if (table == results.objects.end()) continue;
        const std::string script = ToUtf8(BuildObjectScript(session, results.QualifiedName(*object),
                                                            ObjectKind::ForeignKey, results.QualifiedName(*table))
                                              .main);
        const std::vector<DeclaredKey> scripted = DeclaredKeys(script);
        EXPECT_EQ(scripted.size(), 1u) << script;
        if (scripted.size() != 1) continue;
        EXPECT_EQ(scripted[0].columns, d.columns);
        EXPECT_EQ(scripted[0].referencedTable, d.referencedTable);
        EXPECT_EQ(scripted[0].referencedColumns, d.referencedColumns);
        EXPECT_EQ(scripted[0].actions, d.actions);
        ++compared;
    }
    return compared;
}

// The declared indexes the file holds, compared; returns how many were.
int CompareIndexes(CVantorSQLParser& session, const std::vector<DeclaredIndex>& declared) {
    const CatalogResults& results = session.Results();
    int compared = 0;
    for (const DeclaredIndex& d : declared) {
        SCOPED_TRACE(d.name);
        const auto table = std::find_if(results.objects.begin(), results.objects.end(), [&](const CatalogObject& o) {
            return o.type == "U " && Normal(ToUtf8(o.name)) == d.table;
        });
        if (table == results.objects.end()) continue;
        const auto held = std::find_if(results.indexes.begin(), results.indexes.end(), [&](const CatalogIndex& i) {
            return i.tableId == table->id && Normal(ToUtf8(i.name)) == d.name;
        });
        if (held == results.indexes.end()) continue;  // dropped later; the file no longer holds it
        const std::string script =
            ToUtf8(BuildObjectScript(session, results.OwnerName(table->owner) + u"." + held->name, ObjectKind::Index,
                                     results.QualifiedName(*table))
                       .main);
        const std::vector<DeclaredIndex> scripted = DeclaredIndexes(script);
        EXPECT_EQ(scripted.size(), 1u) << script;
        if (scripted.size() != 1) continue;
        EXPECT_EQ(scripted[0].table, d.table);
        EXPECT_EQ(scripted[0].columns, d.columns);
        EXPECT_EQ(scripted[0].unique, d.unique);
        EXPECT_EQ(scripted[0].clustered, d.clustered);
        ++compared;
    }
    return compared;
}

// The declared primary and unique keys the file holds, compared; returns how many were.
int CompareKeyConstraints(CVantorSQLParser& session, const std::vector<DeclaredKeyConstraint>& declared) {
    const CatalogResults& results = session.Results();
    int compared = 0;
    for (const DeclaredKeyConstraint& d : declared) {
        SCOPED_TRACE(d.name);
        const auto object = std::find_if(results.objects.begin(), results.objects.end(), [&](const CatalogObject& o) {
            return (o.type == "PK" || o.type == "UQ") && Normal(ToUtf8(o.name)) == d.name;
        });
        if (object == results.objects.end()) continue;  // dropped later; the file no longer holds it
        const auto table = std::find_if(results.objects.begin(), results.objects.end(),
                                        [&](const CatalogObject& o) { return o.id == object->parent; });
        if (table == results.objects.end()) continue;
        const ObjectKind kind = object->type == "PK" ? ObjectKind::PrimaryKey : ObjectKind::UniqueKey;
        const std::string script = ToUtf8(
            BuildObjectScript(session, results.QualifiedName(*object), kind, results.QualifiedName(*table)).main);
        const std::vector<DeclaredKeyConstraint> scripted = DeclaredKeyConstraints(script);
        EXPECT_EQ(scripted.size(), 1u) << script;
        if (scripted.size() != 1) continue;
        EXPECT_EQ(scripted[0].primary, d.primary);
        EXPECT_EQ(scripted[0].columns, d.columns);
        EXPECT_EQ(scripted[0].clustered, d.clustered);
        ++compared;
    }
    return compared;
}

TEST_P(CorpusForeignKeys, MatchTheCreationScripts) {
    const CorpusEntry& entry = GetParam();
    std::vector<DeclaredKey> declared;
    std::vector<DeclaredIndex> declaredIndexes;
    std::vector<DeclaredKeyConstraint> declaredKeys;
    for (const fs::path& script : ScriptsOf(entry.fileName)) {
        const std::string text = MaskCommentsAndStrings(DecodeScriptFile(script));
        for (DeclaredKey& k : DeclaredKeys(text)) declared.push_back(std::move(k));
        for (DeclaredIndex& i : DeclaredIndexes(text)) declaredIndexes.push_back(std::move(i));
        for (DeclaredKeyConstraint& k : DeclaredKeyConstraints(text)) declaredKeys.push_back(std::move(k));
    }
    if (declared.empty() && declaredIndexes.empty() && declaredKeys.empty()) {
        GTEST_SKIP() << "the creation scripts of " << entry.fileName << " declare no named foreign key and no index";
    }

    TempOwner owner;
    CVantorSQLParser session;
    session.version = CorpusVersion(entry.versionNumber);
    session.owner = &owner;
    ASSERT_TRUE(session.Parse(CorpusDir() / entry.fileName)) << ToUtf8(session.ErrorText());
    const CatalogResults& results = session.Results();
    const auto held = std::count_if(results.objects.begin(), results.objects.end(),
                                    [](const CatalogObject& o) { return o.type == "F "; });
    const auto heldIndexes = std::count_if(results.indexes.begin(), results.indexes.end(), [&](const CatalogIndex& i) {
        return std::any_of(results.objects.begin(), results.objects.end(),
                           [&](const CatalogObject& o) { return o.id == i.tableId && o.type == "U " && !o.shipped; });
    });
    const int compared = CompareForeignKeys(session, declared);
    const int comparedIndexes = CompareIndexes(session, declaredIndexes);
    const int comparedKeys = CompareKeyConstraints(session, declaredKeys);
    std::cout << entry.fileName << ": " << declared.size() << " named foreign keys declared, " << held
              << " in the file, " << compared << " compared; " << declaredIndexes.size() << " indexes declared, "
              << heldIndexes << " on user tables in the file, " << comparedIndexes << " compared; "
              << declaredKeys.size() << " primary and unique keys declared with a column list, " << comparedKeys
              << " held and compared\n";
    if (!declared.empty()) {
        EXPECT_GT(compared, 0) << "no declared key was found in the file";
    }
    if (!declaredIndexes.empty()) {
        EXPECT_GT(comparedIndexes, 0) << "no declared index was found in the file";
    }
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

// Indexes read from writer-built catalogs of every layout: which ones the tree lists,
// the CREATE INDEX scripts they give, where a save runs them, and the 2000 key lists
// that end with the row locator the server appends to a nonclustered index.
#include "export/index_script.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "convert/utf.h"
#include "engine/catalog_indexes.h"
#include "engine/object_tree.h"
#include "export/object_script.h"
#include "export/save_run_items.h"
#include "object_script_harness.h"

namespace pendrel {
namespace {

using testsupport::CatalogLayout;
using testsupport::ColumnDef;
using testsupport::DatabaseBuilder;
using testsupport::IndexDef;
using testsupport::KeyDef;
using testsupport::TableDef;
namespace sqltype = testsupport::sqltype;

constexpr std::int32_t kOrdersId = 100;
constexpr std::int32_t kLogId = 110;
constexpr std::int32_t kUsersId = 120;

// dbo.Orders(Id, Customer, Placed, Total, Note) clustered on its key Id, with:
//   IX_Orders_Customer  (Customer ASC, Placed DESC) INCLUDE (Total, Note) WHERE, fill
//                       factor 80, padded; the 2000 layout keeps no INCLUDE or filter
//   UX_Orders_Placed    unique (Placed), IGNORE_DUP_KEY
//   ST_Orders_Total     statistics only: not an index
// dbo.Log(At, Text), a heap with IX_Log_At (At).
// dbo.Users(UserID, Login): clustered key PK_Users (UserID) and the nonclustered unique
// key IX_Login (Login), whose 2000 key list the server ends with UserID.
void Describe(DatabaseBuilder& db, bool sql2000) {
    db.addTable(TableDef(kOrdersId, "Orders",
                         {ColumnDef("Id", sqltype::kInt).notNull(), ColumnDef("Customer", sqltype::kInt),
                          ColumnDef("Placed", sqltype::kDateTime), ColumnDef("Total", sqltype::kMoney),
                          ColumnDef("Note", sqltype::kVarChar, 20)}));
    db.addTable(TableDef(kLogId, "Log", {ColumnDef("At", sqltype::kDateTime), ColumnDef("Text", sqltype::kVarChar, 50)}));
    db.addTable(TableDef(kUsersId, "Users",
                         {ColumnDef("UserID", sqltype::kInt).notNull(), ColumnDef("Login", sqltype::kVarChar, 20)}));
    db.addKey(KeyDef(200, "PK_Orders", kOrdersId, {1}));
    db.addKey(KeyDef(210, "PK_Users", kUsersId, {1}));
    db.addKey(KeyDef(220, "IX_Login", kUsersId, {2}, false, false));

    IndexDef customer("IX_Orders_Customer", kOrdersId, {2, 3});
    customer.descendingColumnIds = {3};
    customer.fillFactor = 80;
    customer.padIndex = true;
    if (!sql2000) {
        customer.includedColumnIds = {4, 5};
        customer.filter = "([Total]>(0))";
    }
    db.addIndex(customer);
    IndexDef placed("UX_Orders_Placed", kOrdersId, {3});
    placed.unique = true;
    placed.ignoreDupKey = true;
    db.addIndex(placed);
    IndexDef statistics("ST_Orders_Total", kOrdersId, {4});
    statistics.statisticsOnly = true;
    db.addIndex(statistics);
    db.addIndex(IndexDef("IX_Log_At", kLogId, {1}));
}

class IndexLayouts : public ::testing::TestWithParam<CatalogLayout> {
protected:
    bool Sql2000() const { return GetParam() == CatalogLayout::Sql2000; }
};

INSTANTIATE_TEST_SUITE_P(AllLayouts, IndexLayouts,
                         ::testing::Values(CatalogLayout::Sql2000, CatalogLayout::Sql2005, CatalogLayout::Sql2008),
                         [](const auto& param) { return std::string("Sql") + test::LayoutName(param.param); });

std::vector<std::u16string> IndexItems(const TreeItem* table) {
    std::vector<std::u16string> names;
    if (const TreeItem* folder = table == nullptr ? nullptr : table->findChild(kSubIndexes)) {
        for (const TreeItem& item : folder->children) names.push_back(item.text);
    }
    return names;
}

TEST_P(IndexLayouts, TheTreeListsIndexesButNeitherKeysNorStatistics) {
    DatabaseBuilder db(test::BuilderOptions(GetParam()));
    Describe(db, Sql2000());
    test::RecoveredFile file(db, GetParam());
    ASSERT_TRUE(file.Parsed());
    const ObjectTree tree = BuildObjectTree(file.session.Results(), u"x.mdf");
    const TreeItem* tables = nullptr;
    for (const TreeItem& c : tree.root.children) {
        if (CategoryName(c.text) == kCategoryTables) tables = &c;
    }
    ASSERT_NE(tables, nullptr);
    EXPECT_EQ(IndexItems(tables->findChild(u"dbo.Orders")),
              (std::vector<std::u16string>{u"dbo.IX_Orders_Customer", u"dbo.UX_Orders_Placed"}));
    EXPECT_EQ(IndexItems(tables->findChild(u"dbo.Log")), std::vector<std::u16string>{u"dbo.IX_Log_At"});
    const TreeItem* users = tables->findChild(u"dbo.Users");
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(users->findChild(kSubIndexes), nullptr) << "a table whose indexes are all keys has no Indexes item";
}

TEST_P(IndexLayouts, ScriptsKeepKeyOrderSortOrderAndOptions) {
    DatabaseBuilder db(test::BuilderOptions(GetParam()));
    Describe(db, Sql2000());
    test::RecoveredFile file(db, GetParam());
    ASSERT_TRUE(file.Parsed());
    const std::u16string head = u"CREATE NONCLUSTERED INDEX [IX_Orders_Customer] ON [dbo].[Orders]\r\n"
                                u"(\r\n\t[Customer] ASC,\r\n\t[Placed] DESC\r\n)\r\n";
    const std::u16string customer = Sql2000() ? head + u"WITH PAD_INDEX, FILLFACTOR = 80\r\n"
                                              : head + u"INCLUDE ([Total],[Note])\r\nWHERE ([Total]>(0))\r\n"
                                                       u"WITH (PAD_INDEX = ON, FILLFACTOR = 80)\r\n";
    const std::u16string placed = u"CREATE UNIQUE NONCLUSTERED INDEX [UX_Orders_Placed] ON [dbo].[Orders]\r\n"
                                  u"(\r\n\t[Placed] ASC\r\n)\r\n" +
                                  std::u16string(Sql2000() ? u"WITH IGNORE_DUP_KEY\r\n" : u"WITH (IGNORE_DUP_KEY = ON)\r\n");
    const std::u16string heap = u"CREATE NONCLUSTERED INDEX [IX_Log_At] ON [dbo].[Log]\r\n(\r\n\t[At] ASC\r\n)\r\n";
    const struct {
        const char16_t* index;
        const char16_t* table;
        std::u16string script;
    } cases[] = {
        {u"dbo.IX_Orders_Customer", u"dbo.Orders", customer},
        {u"dbo.UX_Orders_Placed", u"dbo.Orders", placed},
        {u"dbo.IX_Log_At", u"dbo.Log", heap},  // the heap's row locator (column 0) is no key column
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.index));
        const ObjectScriptTexts texts = BuildObjectScript(file.session, c.index, ObjectKind::Index, c.table);
        EXPECT_EQ(texts.main, c.script);
        EXPECT_TRUE(texts.problem.empty());
    }
    const IndexScriptText statistics = IndexScript(file.session, u"dbo.ST_Orders_Total", u"dbo.Orders");
    EXPECT_FALSE(statistics.complete) << "statistics are not indexes";
}

// The index catalog is read once per recovery, not once per index scripted.
TEST_P(IndexLayouts, TheSessionReadsTheIndexCatalogOnce) {
    DatabaseBuilder db(test::BuilderOptions(GetParam()));
    Describe(db, Sql2000());
    test::RecoveredFile file(db, GetParam());
    ASSERT_TRUE(file.Parsed());
    const std::vector<IndexDefinition>& first = file.session.Indexes();
    EXPECT_EQ(first.size(), ReadIndexes(file.session.Catalog(), Sql2000()).size());
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(IndexScript(file.session, u"dbo.IX_Log_At", u"dbo.Log").complete);
    EXPECT_EQ(&file.session.Indexes(), &first) << "scripting an index read the catalog again";
}

TEST_P(IndexLayouts, TheUniqueKeyOfAClusteredTableScriptsOnlyItsDeclaredColumn) {
    DatabaseBuilder db(test::BuilderOptions(GetParam()));
    Describe(db, Sql2000());
    test::RecoveredFile file(db, GetParam());
    ASSERT_TRUE(file.Parsed());
    EXPECT_EQ(BuildObjectScript(file.session, u"dbo.IX_Login", ObjectKind::UniqueKey, u"dbo.Users").main,
              u"ALTER TABLE [dbo].[Users] WITH NOCHECK ADD CONSTRAINT [IX_Login] UNIQUE NONCLUSTERED \r\n"
              u"(\r\n\t[Login] ASC \r\n)\r\n");
}

TEST_P(IndexLayouts, TheSaveRunsIndexesAfterTheTablesAndBeforeChecksAndForeignKeys) {
    DatabaseBuilder db(test::BuilderOptions(GetParam()));
    Describe(db, Sql2000());
    test::RecoveredFile file(db, GetParam());
    ASSERT_TRUE(file.Parsed());
    const std::vector<SaveItem> items = AllSaveItems(BuildObjectTree(file.session.Results(), u"x.mdf"));
    std::vector<std::u16string> indexes;
    std::size_t lastTable = 0, firstIndex = items.size();
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (items[k].kind == ObjectKind::Table) lastTable = k;
        if (items[k].kind != ObjectKind::Index) continue;
        firstIndex = std::min(firstIndex, k);
        indexes.push_back(items[k].name);
        EXPECT_EQ(items[k].category, kSubIndexes);
    }
    EXPECT_EQ(indexes, (std::vector<std::u16string>{u"dbo.IX_Log_At", u"dbo.IX_Orders_Customer", u"dbo.UX_Orders_Placed"}));
    EXPECT_GT(firstIndex, lastTable);
}

TEST(IndexScript, XmlSpatialAndColumnstoreIndexesAreListedWithANoteOnly) {
    DatabaseBuilder db(test::BuilderOptions(CatalogLayout::Sql2008));
    db.addTable(TableDef(kOrdersId, "Orders", {ColumnDef("Id", sqltype::kInt).notNull(), ColumnDef("Doc", sqltype::kVarChar, 100)}));
    db.addKey(KeyDef(200, "PK_Orders", kOrdersId, {1}));
    db.addIndex(IndexDef("XML_Doc", kOrdersId, {2}, 3));
    db.addIndex(IndexDef("SP_Doc", kOrdersId, {2}, 4));
    db.addIndex(IndexDef("CS_Orders", kOrdersId, {1}, 6));
    test::RecoveredFile file(db, CatalogLayout::Sql2008);
    ASSERT_TRUE(file.Parsed());
    const struct {
        const char16_t* name;
        const char16_t* kind;
    } cases[] = {{u"dbo.XML_Doc", u"an XML index"},
                 {u"dbo.SP_Doc", u"a spatial index"},
                 {u"dbo.CS_Orders", u"a nonclustered columnstore index"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        const ObjectScriptTexts texts = BuildObjectScript(file.session, c.name, ObjectKind::Index, u"dbo.Orders");
        EXPECT_EQ(texts.main.rfind(u"-- Index [", 0), 0u) << "a comment, never a statement";
        EXPECT_NE(texts.main.find(std::u16string(c.kind) + u", which is listed but not scripted."), std::u16string::npos);
        EXPECT_EQ(texts.problem, texts.main) << "the save logs it";
    }
    EXPECT_EQ(file.session.Results().indexes.size(), 3u);
}

// The flag at byte 30 of a 2000 key entry: 1 on the row locator columns that the server
// appends to a nonclustered index (the clustering key, or column 0 on a heap), and on a
// descending declared column.
TEST(DeclaredKeyColumns2000, TrailingLocatorEntriesAreNotDeclaredColumns) {
    auto keyList = [](std::vector<std::pair<std::uint16_t, std::uint16_t>> entries) {
        std::vector<std::uint8_t> bytes(entries.size() * 32, 0);
        for (std::size_t k = 0; k < entries.size(); ++k) {
            bytes[k * 32 + 16] = static_cast<std::uint8_t>(entries[k].first);
            bytes[k * 32 + 30] = static_cast<std::uint8_t>(entries[k].second);
        }
        return bytes;
    };
    const std::vector<std::uint32_t> clusteredOnOne = {1};
    const struct {
        const char* what;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> entries;
        std::vector<std::uint32_t> clustering;
        std::vector<IndexColumn> declared;
    } cases[] = {
        {"unique key on a clustered table", {{2, 0}, {1, 1}}, clusteredOnOne, {{2, false}}},
        {"index on a heap", {{3, 0}, {0, 1}}, {}, {{3, false}}},
        {"declared descending column", {{2, 1}, {3, 0}}, clusteredOnOne, {{2, true}, {3, false}}},
        {"descending last column outside the clustering key", {{2, 0}, {3, 1}, {1, 1}}, clusteredOnOne,
         {{2, false}, {3, true}}},
        {"the clustered index itself", {{1, 1}}, {}, {{1, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> bytes = keyList(c.entries);
        EXPECT_EQ(DeclaredKeyColumns2000(bytes, c.entries.size(), c.clustering), c.declared);
    }
    // A count beyond the value reads only the whole entries inside it.
    const std::vector<std::uint8_t> damaged = keyList({{2, 0}, {3, 0}});
    EXPECT_EQ(DeclaredKeyColumns2000(std::span(damaged).first(40), 2, {}), (std::vector<IndexColumn>{{2, false}}));
}

}  // namespace
}  // namespace pendrel

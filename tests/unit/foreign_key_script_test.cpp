// Foreign keys read from writer-built catalogs of every layout: where the tree puts them,
// the scripts they give, and where a save runs them.
#include "export/foreign_key_script.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "convert/utf.h"
#include "engine/object_tree.h"
#include "export/object_script.h"
#include "export/save_run_items.h"
#include "object_script_harness.h"

namespace pendrel {
namespace {

using testsupport::CatalogLayout;
using testsupport::ColumnDef;
using testsupport::DatabaseBuilder;
using testsupport::ForeignKeyDef;
using testsupport::KeyDef;
using testsupport::ModuleDef;
using testsupport::TableDef;
namespace sqltype = testsupport::sqltype;

constexpr std::int32_t kRegionsId = 100;
constexpr std::int32_t kStaffId = 110;

// Status bits of a 2005-and-later foreign key.
constexpr std::int32_t kDeleteCascade = 1 << 14;
constexpr std::int32_t kUpdateSetNull = 2 << 12;
constexpr std::int32_t kUpdateSetDefault = 3 << 12;
constexpr std::int32_t kNotForReplication = 0x200;
constexpr std::int32_t kNotTrusted = 0x400;
constexpr std::int32_t kDisabled = 0x80;

// dbo.Regions(Country, Code) keyed on both columns; dbo.Staff(Id, Manager, Country, Code)
// with a two-column key onto Regions declared in the other column order (Code, Country),
// and a self-referencing key Manager -> Id. Regions has rows so that the save also has data.
void Describe(DatabaseBuilder& db) {
    db.addTable(TableDef(kRegionsId, "Regions",
                         {ColumnDef("Country", sqltype::kInt).notNull(), ColumnDef("Code", sqltype::kInt).notNull()}));
    db.addTable(TableDef(kStaffId, "Staff",
                         {ColumnDef("Id", sqltype::kInt).notNull(), ColumnDef("Manager", sqltype::kInt),
                          ColumnDef("Country", sqltype::kInt), ColumnDef("Code", sqltype::kInt)}));
    db.addKey(KeyDef(200, "PK_Regions", kRegionsId, {1, 2}));
    db.addKey(KeyDef(210, "PK_Staff", kStaffId, {1}));
    ForeignKeyDef regions(300, "FK_Staff_Regions", kStaffId, {4, 3}, kRegionsId, {2, 1});
    regions.status = kDeleteCascade | kUpdateSetNull | kNotForReplication;
    db.addForeignKey(regions);
    ForeignKeyDef manager(310, "FK_Staff_Manager", kStaffId, {2}, kStaffId, {1});
    manager.status = kNotTrusted | kDisabled;
    db.addForeignKey(manager);
}

class ForeignKeyLayouts : public ::testing::TestWithParam<CatalogLayout> {};

INSTANTIATE_TEST_SUITE_P(AllLayouts, ForeignKeyLayouts,
                         ::testing::Values(CatalogLayout::Sql2000, CatalogLayout::Sql2005, CatalogLayout::Sql2008),
                         [](const auto& param) { return std::string("Sql") + test::LayoutName(param.param); });

TEST_P(ForeignKeyLayouts, KeysAppearUnderTheirOwnTableOnly) {
    DatabaseBuilder db(test::BuilderOptions(GetParam()));
    Describe(db);
    test::RecoveredFile file(db, GetParam());
    ASSERT_TRUE(file.Parsed());
    const ObjectTree tree = BuildObjectTree(file.session.Results(), u"x.mdf");
    const TreeItem* tables = nullptr;
    for (const TreeItem& c : tree.root.children) {
        if (CategoryName(c.text) == kCategoryTables) tables = &c;
    }
    ASSERT_NE(tables, nullptr);
    const TreeItem* staff = tables->findChild(u"dbo.Staff");
    const TreeItem* regions = tables->findChild(u"dbo.Regions");
    ASSERT_NE(staff, nullptr);
    ASSERT_NE(regions, nullptr);
    const TreeItem* keys = staff->findChild(kSubForeignKeys);
    ASSERT_NE(keys, nullptr);
    std::vector<std::u16string> names;
    for (const TreeItem& k : keys->children) names.push_back(k.text);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"dbo.FK_Staff_Regions", u"dbo.FK_Staff_Manager"}));
    EXPECT_EQ(regions->findChild(kSubForeignKeys), nullptr) << "the referenced table holds no key of its own";
}

TEST_P(ForeignKeyLayouts, ColumnsFollowTheKeyOrderAndTheSelfReferenceNamesItsOwnTable) {
    DatabaseBuilder db(test::BuilderOptions(GetParam()));
    Describe(db);
    test::RecoveredFile file(db, GetParam());
    ASSERT_TRUE(file.Parsed());
    const std::u16string twoColumns =
        BuildObjectScript(file.session, u"dbo.FK_Staff_Regions", ObjectKind::ForeignKey, u"dbo.Staff").main;
    const std::u16string selfReference =
        BuildObjectScript(file.session, u"dbo.FK_Staff_Manager", ObjectKind::ForeignKey, u"dbo.Staff").main;
    EXPECT_NE(twoColumns.find(u"ADD CONSTRAINT [FK_Staff_Regions] FOREIGN KEY ([Code],[Country])\r\n"
                              u"REFERENCES [dbo].[Regions] ([Code],[Country])"),
              std::u16string::npos);
    EXPECT_NE(selfReference.find(u"ADD CONSTRAINT [FK_Staff_Manager] FOREIGN KEY ([Manager])\r\n"
                                 u"REFERENCES [dbo].[Staff] ([Id])"),
              std::u16string::npos);
    EXPECT_EQ(twoColumns.rfind(u"ALTER TABLE [dbo].[Staff] WITH ", 0), 0u);
    // The 2000 catalog's option marks are not read, and a save says so for each key.
    const std::u16string note =
        BuildObjectScript(file.session, u"dbo.FK_Staff_Regions", ObjectKind::ForeignKey, u"dbo.Staff").note;
    EXPECT_EQ(note.find(u"not read from a SQL Server 2000 catalog") != std::u16string::npos,
              GetParam() == CatalogLayout::Sql2000)
        << ToUtf8(note);
}

TEST(ForeignKeyScript, OptionsOfTheLaterLayoutsAreScripted) {
    DatabaseBuilder db(test::BuilderOptions(CatalogLayout::Sql2008));
    Describe(db);
    test::RecoveredFile file(db, CatalogLayout::Sql2008);
    ASSERT_TRUE(file.Parsed());
    EXPECT_EQ(BuildObjectScript(file.session, u"dbo.FK_Staff_Regions", ObjectKind::ForeignKey, u"dbo.Staff").main,
              u"ALTER TABLE [dbo].[Staff] WITH CHECK ADD CONSTRAINT [FK_Staff_Regions] FOREIGN KEY ([Code],[Country])\r\n"
              u"REFERENCES [dbo].[Regions] ([Code],[Country])\r\n"
              u"ON DELETE CASCADE\r\nON UPDATE SET NULL\r\nNOT FOR REPLICATION\r\n");
    // Disabled and untrusted: created WITH NOCHECK, then disabled again.
    EXPECT_EQ(BuildObjectScript(file.session, u"dbo.FK_Staff_Manager", ObjectKind::ForeignKey, u"dbo.Staff").main,
              u"ALTER TABLE [dbo].[Staff] WITH NOCHECK ADD CONSTRAINT [FK_Staff_Manager] FOREIGN KEY ([Manager])\r\n"
              u"REFERENCES [dbo].[Staff] ([Id])\r\n"
              u"ALTER TABLE [dbo].[Staff] NOCHECK CONSTRAINT [FK_Staff_Manager]\r\n");
}

TEST(ForeignKeyScript, EachActionAndMarkIsReadFromItsOwnBits) {
    struct Case {
        std::int32_t status;
        ReferentialAction onDelete, onUpdate;
        bool notForReplication, disabled, notTrusted;
    };
    const Case cases[] = {
        {0, ReferentialAction::NoAction, ReferentialAction::NoAction, false, false, false},
        {kDeleteCascade, ReferentialAction::Cascade, ReferentialAction::NoAction, false, false, false},
        {kUpdateSetDefault, ReferentialAction::NoAction, ReferentialAction::SetDefault, false, false, false},
        {3 << 14 | 1 << 12, ReferentialAction::SetDefault, ReferentialAction::Cascade, false, false, false},
        {kNotForReplication, ReferentialAction::NoAction, ReferentialAction::NoAction, true, false, false},
        {kNotTrusted, ReferentialAction::NoAction, ReferentialAction::NoAction, false, false, true},
        {kDisabled | kNotTrusted, ReferentialAction::NoAction, ReferentialAction::NoAction, false, true, true},
        // The system-named mark (4) changes nothing scripted.
        {4, ReferentialAction::NoAction, ReferentialAction::NoAction, false, false, false},
    };
    DatabaseBuilder db(test::BuilderOptions(CatalogLayout::Sql2005));
    db.addTable(TableDef(kRegionsId, "Regions", {ColumnDef("Country", sqltype::kInt).notNull()}));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        ForeignKeyDef key(static_cast<std::int32_t>(500 + k), "FK_" + std::to_string(k), kRegionsId, {1}, kRegionsId,
                          {1});
        key.status = cases[k].status;
        db.addForeignKey(key);
    }
    test::RecoveredFile file(db, CatalogLayout::Sql2005);
    ASSERT_TRUE(file.Parsed());
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        const auto key = ReadForeignKey(file.session.Catalog(), static_cast<std::uint32_t>(500 + k), false);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->onDelete, cases[k].onDelete);
        EXPECT_EQ(key->onUpdate, cases[k].onUpdate);
        EXPECT_EQ(key->notForReplication, cases[k].notForReplication);
        EXPECT_EQ(key->disabled, cases[k].disabled);
        EXPECT_EQ(key->notTrusted, cases[k].notTrusted);
        EXPECT_EQ(key->columnIds, std::vector<std::uint32_t>{1});
    }
}

TEST_P(ForeignKeyLayouts, AKeyWithoutReferenceRowsScriptsAsACommentNamingTheProblem) {
    DatabaseBuilder db(test::BuilderOptions(GetParam()));
    Describe(db);
    // The key's object survived, its reference rows did not.
    db.addModule(ModuleDef(320, "FK_Lost", "F ", "", kStaffId));
    test::RecoveredFile file(db, GetParam());
    ASSERT_TRUE(file.Parsed());
    const ObjectScriptTexts texts =
        BuildObjectScript(file.session, u"dbo.FK_Lost", ObjectKind::ForeignKey, u"dbo.Staff");
    EXPECT_EQ(texts.main.rfind(u"-- Foreign key [FK_Lost] of [dbo].[Staff] is not scripted", 0), 0u) << "a comment";
    EXPECT_EQ(texts.main.find(u"\n", 0), texts.main.size() - 1) << "one comment line only";
    EXPECT_EQ(texts.problem, texts.main);
}

TEST_P(ForeignKeyLayouts, TheSaveRunsForeignKeysAfterEverythingElse) {
    DatabaseBuilder db(test::BuilderOptions(GetParam()));
    Describe(db);
    db.addCheck(ModuleDef(230, "CK_Id", "C ", "([Id]>(0))", kStaffId), 1);
    db.addModule(ModuleDef(400, "vStaff", "V ", "CREATE VIEW vStaff AS SELECT Id FROM Staff"));
    test::RecoveredFile file(db, GetParam());
    ASSERT_TRUE(file.Parsed());
    const std::vector<SaveItem> items = AllSaveItems(BuildObjectTree(file.session.Results(), u"x.mdf"));
    const auto firstKey = std::find_if(items.begin(), items.end(),
                                       [](const SaveItem& i) { return i.kind == ObjectKind::ForeignKey; });
    ASSERT_NE(firstKey, items.end());
    EXPECT_EQ(std::count_if(firstKey, items.end(), [](const SaveItem& i) { return i.kind != ObjectKind::ForeignKey; }),
              0)
        << "nothing runs after the first foreign key but other foreign keys";
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const SaveItem& i) { return i.kind == ObjectKind::ForeignKey; }),
              2);
    EXPECT_EQ(firstKey->tableName, u"dbo.Staff");
    EXPECT_EQ(firstKey->category, kSubForeignKeys);
}

}  // namespace
}  // namespace pendrel

// The creation order of a save's programmable objects: names read from source texts,
// the order they give on writer-built files of both layouts, and the Object.sql a save
// writes from it.
#include "export/object_order.h"

#include <gtest/gtest.h>

#include "convert/utf.h"
#include "engine/object_tree.h"
#include "export/save_run.h"
#include "export/save_run_report.h"
#include "object_script_harness.h"

namespace pendrel {
namespace {

using testsupport::CatalogLayout;
using testsupport::ColumnDef;
using testsupport::DatabaseBuilder;
using testsupport::ModuleDef;
using testsupport::TableDef;
namespace sqltype = testsupport::sqltype;

TEST(ReferencedNames, NamesOutsideCommentsAndLiteralsWithTheirSchema) {
    const struct {
        const char16_t* text;
        std::vector<ReferencedName> names;
    } cases[] = {
        {u"SELECT a FROM dbo.[Order Lines] x", {{u"", u"select"}, {u"", u"a"}, {u"", u"from"}, {u"dbo", u"order lines"}, {u"", u"x"}}},
        {u"EXEC [Sales].\"uspGo\" -- vHidden\r\n/* vGone */ 'vText'", {{u"", u"exec"}, {u"sales", u"uspgo"}}},
        {u"srv.db..T", {{u"", u"t"}}},
        {u"[a]]b].c 'it''s' d", {{u"a]b", u"c"}, {u"", u"d"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        EXPECT_EQ(ReferencedNames(c.text), c.names);
    }
}

constexpr std::int32_t kOrdersId = 100;

// vAlpha reads vZeta, which comes later in tree order; the function fnCount, saved
// before the views by kind, reads vZeta too. uspPing and uspPong call each other.
void Describe(DatabaseBuilder& db) {
    db.addTable(TableDef(kOrdersId, "Orders", {ColumnDef("Id", sqltype::kInt).notNull()}));
    db.addModule(ModuleDef(400, "vAlpha", "V ", "CREATE VIEW vAlpha AS SELECT Id FROM [dbo].[vZeta]"));
    db.addModule(ModuleDef(401, "vZeta", "V ", "CREATE VIEW vZeta AS SELECT Id FROM Orders"));
    db.addModule(ModuleDef(402, "fnCount", "FN",
                           "CREATE FUNCTION fnCount() RETURNS int AS BEGIN RETURN (SELECT COUNT(*) FROM dbo.vZeta) END"));
    db.addModule(ModuleDef(403, "uspPing", "P ", "CREATE PROCEDURE uspPing AS EXEC uspPong"));
    db.addModule(ModuleDef(404, "uspPong", "P ", "CREATE PROCEDURE uspPong AS EXEC uspPing"));
}

class ObjectOrderLayouts : public ::testing::TestWithParam<CatalogLayout> {};

INSTANTIATE_TEST_SUITE_P(BothLayouts, ObjectOrderLayouts,
                         ::testing::Values(CatalogLayout::Sql2000, CatalogLayout::Sql2008),
                         [](const auto& param) { return std::string("Sql") + test::LayoutName(param.param); });

TEST_P(ObjectOrderLayouts, AViewComesAfterTheViewItReadsAndACircleIsReported) {
    DatabaseBuilder db(test::BuilderOptions(GetParam()));
    Describe(db);
    test::RecoveredFile file(db, GetParam());
    ASSERT_TRUE(file.Parsed());
    std::vector<SaveItem> items = AllSaveItems(BuildObjectTree(file.session.Results(), u"x.mdf"));
    const std::vector<std::u16string> unordered = OrderByDependencies(file.session, items);
    std::vector<std::u16string> names;
    for (const SaveItem& item : items) names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"dbo.Orders", u"dbo.vZeta", u"dbo.fnCount", u"dbo.vAlpha",
                                                  u"dbo.uspPing", u"dbo.uspPong"}));
    EXPECT_EQ(unordered, std::vector<std::u16string>{u"dbo.uspPing"});
}

// The catalog's dependency rows come first: vAlpha's text names vBeta (a column alias)
// and vBeta reads vAlpha, a circle by the texts alone, but the rows say vAlpha reads
// vZeta, a view created later in tree order, and vBeta reads vAlpha. uspReport has no
// rows, and its text orders it after vBeta. The 2000 rows are SysDepends rows; in
// 2008 vAlpha's row is a by-name reference and vBeta's a row of object ids.
TEST_P(ObjectOrderLayouts, TheCatalogsDependencyRowsComeBeforeTheTexts) {
    DatabaseBuilder db(test::BuilderOptions(GetParam()));
    db.addTable(TableDef(kOrdersId, "Orders", {ColumnDef("Id", sqltype::kInt).notNull()}));
    db.addModule(ModuleDef(400, "vAlpha", "V ", "CREATE VIEW vAlpha AS SELECT Id AS vBeta FROM [dbo].[vZeta]"));
    db.addModule(ModuleDef(401, "vBeta", "V ", "CREATE VIEW vBeta AS SELECT vBeta FROM dbo.vAlpha"));
    db.addModule(ModuleDef(402, "vZeta", "V ", "CREATE VIEW vZeta AS SELECT Id FROM Orders"));
    db.addModule(ModuleDef(403, "uspReport", "P ", "CREATE PROCEDURE uspReport AS SELECT * FROM vBeta"));
    if (GetParam() == CatalogLayout::Sql2000) {
        db.addDependency(400, 402);
    } else {
        db.addNamedDependency(400, "dbo", "vZeta");
    }
    db.addDependency(401, 400);
    db.addDependency(402, kOrdersId);
    test::RecoveredFile file(db, GetParam());
    ASSERT_TRUE(file.Parsed());
    std::vector<SaveItem> items = AllSaveItems(BuildObjectTree(file.session.Results(), u"x.mdf"));
    const std::vector<std::u16string> unordered = OrderByDependencies(file.session, items);
    std::vector<std::u16string> names;
    for (const SaveItem& item : items) names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"dbo.Orders", u"dbo.vZeta", u"dbo.vAlpha", u"dbo.vBeta",
                                                  u"dbo.uspReport"}));
    EXPECT_TRUE(unordered.empty());
}

TEST(ObjectOrder, TheSaveWritesObjectSqlInThatOrderAndItsReportNamesTheCircle) {
    DatabaseBuilder db(test::BuilderOptions(CatalogLayout::Sql2008));
    Describe(db);
    test::RecoveredFile file(db, CatalogLayout::Sql2008);
    ASSERT_TRUE(file.Parsed());
    std::filesystem::create_directories(file.Path("out"));
    const SaveReport report = RunSave(file.session, SaveTarget{true, file.Path("out")},
                                      AllSaveItems(BuildObjectTree(file.session.Results(), u"x.mdf")));
    const std::vector<std::uint8_t> bytes = test::ReadAll(file.Path("out") / "Object.sql");
    std::u16string script;
    for (std::size_t k = 4; k + 1 < bytes.size(); k += 2) script.push_back(static_cast<char16_t>(bytes[k] | bytes[k + 1] << 8));
    const std::size_t zeta = script.find(u"CREATE VIEW vZeta");
    const std::size_t function = script.find(u"CREATE FUNCTION fnCount");
    const std::size_t alpha = script.find(u"CREATE VIEW vAlpha");
    ASSERT_NE(alpha, std::u16string::npos);
    ASSERT_NE(function, std::u16string::npos);
    EXPECT_LT(zeta, function);
    EXPECT_LT(zeta, alpha);
    EXPECT_EQ(report.unordered, std::vector<std::u16string>{u"dbo.uspPing"});
    EXPECT_NE(CompletionReportText(report).find(u"No creation order was found for these objects, which name each "
                                                u"other; they were saved in tree order and may need to be run "
                                                u"again:\r\n  dbo.uspPing\r\n"),
              std::u16string::npos);
}

}  // namespace
}  // namespace pendrel

// The texts of a row's statements: the column list, INSERT ... SELECT with and
// without temporary tables and identity, and the bulk-load texts.
#include "export/data_export_statement.h"

#include <gtest/gtest.h>

#include "export/bulk_value.h"

namespace pendrel {
namespace {

std::vector<ColumnDef> Columns(const std::vector<std::pair<std::u16string, std::uint32_t>>& columns) {
    std::vector<ColumnDef> defs;
    for (const auto& [name, type] : columns) defs.push_back({type, 4, name, 0, 0, 0, 1});
    return defs;
}

TEST(DataExportStatement, ColumnLists) {
    const struct {
        std::vector<std::pair<std::u16string, std::uint32_t>> columns;
        std::u16string list;
    } cases[] = {
        {{{u"Id", 56}, {u"Caption", 231}, {u"Image", 34}}, u"[Id], [Caption], [Image]"},
        // Timestamp columns are left out; unnamed ones keep the numbers of the definition.
        {{{u"", 189}, {u"A", 56}, {u"", 56}, {u"Stamp", 189}}, u"[A], [Rec_Column##1]"},
        {{{u"a]b", 56}, {u"it's", 56}}, u"[a]]b], [it's]"},
        {{{u"Stamp", 189}}, u""},
        {{}, u""},
    };
    for (const auto& c : cases) EXPECT_EQ(InsertColumnList(Columns(c.columns)), c.list);
}

// The server computes computed columns, stored or not: they are never inserted.
TEST(DataExportStatement, ComputedColumnsAreNotInserted) {
    std::vector<ColumnDef> columns = Columns({{u"Id", 56}, {u"Full", 167}, {u"Total", 60}, {u"", 56}, {u"Last", 56}});
    columns[1].computed = ComputedKind::Computed;
    columns[2].computed = ComputedKind::Persisted;
    columns[3].computed = ComputedKind::Computed;
    EXPECT_EQ(InsertColumnList(columns), u"[Id], [Last]");
    EXPECT_TRUE(IsInsertedColumn(columns[0]));
    EXPECT_FALSE(IsInsertedColumn(columns[2]));
}

TEST(DataExportStatement, InsertStatements) {
    const struct {
        std::u16string values;
        std::u16string sources;
        bool identity;
        std::u16string statement;
    } cases[] = {
        {u"7, NULL", u"", false, u"\r\nINSERT INTO [dbo].[P]( [Id], [B] )\r\nSELECT 7, NULL"},
        {u"7, [_B_BulkTemp].BulkData", u"[_B_BulkTemp]", false,
         u"\r\nINSERT INTO [dbo].[P]( [Id], [B] )\r\nSELECT 7, [_B_BulkTemp].BulkData FROM [_B_BulkTemp]"},
        {u"7, [_B_BulkTemp].BulkData", u"[_B_BulkTemp]", true,
         u"SET IDENTITY_INSERT [dbo].[P] ON\r\nINSERT INTO [dbo].[P]( [Id], [B] )\r\n"
         u"SELECT 7, [_B_BulkTemp].BulkData FROM [_B_BulkTemp]\r\nSET IDENTITY_INSERT [dbo].[P] OFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InsertStatement(u"[dbo].[P]", u"[Id], [B]", c.values, c.sources, c.identity), c.statement);
    }
}

TEST(DataExportStatement, ListsAreTrimmedOnce) {
    std::u16string list;
    TrimList(list);
    EXPECT_EQ(list, u"");
    AppendListItem(list, u"[_A_BulkTemp]");
    AppendListItem(list, u"[_B_BulkTemp]");
    TrimList(list);
    EXPECT_EQ(list, u"[_A_BulkTemp], [_B_BulkTemp]");
    EXPECT_EQ(DropTemporaryTables(list), u"DROP TABLE [_A_BulkTemp], [_B_BulkTemp]");
}

TEST(DataExportStatement, BulkLoadTexts) {
    const struct {
        std::u16string column;
        std::string bulkFile;
        std::u16string create;
        std::u16string load;
    } cases[] = {
        {u"Image", "/out/AB12-1-2-34-56789_Bulk", u"\r\nCREATE TABLE [dbo].[_Image_BulkTemp]( BulkData image )\r\n",
         u"BULK INSERT [_Image_BulkTemp] FROM '/out/AB12-1-2-34-56789_Bulk' WITH (DATAFILETYPE  = 'native')"},
        {u"a]b", "/o'ut/F_Bulk", u"\r\nCREATE TABLE [dbo].[_a]]b_BulkTemp]( BulkData image )\r\n",
         u"BULK INSERT [_a]]b_BulkTemp] FROM '/o''ut/F_Bulk' WITH (DATAFILETYPE  = 'native')"},
    };
    for (const auto& c : cases) {
        const std::u16string name = BulkTempTableName(c.column);
        EXPECT_EQ(BulkCreateText(name), c.create);
        EXPECT_EQ(BulkLoadText(name, c.bulkFile), c.load);
    }
}

}  // namespace
}  // namespace pendrel

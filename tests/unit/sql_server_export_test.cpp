// Saves through a connection: statements are executed one by one, a rejected
// CREATE TABLE skips the table's rows, a rejected row ends its page, and large
// binary values are loaded from bulk files beside their scratch files.
#include <gtest/gtest.h>

#include <algorithm>

#include "export_harness.h"
#include "tests/support/field_values.h"

namespace pendrel {
namespace {

using testsupport::DatabaseBuilder;
using testsupport::TableDef;
using Column = testsupport::ColumnDef;
namespace sqltype = testsupport::sqltype;
namespace val = testsupport::val;
namespace fs = std::filesystem;

SaveTarget ServerTarget(IDatabaseConnection* connection) { return SaveTarget{false, {}, connection, false}; }

std::vector<std::u16string> Inserts(const std::vector<std::u16string>& statements) {
    std::vector<std::u16string> inserts;
    for (const std::u16string& s : statements) {
        if (s.find(u"\r\nINSERT INTO ") != s.npos) inserts.push_back(s.substr(s.find(u"SELECT ")));
    }
    return inserts;
}

TEST(SqlServerExport, ARejectedCreateTableSkipsTheTablesRows) {
    test::ScratchDir dir;
    DatabaseBuilder db;
    db.addTable(TableDef(101, "A", {Column("Id", sqltype::kInt)}));
    db.addTable(TableDef(102, "B", {Column("Id", sqltype::kInt)}));
    db.addRow(101, {val::int32(1)});
    db.addRow(102, {val::int32(2)});
    db.build();
    test::ExportSession run(dir, db, SqlVersion::Sql2008);
    test::RecordingConnection connection;
    connection.reject = [](std::u16string_view s) { return s.find(u"CREATE TABLE [dbo].[A]") != s.npos; };
    const SaveReport report = run.Save(ServerTarget(&connection));

    EXPECT_EQ(connection.statements,
              (std::vector<std::u16string>{u" CREATE TABLE [dbo].[A]( [Id] [int] , )\r\n",
                                           u" CREATE TABLE [dbo].[B]( [Id] [int] , )\r\n",
                                           u"\r\nINSERT INTO [dbo].[B]( [Id] )\r\nSELECT 2"}));
    ASSERT_EQ(report.objects.size(), 2u);
    EXPECT_FALSE(report.objects[0].saved);
    EXPECT_TRUE(report.objects[1].saved);
    EXPECT_EQ(report.objects[1].rows, 1u);
    EXPECT_EQ(run.LogLines(), (std::vector<std::string>{"dbo.A:  Statement 1 rejected"}));
    EXPECT_TRUE(report.scripts.empty());
    EXPECT_TRUE(fs::is_empty(run.savingFolder()));
}

TEST(SqlServerExport, ARejectedRowEndsItsPageOnly) {
    test::ScratchDir dir;
    DatabaseBuilder db(DatabaseBuilder::Options{.tableRecordsPerPage = 2});
    db.addTable(TableDef(101, "T", {Column("Id", sqltype::kInt).withIdentity(1, 1)}));
    for (int k = 1; k <= 6; ++k) db.addRow(101, {val::int32(k)});
    db.build();
    test::ExportSession run(dir, db, SqlVersion::Sql2008);
    test::RecordingConnection connection;
    connection.reject = [](std::u16string_view s) { return s.find(u"SELECT 3\r\n") != s.npos; };
    const SaveReport report = run.Save(ServerTarget(&connection));

    // Rows 3 and 4 share a page: the rejection of 3 leaves 4 unsent.
    EXPECT_EQ(Inserts(connection.statements),
              (std::vector<std::u16string>{u"SELECT 1\r\nSET IDENTITY_INSERT [dbo].[T] OFF",
                                           u"SELECT 2\r\nSET IDENTITY_INSERT [dbo].[T] OFF",
                                           u"SELECT 3\r\nSET IDENTITY_INSERT [dbo].[T] OFF",
                                           u"SELECT 5\r\nSET IDENTITY_INSERT [dbo].[T] OFF",
                                           u"SELECT 6\r\nSET IDENTITY_INSERT [dbo].[T] OFF"}));
    ASSERT_EQ(report.objects.size(), 1u);
    EXPECT_EQ(report.objects[0].rows, 4u);
    EXPECT_EQ(report.errorLines, (std::vector<std::u16string>{u"dbo.T:  Statement 4 rejected"}));
}

TEST(SqlServerExport, LargeBinaryValuesAreLoadedFromBesideTheirScratchFiles) {
    const struct {
        bool createAccepted;
        std::u16string values;
    } cases[] = {
        {true, u"SELECT 1, [_Img_BulkTemp].BulkData FROM [_Img_BulkTemp]"},
        // A temporary table that cannot be created leaves "[]": the row fails and is logged.
        {false, u"SELECT 1, [].BulkData FROM []"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.createAccepted);
        test::ScratchDir dir;
        DatabaseBuilder db;
        db.addTable(TableDef(101, "T", {Column("Id", sqltype::kInt), Column("Img", sqltype::kImage)}));
        db.addRow(101, {val::int32(1), val::image(testsupport::Bytes(3000, 0x5A))});
        db.build();
        test::ExportSession run(dir, db, SqlVersion::Sql2008);
        test::RecordingConnection connection;
        connection.reject = [&](std::u16string_view s) {
            return (!c.createAccepted && s.find(u"_BulkTemp]( BulkData") != s.npos) || s.find(u"[]") != s.npos;
        };
        const SaveReport report = run.Save(ServerTarget(&connection));

        const std::vector<std::u16string>& s = connection.statements;
        const fs::path scratch = CFileManager(run.owner().TemporaryFolder()).ScratchFolder();
        ASSERT_EQ(s.size(), c.createAccepted ? 5u : 4u);
        EXPECT_EQ(s[1], u"\r\nCREATE TABLE [dbo].[_Img_BulkTemp]( BulkData image )\r\n");
        std::size_t next = 2;
        if (c.createAccepted) {
            const std::u16string prefix = u"BULK INSERT [_Img_BulkTemp] FROM '" + FromUtf8(scratch.string()) + u"/";
            EXPECT_TRUE(s[2].starts_with(prefix)) << ToUtf8(s[2]);
            EXPECT_TRUE(s[2].ends_with(u"_Bulk' WITH (DATAFILETYPE  = 'native')")) << ToUtf8(s[2]);
            next = 3;
        }
        EXPECT_EQ(s[next], u"\r\nINSERT INTO [dbo].[T]( [Id], [Img] )\r\n" + c.values);
        EXPECT_EQ(s[next + 1], c.createAccepted ? u"DROP TABLE [_Img_BulkTemp]" : u"DROP TABLE []");
        EXPECT_EQ(report.objects[0].rows, c.createAccepted ? 1u : 0u);
        EXPECT_EQ(report.errorLines.size(), c.createAccepted ? 0u : 1u);
        // Bulk and scratch files end with their page.
        EXPECT_FALSE(fs::exists(scratch));
    }
}

TEST(SqlServerExport, WithoutAConnectionNothingIsSent) {
    test::ScratchDir dir;
    DatabaseBuilder db;
    db.addTable(TableDef(101, "T", {Column("Id", sqltype::kInt)}));
    db.addRow(101, {val::int32(1)});
    db.build();
    test::ExportSession run(dir, db, SqlVersion::Sql2008);
    const SaveReport report = run.Save(ServerTarget(nullptr));
    ASSERT_EQ(report.objects.size(), 1u);
    EXPECT_TRUE(report.objects[0].saved);
    EXPECT_EQ(report.objects[0].rows, 0u);
    EXPECT_TRUE(report.errorLines.empty());
    EXPECT_TRUE(fs::is_empty(run.savingFolder()));
}

}  // namespace
}  // namespace pendrel

// The connection against a real driver that executes statements (SQLite): each
// statement runs on its own, a refused one leaves the target's description and the
// next one runs normally, and opening again replaces the connection.
#include <gtest/gtest.h>

#include "convert/utf.h"
#include "export/ado_database.h"
#include "odbc_drivers.h"
#include "scratch_dir.h"

namespace pendrel {
namespace {

std::u16string SqliteAt(const std::filesystem::path& driver, const std::filesystem::path& file) {
    return u"DRIVER=" + driver.u16string() + u";Database=" + file.u16string();
}

TEST(AdoDatabaseSqlite, ARefusedStatementLeavesTheTargetsDescriptionAndTheNextRuns) {
    PENDREL_REQUIRE_ODBC_DRIVER(driver, test::kSqliteLibrary);
    test::ScratchDir dir;
    CADODataBase database;
    ASSERT_TRUE(database.Open(SqliteAt(driver, dir / "target.db"))) << ToUtf8(database.ErrorReport());
    EXPECT_TRUE(database.IsOpen());
    EXPECT_TRUE(database.ErrorDescription().empty());

    EXPECT_TRUE(database.Execute(u"CREATE TABLE t(a INTEGER, b TEXT)"));
    EXPECT_TRUE(database.Execute(u"INSERT INTO t VALUES(1, 'Chlo\u00e9')"));
    EXPECT_EQ(database.RecordsAffected(), 1);

    EXPECT_FALSE(database.Execute(u" CREATE TABLE [dbo].[T]( [a] [int] , )\r\n"));
    EXPECT_EQ(database.ErrorDescription(), u"unknown database [dbo] (1)");
    EXPECT_EQ(database.ErrorCode(), u"HY000");
    EXPECT_NE(database.ErrorReport().find(u"\tSource = [SQLite]\n"), std::u16string::npos);
    EXPECT_FALSE(database.Execute(u"SET IDENTITY_INSERT [dbo].[T] ON\r\nINSERT INTO t VALUES(9, 'x')"));
    EXPECT_NE(database.ErrorDescription().find(u"syntax error"), std::u16string::npos)
        << ToUtf8(database.ErrorDescription());

    EXPECT_TRUE(database.Execute(u"INSERT INTO t VALUES(2, 'Erik')"));
    EXPECT_TRUE(database.ErrorDescription().empty());
    // Both accepted rows are there, and the refused one is not: copying them copies two.
    EXPECT_TRUE(database.Execute(u"INSERT INTO t SELECT a + 10, b FROM t WHERE a < 9"));
    EXPECT_EQ(database.RecordsAffected(), 2);
}

TEST(AdoDatabaseSqlite, OpeningAgainClosesTheFirstConnection) {
    PENDREL_REQUIRE_ODBC_DRIVER(driver, test::kSqliteLibrary);
    test::ScratchDir dir;
    CADODataBase database;
    ASSERT_TRUE(database.Open(SqliteAt(driver, dir / "first.db")));
    ASSERT_TRUE(database.Execute(u"CREATE TABLE t(a)"));
    EXPECT_FALSE(database.Execute(u"CREATE TABLE t(a)"));

    // The statement now goes to the second file, where t does not exist yet.
    ASSERT_TRUE(database.Open(SqliteAt(driver, dir / "second.db")));
    EXPECT_TRUE(database.Execute(u"CREATE TABLE t(a)"));

    // A failed open leaves no connection behind.
    EXPECT_FALSE(database.Open(u"DRIVER=" + (dir / "missing-driver.so").u16string() + u";PWD={hunter22}"));
    EXPECT_FALSE(database.IsOpen());
    EXPECT_NE(database.ErrorDescription().find(u"missing-driver.so"), std::u16string::npos)
        << ToUtf8(database.ErrorDescription());
    EXPECT_EQ(database.ErrorReport().find(u"hunter22"), std::u16string::npos);
    EXPECT_FALSE(database.Execute(u"CREATE TABLE u(a)"));
    EXPECT_EQ(database.ErrorCode(), u"08003");

    ASSERT_TRUE(database.Open(SqliteAt(driver, dir / "second.db")));
    database.Close();
    EXPECT_FALSE(database.IsOpen());
    EXPECT_FALSE(database.Execute(u"CREATE TABLE v(a)"));
}

}  // namespace
}  // namespace pendrel

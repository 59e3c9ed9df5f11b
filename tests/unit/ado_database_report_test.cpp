// The error texts of the database connection, made from ODBC diagnostic records.
#include <gtest/gtest.h>

#include "convert/utf.h"
#include "export/ado_database.h"
#include "export/ado_database_report.h"

namespace pendrel {
namespace {

// What FreeTDS leaves after failing to reach a host that does not resolve.
const std::vector<OdbcDiagnostic> kUnknownHost = {
    {u"08S01", 20009, u"[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist"},
    {u"08S01", 20009, u"[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist"},
    {u"01000", 20013, u"[FreeTDS][SQL Server]Unknown host machine name."},
    {u"08001", 0, u"[FreeTDS][SQL Server]Unable to connect to data source"},
};

TEST(AdoDatabaseReport, MessagesSplitIntoSourceAndDescription) {
    const struct {
        std::u16string message;
        std::u16string source;
        std::u16string description;
    } cases[] = {
        {u"[unixODBC][Driver Manager]Can't open lib 'x.so' : file not found", u"[unixODBC][Driver Manager]",
         u"Can't open lib 'x.so' : file not found"},
        {u"[SQLite]unknown database [dbo] (1)", u"[SQLite]", u"unknown database [dbo] (1)"},
        {u"no source [here]", u"", u"no source [here]"},
        {u"[unclosed source", u"", u"[unclosed source"},
    };
    for (const auto& c : cases) {
        const DiagnosticText text = SplitDiagnosticMessage(c.message);
        EXPECT_EQ(text.source, c.source);
        EXPECT_EQ(text.description, c.description);
    }
}

TEST(AdoDatabaseReport, StateMeanings) {
    EXPECT_EQ(SqlStateMeaning(u"08001"), u"Client unable to establish connection");
    EXPECT_EQ(SqlStateMeaning(u"42S02"), u"Base table or view not found");
    EXPECT_EQ(SqlStateMeaning(u"08S99"), u"Connection exception");
    EXPECT_EQ(SqlStateMeaning(u"42123"), u"Syntax error or access violation");
    EXPECT_EQ(SqlStateMeaning(u"ZZ000"), u"Unknown state");
}

TEST(AdoDatabaseReport, DescriptionPutsErrorsFirstAndSaysEachThingOnce) {
    EXPECT_EQ(ToUtf8(DescriptionText(kUnknownHost)),
              "Unable to connect: Adaptive Server is unavailable or does not exist. Unable to connect to data "
              "source. Unknown host machine name.");
    const std::vector<OdbcDiagnostic> ordered = ErrorsFirst(kUnknownHost);
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0].state, u"08S01");
    EXPECT_EQ(ordered[1].state, u"08001");
    EXPECT_EQ(ordered[2].state, u"01000");
    EXPECT_EQ(DescriptionText({{u"HY000", 1, u"[SQLite]near \"SET\": syntax error (1)"}}),
              u"near \"SET\": syntax error (1)");
}

TEST(AdoDatabaseReport, ReportOfAFailure) {
    const std::u16string report = ErrorReportText(u"DRIVER={FreeTDS};PWD={***};", ErrorsFirst(kUnknownHost));
    EXPECT_EQ(ToUtf8(report),
              "Connection String = DRIVER={FreeTDS};PWD={***};\n"
              "CADODataBase Error\n"
              "\tCode = SQLSTATE 08S01, native error 20009\n"
              "\tCode meaning = Communication link failure\n"
              "\tSource = [FreeTDS][SQL Server]\n"
              "\tDescription = Unable to connect: Adaptive Server is unavailable or does not exist. Unable to "
              "connect to data source. Unknown host machine name.\n"
              "\tAlso = SQLSTATE 08001, native error 0: [FreeTDS][SQL Server]Unable to connect to data source\n"
              "\tAlso = SQLSTATE 01000, native error 20013: [FreeTDS][SQL Server]Unknown host machine name.\n");
}

TEST(AdoDatabaseReport, ExecutingWithoutAConnectionFailsWithoutThrowing) {
    CADODataBase database;
    EXPECT_FALSE(database.IsOpen());
    EXPECT_FALSE(database.Execute(u"SELECT 1"));
    EXPECT_EQ(database.ErrorCode(), u"08003");
    EXPECT_EQ(database.ErrorDescription(), u"The connection to the database is not open.");
    EXPECT_NE(database.ErrorReport().find(u"Code meaning = Connection not open"), std::u16string::npos);
}

}  // namespace
}  // namespace pendrel

// Saves of generated databases with computed columns and column collations, in the
// 2000 and the 2008 layouts: the CREATE TABLE text, the INSERT lists without the
// computed columns, each column's text in its own code page, and the log lines of
// what could not be scripted.
#include <gtest/gtest.h>

#include <algorithm>

#include "export/bulk_sink.h"
#include "export_harness.h"
#include "tests/support/field_values.h"

namespace pendrel {
namespace {

using testsupport::CatalogLayout;
using testsupport::DatabaseBuilder;
using testsupport::TableDef;
using Column = testsupport::ColumnDef;
namespace sqltype = testsupport::sqltype;
namespace val = testsupport::val;

struct LayoutCase {
    const char* name;
    CatalogLayout layout;
    std::int16_t bootVersion;
    SqlVersion version;
};

const LayoutCase kLayouts[] = {
    {"2000", CatalogLayout::Sql2000, 539, SqlVersion::Sql2000},
    {"2008", CatalogLayout::Sql2008, 661, SqlVersion::Sql2008},
};

DatabaseBuilder::Options OptionsOf(const LayoutCase& c) {
    DatabaseBuilder::Options options;
    options.layout = c.layout;
    options.bootVersion = c.bootVersion;
    return options;
}

bool Logged(const std::vector<std::string>& lines, std::string_view part) {
    return std::any_of(lines.begin(), lines.end(), [part](const std::string& l) { return l.find(part) != std::string::npos; });
}

TEST(TableDefinitionExport, ComputedColumnsAreDeclaredByFormulaAndNeverInserted) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.name);
        test::ScratchDir dir;
        DatabaseBuilder db(OptionsOf(c));
        // The 2000 catalog has no stored computed columns.
        const bool persisted = c.layout != CatalogLayout::Sql2000;
        db.addTable(TableDef(101, "People",
                             {Column("Id", sqltype::kInt).notNull(), Column("First", sqltype::kNVarChar, 20),
                              Column("Full", sqltype::kInt).computedAs("([Id]*(2))"),
                              Column("Twice", sqltype::kInt).computedAs("([Id]+[Id])", persisted),
                              Column("Last", sqltype::kInt)}));
        db.addRow(101, {val::int32(7), val::nvarchar("Ann"), val::null(), val::int32(14), val::int32(3)});
        db.build();
        test::ExportSession run(dir, db, c.version);
        ASSERT_TRUE(run.parsed());
        run.Save(run.BatchTarget());

        const std::u16string twice = persisted ? u" [Twice] AS ([Id]+[Id]) PERSISTED ," : u" [Twice] AS ([Id]+[Id]) ,";
        const std::u16string table = u"[dbo].[People]";
        EXPECT_EQ(test::ScriptText(run.savingFolder() / "Schema.sql"),
                  u" CREATE TABLE " + table + u"( [Id] [int] , [First] [nvarchar](10) , [Full] AS ([Id]*(2)) ," + twice +
                      u" [Last] [int] , )\r\nGO\r\n\r\n");
        const std::u16string data = test::ScriptText(run.savingFolder() / "Data0.sql");
        EXPECT_NE(data.find(u"INSERT INTO " + table + u"( [Id], [First], [Last] )\r\nSELECT 7, N'Ann', 3"),
                  std::u16string::npos)
            << ToUtf8(data);
        EXPECT_EQ(data.find(u"14"), std::u16string::npos) << "a stored computed value is never inserted";
    }
}

TEST(TableDefinitionExport, ALostFormulaIsLoggedAndThePlainColumnKept) {
    test::ScratchDir dir;
    DatabaseBuilder db;
    db.addTable(TableDef(101, "T", {Column("Id", sqltype::kInt), Column("Calc", sqltype::kInt).computedAs("([Id]+1)")}));
    db.addRow(101, {val::int32(1), val::null()});
    db.build();
    test::ExportSession run(dir, db, SqlVersion::Sql2008);
    ASSERT_TRUE(run.parsed());
    // The catalog's value rows, and with them the formula, are lost.
    CSysTableReader* values = run.session().Catalog().ByName(u"SysObjValues");
    ASSERT_NE(values, nullptr);
    *values = CSysTableReader();
    run.Save(run.BatchTarget());
    EXPECT_EQ(test::ScriptText(run.savingFolder() / "Schema.sql"),
              u" CREATE TABLE [dbo].[T]( [Id] [int] , [Calc] [int] , )\r\nGO\r\n\r\n");
    EXPECT_TRUE(Logged(run.LogLines(), "[Calc]: the definition of the computed column was not found"));
    EXPECT_NE(test::ScriptText(run.savingFolder() / "Data0.sql").find(u"INSERT INTO [dbo].[T]( [Id] )"),
              std::u16string::npos);
}

// char, varchar and text columns name their collation: a Windows one, a SQL one, and
// an id without a known name, which is logged. Each column's bytes are read in the
// code page of its own collation.
TEST(TableDefinitionExport, ColumnsNameTheirCollationAndReadTheirCodePage) {
    constexpr std::int32_t kCyrillicGeneralCiAs = 53269;
    constexpr std::int32_t kSqlLatin1Cp1253CiAs = 1912655880;  // SQL_Latin1_General_CP1253_CI_AS
    constexpr std::int32_t kUnknown = 31 | (26 << 11);
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.name);
        test::ScratchDir dir;
        DatabaseBuilder db(OptionsOf(c));
        db.addTable(TableDef(101, "Words",
                             {Column("Ru", sqltype::kVarChar, 20).withCollation(kCyrillicGeneralCiAs),
                              Column("El", sqltype::kChar, 5).withCollation(kSqlLatin1Cp1253CiAs),
                              Column("Odd", sqltype::kVarChar, 10).withCollation(kUnknown),
                              Column("N", sqltype::kNVarChar, 20)}));
        // "Привет" in code page 1251 and "αβγδε" in code page 1253.
        db.addRow(101, {val::varchar("\xCF\xF0\xE8\xE2\xE5\xF2"), val::raw({0xE1, 0xE2, 0xE3, 0xE4, 0xE5}),
                        val::varchar("abc"), val::nvarchar("x")});
        db.build();
        test::ExportSession run(dir, db, c.version);
        ASSERT_TRUE(run.parsed());
        run.Save(run.BatchTarget());

        EXPECT_EQ(test::ScriptText(run.savingFolder() / "Schema.sql"),
                  u" CREATE TABLE [dbo].[Words]( [Ru] [varchar](20) COLLATE Cyrillic_General_CI_AS ,"
                  u" [El] [char](5) COLLATE SQL_Latin1_General_CP1253_CI_AS , [Odd] [varchar](10) ,"
                  u" [N] [nvarchar](10) , )\r\nGO\r\n\r\n");
        EXPECT_TRUE(Logged(run.LogLines(), "[Odd]: collation id 53279 has no known name"));
        const std::u16string data = test::ScriptText(run.savingFolder() / "Data0.sql");
        EXPECT_NE(data.find(u"Привет"), std::u16string::npos) << ToUtf8(data);
        EXPECT_NE(data.find(u"αβγδε"), std::u16string::npos) << ToUtf8(data);
    }
}

// Sparse columns keep their values in the record's sparse vector, which follows every
// other variable column; the column set stores nothing. Both scans read the vector
// (fixture built from the public description of the sparse vector: kind 5, count,
// column ids, end offsets from the vector's start, values), and the script declares
// SPARSE and the column set and never inserts into the column set.
TEST(TableDefinitionExport, SparseColumnsComeFromTheSparseVectorInBothScans) {
    for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
        SCOPED_TRACE(mode == ScanMode::Standard ? "standard scan" : "advanced scan");
        test::ScratchDir dir;
        DatabaseBuilder db(OptionsOf(kLayouts[1]));
        db.addTable(TableDef(101, "S",
                             {Column("Id", sqltype::kInt).notNull(), Column("Name", sqltype::kNVarChar, 20),
                              Column("A", sqltype::kInt).asSparse(), Column("B", sqltype::kVarChar, 10).asSparse(),
                              Column("C", sqltype::kBit).asSparse(), Column("D", sqltype::kBigInt).asSparse(),
                              Column("Last", sqltype::kInt), Column("Cs", sqltype::kXml).asColumnSet()}));
        db.addRow(101, {val::int32(1), val::nvarchar("a"), val::int32(5), val::null(), val::bit(true), val::null(),
                        val::int32(9), val::null()});
        // A NULL variable column before the vector, and a sparse empty string.
        db.addRow(101, {val::int32(2), val::null(), val::null(), val::varchar(""), val::null(), val::bigint(-7),
                        val::null(), val::null()});
        // Every sparse column NULL: the record has no vector.
        db.addRow(101, {val::int32(3), val::nvarchar("c"), val::null(), val::null(), val::null(), val::null(),
                        val::int32(3), val::null()});
        db.build();
        test::ExportSession run(dir, db, SqlVersion::Sql2008, mode);
        ASSERT_TRUE(run.parsed());
        run.Save(run.BatchTarget());

        EXPECT_EQ(test::ScriptText(run.savingFolder() / "Schema.sql"),
                  u" CREATE TABLE [dbo].[S]( [Id] [int] , [Name] [nvarchar](10) , [A] [int] SPARSE NULL ,"
                  u" [B] [varchar](10) COLLATE SQL_Latin1_General_CP1_CI_AS SPARSE NULL , [C] [bit] SPARSE NULL ,"
                  u" [D] [bigint] SPARSE NULL , [Last] [int] , [Cs] [xml] COLUMN_SET FOR ALL_SPARSE_COLUMNS , )"
                  u"\r\nGO\r\n\r\n");
        const std::u16string data = test::ScriptText(run.savingFolder() / "Data0.sql");
        const std::u16string insert = u"INSERT INTO [dbo].[S]( [Id], [Name], [A], [B], [C], [D], [Last] )\r\nSELECT ";
        EXPECT_NE(data.find(insert + u"1, N'a', 5, NULL, 1, NULL, 9"), std::u16string::npos) << ToUtf8(data);
        EXPECT_NE(data.find(insert + u"2, NULL, NULL, '', NULL, -7, NULL"), std::u16string::npos) << ToUtf8(data);
        EXPECT_NE(data.find(insert + u"3, N'c', NULL, NULL, NULL, NULL, 3"), std::u16string::npos) << ToUtf8(data);
    }
}

// A large sparse value kept outside the record leaves only its root in the sparse
// vector. The root is not the value: the value is counted as not decodable and logged
// for its column, and the row's other sparse values are read as usual.
TEST(TableDefinitionExport, ASparseValueKeptOutsideTheRecordIsLoggedNotWritten) {
    for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
        SCOPED_TRACE(mode == ScanMode::Standard ? "standard scan" : "advanced scan");
        test::ScratchDir dir;
        DatabaseBuilder db(OptionsOf(kLayouts[1]));
        db.addTable(TableDef(101, "S",
                             {Column("Id", sqltype::kInt).notNull(), Column("Big", sqltype::kVarChar, -1).asSparse(),
                              Column("A", sqltype::kInt).asSparse()}));
        db.addRow(101, {val::int32(1), val::text(std::string(9000, 'x')), val::int32(5)});
        db.addRow(101, {val::int32(2), val::varchar("short"), val::null()});
        db.build();
        test::ExportSession run(dir, db, SqlVersion::Sql2008, mode);
        ASSERT_TRUE(run.parsed());
        run.Save(run.BatchTarget());

        const std::u16string data = test::ScriptText(run.savingFolder() / "Data0.sql");
        const std::u16string insert = u"INSERT INTO [dbo].[S]( [Id], [Big], [A] )\r\nSELECT ";
        EXPECT_NE(data.find(insert + u"1, NULL, 5"), std::u16string::npos) << ToUtf8(data);
        EXPECT_NE(data.find(insert + u"2, 'short', NULL"), std::u16string::npos) << ToUtf8(data);
        EXPECT_TRUE(Logged(run.LogLines(), "Column [Big]: 1 value could not be decoded and was written as NULL."));
    }
}

// A computed column whose formula calls a function of the database cannot be declared
// before the function exists, and functions are created after the tables. CREATE TABLE
// leaves it out; Object.sql adds it after the function and before the view that reads
// the table, whatever order the tree gives them. A formula of built-ins stays in
// CREATE TABLE, the INSERT list is unchanged, a server gets the same statements in the
// same order, and the bulk set's data file has no field for the column added later.
TEST(TableDefinitionExport, AColumnThatCallsAFunctionIsAddedAfterTheFunction) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.name);
        test::ScratchDir dir;
        DatabaseBuilder db(OptionsOf(c));
        db.addTable(TableDef(101, "Lines",
                             {Column("Id", sqltype::kInt).notNull(), Column("Price", sqltype::kInt),
                              Column("Taxed", sqltype::kInt).computedAs("([dbo].[fnTax]([Price]))"),
                              Column("Twice", sqltype::kInt).computedAs("([Price]*(2))")}));
        db.addRow(101, {val::int32(1), val::int32(10), val::null(), val::null()});
        db.addModule(testsupport::ModuleDef(400, "vLines", "V ", "CREATE VIEW vLines AS SELECT Id, Taxed FROM dbo.Lines"));
        db.addModule(testsupport::ModuleDef(401, "fnTax", "FN",
                                            "CREATE FUNCTION fnTax(@p int) RETURNS int AS BEGIN RETURN @p * 2 END"));
        db.build();
        test::ExportSession run(dir, db, c.version);
        ASSERT_TRUE(run.parsed());
        const SaveReport report = run.Save(run.BatchTarget());
        EXPECT_TRUE(report.unordered.empty());

        const std::u16string create =
            u" CREATE TABLE [dbo].[Lines]( [Id] [int] , [Price] [int] , [Twice] AS ([Price]*(2)) , )\r\n";
        EXPECT_EQ(test::ScriptText(run.savingFolder() / "Schema.sql"), create + u"GO\r\n\r\n");
        EXPECT_NE(test::ScriptText(run.savingFolder() / "Data0.sql").find(u"INSERT INTO [dbo].[Lines]( [Id], [Price] )"),
                  std::u16string::npos);
        const std::u16string added = u"ALTER TABLE [dbo].[Lines] ADD [Taxed] AS ([dbo].[fnTax]([Price]))";
        const std::u16string objects = test::ScriptText(run.savingFolder() / "Object.sql");
        const std::size_t function = objects.find(u"CREATE FUNCTION fnTax");
        const std::size_t column = objects.find(added + u"\r\n--'\r\nGO\r\n");
        const std::size_t view = objects.find(u"CREATE VIEW vLines");
        ASSERT_NE(view, std::u16string::npos) << ToUtf8(objects);
        ASSERT_NE(column, std::u16string::npos) << ToUtf8(objects);
        EXPECT_LT(function, column);
        EXPECT_LT(column, view);

        test::RecordingConnection server;
        run.Save(SaveTarget{false, {}, &server});
        std::vector<std::size_t> at;
        for (const std::u16string_view part : {std::u16string_view(create), std::u16string_view(u"INSERT INTO [dbo].[Lines]"),
                                               std::u16string_view(u"CREATE FUNCTION fnTax"), std::u16string_view(added),
                                               std::u16string_view(u"CREATE VIEW vLines")}) {
            const auto found = std::find_if(server.statements.begin(), server.statements.end(),
                                            [&](const std::u16string& s) { return s.find(part) != std::u16string::npos; });
            ASSERT_NE(found, server.statements.end()) << ToUtf8(part);
            at.push_back(static_cast<std::size_t>(found - server.statements.begin()));
        }
        EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));

        const std::filesystem::path bulkFolder = dir / "bulk";
        std::filesystem::create_directories(bulkFolder);
        BulkSink bulk(bulkFolder);
        SaveTarget bulkTarget{true, bulkFolder};
        bulkTarget.sink = &bulk;
        run.Save(bulkTarget);
        // Id and Price as nullable ints, Twice as a NULL computed field; nothing for Taxed.
        const std::vector<std::uint8_t> fields = {4, 1, 0, 0, 0, 4, 10, 0, 0, 0, 0xFF};
        EXPECT_EQ(test::ReadAll(bulkFolder / "dbo.Lines.dat"), fields);
        EXPECT_NE(test::ScriptText(bulkFolder / "Object.sql").find(added), std::u16string::npos);
    }
}

// Common-language-runtime types (written from the public description of the catalog: a
// column of such a type has xtype 240 and the type's id as utype; the server's own
// hierarchyid, geometry and geography have ids 128 to 130, a user assembly's types 257
// and up, named with their schema in the scalar-type catalog). A user assembly's type is
// declared by its two-part name and its value written as its bytes, which the server
// converts; a type whose catalog row is lost is declared varbinary(max) and logged.
TEST(TableDefinitionExport, UserAssemblyTypesAreDeclaredByNameAndWrittenAsTheirBytes) {
    for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
        SCOPED_TRACE(mode == ScanMode::Standard ? "standard scan" : "advanced scan");
        test::ScratchDir dir;
        DatabaseBuilder db(OptionsOf(kLayouts[1]));
        db.addUserType(testsupport::UserTypeDef(257, "Po]nt", 240, 16));
        db.addTable(TableDef(101, "Shapes",
                             {Column("Id", sqltype::kInt).notNull(), Column("Node", 240, 892).ofUserType(128),
                              Column("Where", 240, 16).ofUserType(257), Column("Lost", 240, 16).ofUserType(300)}));
        db.addRow(101, {val::int32(1), val::raw({0x58}), val::raw({0x01, 0x00, 0x00, 0x80, 0xFF}), val::raw({0xAB})});
        db.addRow(101, {val::int32(2), val::null(), val::raw({}), val::null()});
        db.build();
        test::ExportSession run(dir, db, SqlVersion::Sql2008, mode);
        ASSERT_TRUE(run.parsed());
        run.Save(run.BatchTarget());

        EXPECT_EQ(test::ScriptText(run.savingFolder() / "Schema.sql"),
                  u" CREATE TABLE [dbo].[Shapes]( [Id] [int] , [Node] [hierarchyid] , [Where] [dbo].[Po]]nt] ,"
                  u" [Lost] [varbinary](max) , )\r\nGO\r\n\r\n");
        const std::u16string data = test::ScriptText(run.savingFolder() / "Data0.sql");
        const std::u16string insert = u"INSERT INTO [dbo].[Shapes]( [Id], [Node], [Where], [Lost] )\r\nSELECT ";
        EXPECT_NE(data.find(insert + u"1, 0x58, 0x01000080FF, 0xAB"), std::u16string::npos) << ToUtf8(data);
        EXPECT_NE(data.find(insert + u"2, NULL, 0x, NULL"), std::u16string::npos) << ToUtf8(data);
        EXPECT_TRUE(Logged(run.LogLines(), "Column [Lost]: the name of its user assembly type was not found"));
        EXPECT_FALSE(Logged(run.LogLines(), "not converted"));
    }
}

}  // namespace
}  // namespace pendrel

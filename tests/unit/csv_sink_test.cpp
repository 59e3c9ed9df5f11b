// The CSV output of a save: the files' exact text, the manifest, names no file
// system refuses, and a full disk.
#include "export/csv_sink.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "export/save_run_report.h"
#include "export/table_file_names.h"
#include "export_harness.h"
#include "platform/descriptor.h"
#include "tests/support/csv_reader.h"
#include "tests/support/field_values.h"

namespace pendrel {
namespace {

using testsupport::DatabaseBuilder;
using testsupport::KeyDef;
using testsupport::TableDef;
using Column = testsupport::ColumnDef;
namespace sqltype = testsupport::sqltype;
namespace val = testsupport::val;
namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = test::ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

testsupport::Bytes Pattern(std::size_t n) {
    testsupport::Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

std::string Hex(const testsupport::Bytes& bytes) {
    std::string hex = "0x";
    for (std::uint8_t b : bytes) hex += "0123456789ABCDEF"[b >> 4], hex += "0123456789ABCDEF"[b & 15];
    return hex;
}

SaveReport SaveAsCsv(test::ExportSession& run, CsvSink& csv) {
    SaveTarget target = run.BatchTarget();
    target.sink = &csv;
    const ObjectTree tree = BuildObjectTree(run.session().Results(), u"x.mdf");
    std::vector<SaveItem> items = AllSaveItems(tree);
    std::erase_if(items, [](const SaveItem& item) { return item.kind != ObjectKind::Table; });
    return RunSave(run.session(), target, items);
}

TEST(CsvSink, EveryValueKindInOneTableWithItsManifest) {
    test::ScratchDir dir;
    DatabaseBuilder db;
    const testsupport::Bytes large = Pattern(9000);
    db.addTable(TableDef(101, "T", {Column("Id", sqltype::kInt).notNull().withIdentity(1, 1),
                                    Column("Name", sqltype::kNVarChar, 80), Column("Code", sqltype::kVarChar, 10),
                                    Column("Stamp", sqltype::kTimestamp), Column("When", sqltype::kDateTime),
                                    Column("Bin", sqltype::kVarBinary, 8), Column("Big", sqltype::kImage),
                                    Column("Ratio", sqltype::kFloat)}));
    db.addKey(KeyDef(200, "PK_T", 101, {1}));
    db.addRow(101, {val::int32(1), val::nvarchar("a,b \"q\"\r\nnext"), val::varchar(""), val::raw(Pattern(8)),
                    val::datetime(2007, 5, 10, 9, 42, 18, 1), val::raw({0x00, 0xFF}), val::image(large),
                    val::float64(0.1)});
    db.addRow(101, {val::int32(2), val::null(), val::varchar("NULL"), val::raw(Pattern(8)), val::null(), val::null(),
                    val::null(), val::null()});
    db.build();
    test::ExportSession run(dir, db, SqlVersion::Sql2008);
    ASSERT_TRUE(run.parsed());
    CsvSink csv(run.savingFolder());
    const SaveReport report = SaveAsCsv(run, csv);

    // The timestamp, which the server makes itself, is left out as the scripts leave it out.
    EXPECT_EQ(FileText(run.savingFolder() / "dbo.T.csv"),
              "Id,Name,Code,When,Bin,Big,Ratio\r\n"
              "1,\"a,b \"\"q\"\"\r\nnext\",\"\",2007-05-10T09:42:18.003,0x00FF," + Hex(large) + ",0.1\r\n"
              "2,,NULL,,,,\r\n");
    ASSERT_EQ(report.objects.size(), 1u);
    EXPECT_TRUE(report.objects[0].saved);
    EXPECT_EQ(report.objects[0].rows, 2u);
    EXPECT_TRUE(report.scripts.empty());
    EXPECT_TRUE(report.errorLines.empty());
    const std::string manifest = FileText(run.savingFolder() / "tables.json");
    EXPECT_NE(manifest.find("\"name\": \"dbo.T\", \"schema\": \"dbo\", \"table\": \"T\", \"file\": \"dbo.T.csv\", "
                            "\"rows\": 2"),
              std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("{\"name\": \"Id\", \"type\": \"int\", \"nullable\": false, \"identity\": true}"),
              std::string::npos);
    EXPECT_NE(manifest.find("{\"name\": \"Name\", \"type\": \"nvarchar(40)\", \"nullable\": true}"), std::string::npos);
    EXPECT_NE(manifest.find("\"primaryKey\": [\"Id\"]"), std::string::npos);
    EXPECT_NE(manifest.find("\"catalogRows\": 2, \"rowsRecovered\": 2"), std::string::npos);
    EXPECT_NE(CompletionReportText(report).find(u"as CSV files in "), std::u16string::npos);
}

TEST(CsvSink, HostileTableNamesMakeSafeDistinctFiles) {
    const struct {
        const char16_t* name;
        const char* file;
    } cases[] = {
        {u"dbo.Orders", "dbo.Orders.csv"},
        {u"dbo.ORDERS", "dbo.ORDERS~2.csv"},  // the same file where case is ignored
        {u"dbo.a/b\\c", "dbo.a%2Fb%5Cc.csv"},
        {u"../x", "%2E.%2Fx.csv"},
        {u"x.100%", "x.100%25.csv"},
        {u"dbo.\u00e9t\u00e9", "dbo.\xc3\xa9t\xc3\xa9.csv"},
        {u"a:b*c?", "a%3Ab%2Ac%3F.csv"},
        {u"", "table.csv"},
    };
    TableFileNames names;
    for (const auto& c : cases) EXPECT_EQ(names.Take(c.name, ".csv"), c.file);
    // A long name is cut at a character boundary, well below the file systems' 255 bytes.
    const std::string taken = names.Take(std::u16string(300, u'\u00e9'), ".csv");
    EXPECT_LE(taken.size(), 210u);
    EXPECT_TRUE(taken.ends_with("\xc3\xa9.csv"));
}

TEST(CsvSink, FieldsReadBackAsWritten) {
    const struct {
        const char* field;
        const char* written;
    } cases[] = {
        {"plain", "plain"}, {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""}, {"lf\nonly", "\"lf\nonly\""}, {" spaced ", " spaced "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvQuoted(c.field), c.written);
        const auto records = testsupport::ParseCsv(std::string(c.written) + ",,\"\"\r\n");
        ASSERT_TRUE(records) << c.written;
        EXPECT_EQ(*records, (std::vector<testsupport::CsvRecord>{{c.field, std::nullopt, ""}}));
    }
}

// A stop request ends the table's rows at once; the file keeps the rows before it, whole.
TEST(CsvSink, AStopEndsTheRowsAndKeepsTheFileWhole) {
    test::ScratchDir out;
    test::ExportOwner owner(out / "temp");
    CVantorSQLParser session;
    session.owner = &owner;
    session.progressCallback = [&owner] { return owner.stop; };
    session.Save().objectName = u"dbo.T";
    CSysTableReader layout;
    const ColumnDef columns[] = {{56, 4, u"C", 1, 0, 0, 1}};
    const std::int16_t positions[] = {1};
    layout.DeclareColumns(u"T", columns, positions);
    CsvSink csv(out / "");
    const std::unique_ptr<ITableRowSink> rows = csv.OpenTable(session, layout);
    ASSERT_TRUE(rows);
    ROWS first{ITEM::fromBytes(std::vector<std::uint8_t>{1, 0, 0, 0})};
    EXPECT_TRUE(rows->OnRow(1, 0, first));
    owner.stop = true;
    ROWS second{ITEM::fromBytes(std::vector<std::uint8_t>{2, 0, 0, 0})};
    EXPECT_FALSE(rows->OnRow(1, 1, second));
    rows->Finish();
    EXPECT_EQ(rows->RowsWritten(), 1u);
    EXPECT_EQ(FileText(out / "dbo.T.csv"), "C\r\n1\r\n");
}

// A full disk stops the run as it stops the scripts: the report and the log say which
// file, the table is not saved, and the file holds no part of a row.
TEST(CsvSink, AFullDiskStopsTheRunAndKeepsWholeRows) {
    test::ScratchDir dir;
    DatabaseBuilder db;
    db.addTable(TableDef(101, "Big", {Column("Id", sqltype::kInt), Column("Blob", sqltype::kImage)}));
    // Each row is larger than the write buffer, so every row is its own write.
    for (int row = 0; row < 3; ++row) db.addRow(101, {val::int32(row), val::image(Pattern(600000))});
    db.addTable(TableDef(102, "Next", {Column("Id", sqltype::kInt)}));
    db.addRow(102, {val::int32(7)});
    db.build();
    test::ExportSession run(dir, db, SqlVersion::Sql2008);
    ASSERT_TRUE(run.parsed());
    CsvSink csv(run.savingFolder());
    const SaveReport report = [&] {
        const test::FullDiskAtWrite fault(".csv", 2);
        return SaveAsCsv(run, csv);
    }();

    EXPECT_TRUE(report.stopped);
    ASSERT_EQ(report.objects.size(), 1u);  // the next table is not reached
    EXPECT_FALSE(report.objects[0].saved);
    EXPECT_EQ(report.objects[0].rows, 1u);
    ASSERT_EQ(report.outputErrors.size(), 1u);
    EXPECT_TRUE(report.outputErrors[0].starts_with("cannot write " + (run.savingFolder() / "dbo.Big.csv").string()));
    const auto records = testsupport::ParseCsv(FileText(run.savingFolder() / "dbo.Big.csv"));
    ASSERT_TRUE(records);
    EXPECT_EQ(records->size(), 2u);  // the header and the first row
    EXPECT_EQ(run.LogLines().back(), "dbo.Big:  " + report.outputErrors[0]);
}

}  // namespace
}  // namespace pendrel

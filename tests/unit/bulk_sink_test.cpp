// The bulk-load output: the exact bytes of a data file in bcp's native Unicode form,
// the per-type fields (prefix, NULL, the time parts in 100 ns, long values in chunks),
// and the load script. The expected bytes follow the public descriptions of the format:
// the prefix lengths per type and nullability of bcp's documentation and the field
// forms bcp writes.
#include "export/bulk_sink.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "export/save_run.h"
#include "export_harness.h"
#include "platform/descriptor.h"
#include "tests/support/field_values.h"

namespace pendrel {
namespace {

using testsupport::DatabaseBuilder;
using testsupport::TableDef;
using Column = testsupport::ColumnDef;
namespace sqltype = testsupport::sqltype;
namespace val = testsupport::val;
namespace fs = std::filesystem;

std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out.push_back(static_cast<char>(b));
    return out;
}

std::string FileBytes(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = test::ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// Every object of the recovered file saved as a bulk-load set.
SaveReport SaveAsBulk(test::ExportSession& run, BulkSink& bulk) {
    SaveTarget target = run.BatchTarget();
    target.sink = &bulk;
    return RunSave(run.session(), target, AllSaveItems(BuildObjectTree(run.session().Results(), u"x.mdf")));
}

TEST(BulkSink, ADataFileHoldsEveryRowInNativeUnicodeForm) {
    test::ScratchDir dir;
    DatabaseBuilder db;
    testsupport::Bytes large(1500);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i);
    const testsupport::Bytes stamp = {1, 2, 3, 4, 5, 6, 7, 8};
    db.addTable(TableDef(101, "T", {Column("Id", sqltype::kInt).notNull().withIdentity(1, 1),
                                    Column("Name", sqltype::kNVarChar, 40), Column("Code", sqltype::kVarChar, 10),
                                    Column("Amount", sqltype::kDecimal, 5).withPrecision(9, 2),
                                    Column("Big", sqltype::kImage), Column("Flag", sqltype::kBit),
                                    Column("Stamp", sqltype::kTimestamp)}));
    db.addRow(101, {val::int32(7), val::nvarchar("\xC3\xA9"), val::varchar("ab"), val::decimal("12.34", 9, 2),
                    val::image(large), val::bit(true), val::raw(stamp)});
    db.addRow(101, {val::int32(8), val::null(), val::null(), val::null(), val::null(), val::null(), val::raw(stamp)});
    db.build();
    test::ExportSession run(dir, db, SqlVersion::Sql2008);
    ASSERT_TRUE(run.parsed());
    BulkSink bulk(run.savingFolder());
    const SaveReport report = SaveAsBulk(run, bulk);
    ASSERT_TRUE(report.outputErrors.empty()) << report.outputErrors.front();
    ASSERT_EQ(bulk.Tables().size(), 1u);
    EXPECT_EQ(bulk.Tables()[0].rows, 2u);

    const std::string stampField = Bytes({8, 1, 2, 3, 4, 5, 6, 7, 8});
    const std::string expected =
        // The identity column takes no NULL: its value has no prefix.
        Bytes({7, 0, 0, 0}) + Bytes({2, 0, 0xE9, 0}) + Bytes({4, 0, 'a', 0, 'b', 0}) +
        // decimal: precision, scale, sign, the magnitude 1234 in 16 bytes.
        Bytes({19, 9, 2, 1, 0xD2, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + Bytes({0xDC, 0x05, 0, 0}) +
        std::string(large.begin(), large.end()) + Bytes({1, 1}) + stampField +
        Bytes({8, 0, 0, 0}) + Bytes({0xFF, 0xFF}) + Bytes({0xFF, 0xFF}) + Bytes({0xFF}) + Bytes({0xFF, 0xFF, 0xFF, 0xFF}) +
        Bytes({0xFF}) + stampField;
    const std::string written = FileBytes(run.savingFolder() / "dbo.T.dat");
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
    // No side files: the large value is inside the data file.
    for (const auto& entry : fs::directory_iterator(run.savingFolder())) {
        EXPECT_FALSE(entry.path().filename().string().ends_with("_Bulk")) << entry.path();
    }
    EXPECT_TRUE(fs::is_regular_file(run.savingFolder() / "Schema.sql"));
    EXPECT_TRUE(fs::is_regular_file(run.savingFolder() / "Load.sql"));
}

// A full disk stops the run as it stops the scripts: the report says which file, the
// table is not saved, and the data file ends after its last whole row.
TEST(BulkSink, AFullDiskStopsTheRunAndKeepsWholeRows) {
    test::ScratchDir dir;
    DatabaseBuilder db;
    constexpr std::size_t kBlob = 1200000;  // larger than the write buffer: one write per row
    db.addTable(TableDef(101, "Big", {Column("Id", sqltype::kInt), Column("Blob", sqltype::kImage)}));
    for (int row = 0; row < 3; ++row) db.addRow(101, {val::int32(row), val::image(testsupport::Bytes(kBlob, 0x11))});
    db.addTable(TableDef(102, "Next", {Column("Id", sqltype::kInt)}));
    db.addRow(102, {val::int32(7)});
    db.build();
    test::ExportSession run(dir, db, SqlVersion::Sql2008);
    ASSERT_TRUE(run.parsed());
    BulkSink bulk(run.savingFolder());
    const SaveReport report = [&] {
        const test::FullDiskAtWrite fault(".dat", 2);
        return SaveAsBulk(run, bulk);
    }();

    EXPECT_TRUE(report.stopped);
    ASSERT_EQ(report.objects.size(), 1u);  // the next table is not reached
    EXPECT_FALSE(report.objects[0].saved);
    EXPECT_EQ(report.objects[0].rows, 1u);
    ASSERT_FALSE(report.outputErrors.empty());
    EXPECT_TRUE(report.outputErrors[0].starts_with("cannot write " + (run.savingFolder() / "dbo.Big.dat").string()));
    // One row: the int (prefix and 4 bytes) and the image (4-byte length and its bytes).
    EXPECT_EQ(fs::file_size(run.savingFolder() / "dbo.Big.dat"), 5 + 4 + kBlob);
}

TEST(BulkNative, FieldsPerType) {
    const auto column = [](std::uint32_t type, std::uint32_t length, std::uint8_t scale = 0) {
        ColumnDef def;
        def.typeId = type;
        def.length = length;
        def.scale = scale;
        def.precision = 18;
        return def;
    };
    const struct {
        const char* what;
        ColumnDef def;
        bool nullable;
        ITEM item;
        std::string field;
    } cases[] = {
        {"int NULL", column(56, 4), true, ITEM::null(), Bytes({0xFF})},
        {"int value", column(56, 4), true, ITEM::fromBytes(std::vector<std::uint8_t>{1, 0, 0, 0}), Bytes({4, 1, 0, 0, 0})},
        {"int NOT NULL", column(56, 4), false, ITEM::fromBytes(std::vector<std::uint8_t>{1, 0, 0, 0}), Bytes({1, 0, 0, 0})},
        // time(2) 12:00:00.01 is 4320001 hundredths; written in 100 ns units.
        {"time(2)", column(41, 4, 2), true, ITEM::fromBytes(std::vector<std::uint8_t>{0x01, 0xEB, 0x41, 0x00}),
         Bytes({5, 0xA0, 0x66, 0x36, 0x95, 0x64})},
        // datetime2(0) 0001-01-02T00:00:01: the time in 100 ns units, then the days.
        {"datetime2(0)", column(42, 6, 0), true, ITEM::fromBytes(std::vector<std::uint8_t>{1, 0, 0, 1, 0, 0}),
         Bytes({8, 0x80, 0x96, 0x98, 0, 0, 1, 0, 0})},
        {"date", column(40, 3), true, ITEM::fromBytes(std::vector<std::uint8_t>{0x07, 0x24, 0x0B}), Bytes({3, 7, 0x24, 0x0B})},
        {"nvarchar(max) NULL", column(231, 0xFFFF), true, ITEM::null(), std::string(8, '\xFF')},
        {"varbinary(max)", column(165, 0xFFFF), true, ITEM::fromBytes(std::vector<std::uint8_t>{0xAB}),
         Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0xAB})},
        {"text NULL", column(35, 16), true, ITEM::null(), Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"bytes that are no datetime", column(61, 8), true, ITEM::fromBytes(std::vector<std::uint8_t>{1, 2, 3}), Bytes({0xFF})},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendNativeField(out, NativeColumnOf(c.def, c.nullable), c.item);
        EXPECT_TRUE(out == c.field) << c.what << ": " << out.size() << " bytes";
    }
}

TEST(BulkNative, ALongMaxValueIsWrittenInChunks) {
    ColumnDef def;
    def.typeId = 165;
    def.length = 0xFFFF;
    const std::vector<std::uint8_t> value(kNativeChunk + 5, 0x5A);
    std::string out;
    AppendNativeField(out, NativeColumnOf(def, true), ITEM::fromBytes(value));
    std::string expected = Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    expected += Bytes({0xFC, 0x03, 0, 0}) + std::string(kNativeChunk, 'Z');
    expected += Bytes({5, 0, 0, 0}) + std::string(5, 'Z') + Bytes({0, 0, 0, 0});
    EXPECT_TRUE(out == expected) << out.size();
}

TEST(BulkSink, TheLoadScriptRunsSchemaEveryTableThenObjectsFromOneFolderVariable) {
    std::deque<BulkTable> tables(2);
    tables[0].target = u"[dbo].[Orders]";
    tables[0].file = "dbo.Orders.dat";
    tables[1].target = u"[sales].[It's]";
    tables[1].file = "sales.It's.dat";
    const std::u16string script = BulkLoadScript("/data/set", tables, true, true);
    const std::u16string expectedTail =
        u":setvar folder \"/data/set\"\r\n"
        u":r \"$(folder)/Schema.sql\"\r\nGO\r\n"
        u"-- bcp \"[dbo].[Orders]\" in \"dbo.Orders.dat\" -N -E -k -h TABLOCK -S <server> -d <database> -U <user>\r\n"
        u"BULK INSERT [dbo].[Orders] FROM '$(folder)/dbo.Orders.dat' WITH (DATAFILETYPE = 'widenative', KEEPIDENTITY, "
        u"KEEPNULLS, TABLOCK)\r\nGO\r\n"
        u"-- bcp \"[sales].[It's]\" in \"sales.It's.dat\" -N -E -k -h TABLOCK -S <server> -d <database> -U <user>\r\n"
        u"BULK INSERT [sales].[It's] FROM '$(folder)/sales.It''s.dat' WITH (DATAFILETYPE = 'widenative', KEEPIDENTITY, "
        u"KEEPNULLS, TABLOCK)\r\nGO\r\n"
        u":r \"$(folder)/Object.sql\"\r\nGO\r\n";
    EXPECT_TRUE(script.ends_with(expectedTail)) << ToUtf8(script);
    EXPECT_EQ(BulkLoadScript("/d", tables, false, false).find(u":r "), std::u16string::npos);
}

}  // namespace
}  // namespace pendrel

// Deleted rows: ghost records and whole records left in a page's free space, found with
// the table's row shape, decoded with its layout and kept apart from its live rows.
#include "engine/deleted_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/table_fetch.h"
#include "export/save_run_report.h"
#include "export/record_cells.h"
#include "deleted_rows_cells.h"
#include "export_harness.h"
#include "layout_options.h"
#include "tests/support/deleted_rows_fixture.h"
#include "tests/support/field_values.h"
#include "tests/support/page_builder.h"
#include "tests/support/record_builder.h"

namespace pendrel {
namespace {

namespace ts = testsupport;

// Rows of (Id int NOT NULL, Name varchar(20)): the fixed part ends at 8, two columns, one variable.
constexpr RowForm kForm{8, 2, 1};

ts::Bytes Row(std::int32_t id, std::string_view name) { return test::IdNameRecord(id, name); }

struct Spot {
    std::uint16_t offset;
    DeletedKind kind;
    friend bool operator==(const Spot&, const Spot&) = default;
};

std::vector<Spot> SpotsOf(const PageBuffer& page) {
    std::vector<Spot> spots;
    const RowForm forms[] = {kForm};
    for (const DeletedRecordSpot& spot : FindDeletedRecords(page, forms)) spots.push_back({spot.offset, spot.kind});
    return spots;
}

TEST(DeletedRecords, GhostsAndWholeRecordsInFreeSpaceAreFoundAndEverythingElseRefused) {
    struct Case {
        const char* name;
        // Edits a page that holds the live rows 1 and 2; returns the spots expected.
        std::vector<Spot> (*edit)(ts::PageBuilder& page);
    };
    const Case cases[] = {
        {"nothing deleted", [](ts::PageBuilder&) { return std::vector<Spot>{}; }},
        {"ghost named by a slot",
         [](ts::PageBuilder& page) {
             page.ghostRecord(1);
             return std::vector<Spot>{{slotOffset(page.bytes(), 1), DeletedKind::Ghost}};
         }},
        {"records left back to back after the live ones",
         [](ts::PageBuilder& page) {
             const std::uint16_t first = page.leaveRecord(Row(3, "three"));
             const std::uint16_t second = page.leaveRecord(Row(4, "a longer name"));
             return std::vector<Spot>{{first, DeletedKind::Unreferenced}, {second, DeletedKind::Unreferenced}};
         }},
        {"record whose slot was freed, between live ones",
         [](ts::PageBuilder& page) {
             const std::uint16_t freed = slotOffset(page.bytes(), 0);
             page.addRecord(Row(5, "five"));
             page.slot(0, 0);
             return std::vector<Spot>{{freed, DeletedKind::Unreferenced}};
         }},
        {"row with a NULL name and no variable part",
         [](ts::PageBuilder& page) {
             ts::Bytes fixed;
             ts::appendLE<std::int32_t>(fixed, 6);
             return std::vector<Spot>{
                 {page.leaveRecord(ts::RecordBuilder(2).fixed(fixed).setNull(1).build()), DeletedKind::Unreferenced}};
         }},
        {"another column count", [](ts::PageBuilder& page) {
             ts::Bytes fixed(4, 1);
             page.leaveRecord(ts::RecordBuilder(3).fixed(fixed).addVariable(ts::rawBytes("x")).build());
             return std::vector<Spot>{};
         }},
        {"another fixed length", [](ts::PageBuilder& page) {
             ts::Bytes fixed(6, 1);
             page.leaveRecord(ts::RecordBuilder(2).fixed(fixed).addVariable(ts::rawBytes("x")).build());
             return std::vector<Spot>{};
         }},
        {"more variable columns than the table has", [](ts::PageBuilder& page) {
             ts::Bytes fixed(4, 1);
             page.leaveRecord(ts::RecordBuilder(2).fixed(fixed).addVariable(ts::rawBytes("x")).addVariable(ts::rawBytes("y")).build());
             return std::vector<Spot>{};
         }},
        {"variable end before the offset array ends", [](ts::PageBuilder& page) {
             ts::Bytes fixed(4, 1);
             page.leaveRecord(ts::RecordBuilder(2).fixed(fixed).addVariable(ts::rawBytes("xyz")).endOffsetEntry(0, 10).build());
             return std::vector<Spot>{};
         }},
        {"variable end past the free space", [](ts::PageBuilder& page) {
             ts::Bytes fixed(4, 1);
             page.leaveRecord(ts::RecordBuilder(2).fixed(fixed).addVariable(ts::rawBytes("xyz")).endOffsetEntry(0, 0x1FFF).build());
             return std::vector<Spot>{};
         }},
        {"no null bitmap", [](ts::PageBuilder& page) {
             ts::Bytes fixed(4, 1);
             page.leaveRecord(ts::RecordBuilder(2).fixed(fixed).nullBitmap(false).addVariable(ts::rawBytes("x")).build());
             return std::vector<Spot>{};
         }},
        {"status B set, or a forwarding stub's type", [](ts::PageBuilder& page) {
             ts::Bytes fixed(4, 1);
             page.leaveRecord(ts::RecordBuilder(2).fixed(fixed).statusB(1).addVariable(ts::rawBytes("x")).build());
             page.leaveRecord(ts::RecordBuilder(2).fixed(fixed).statusA(0x34).addVariable(ts::rawBytes("x")).build());
             return std::vector<Spot>{};
         }},
        {"a slot naming the middle of a left record", [](ts::PageBuilder& page) {
             // The slot's record covers the left one's end: it is not whole in free space.
             const std::uint16_t left = page.leaveRecord(Row(7, "seven"));
             page.slot(2, static_cast<std::uint16_t>(left + 8));
             return std::vector<Spot>{};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ts::PageBuilder page;
        page.addRecord(Row(1, "one"));
        page.addRecord(Row(2, "two"));
        const std::vector<Spot> expected = c.edit(page);
        EXPECT_EQ(SpotsOf(page.bytes()), expected);
    }
}

TEST(DeletedRecords, RandomBytesInFreeSpaceNeverBecomeRecords) {
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 20; ++round) {
        ts::PageBuilder page;
        page.addRecord(Row(1, "one"));
        ts::Bytes junk(6000);
        for (std::uint8_t& b : junk) b = static_cast<std::uint8_t>(byte(random));
        // Status bytes that pass the first checks make the junk harder to refuse.
        for (std::size_t at = 0; at < junk.size(); at += 97) junk[at] = 0x30;
        page.leaveRecord(junk);
        EXPECT_EQ(SpotsOf(page.bytes()), std::vector<Spot>{}) << "round " << round;
    }
}

// ---- Generated databases: deleted rows beside the live fetch ----

constexpr std::int32_t kTable = ts::kDeletedRowsTable;

using test::Cells;
using test::FoundRow;

ts::DatabaseBuilder::Options OptionsOf(ts::CatalogLayout layout) { return test::LayoutOptions(layout, ts::kDeletedRowsPerPage); }

using ts::BuildWithDeletedRows;
using ts::DeletedPlaces;

TEST(DeletedRows, GhostReusedSlotAndOldVersionComeBackApartFromTheLiveRowsInBothScansAndLayouts) {
    for (const auto layout : {ts::CatalogLayout::Sql2000, ts::CatalogLayout::Sql2008}) {
        for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
            SCOPED_TRACE(std::string(layout == ts::CatalogLayout::Sql2000 ? "2000, " : "2008, ") +
                         (mode == ScanMode::Standard ? "standard" : "advanced"));
            ts::DatabaseBuilder db(OptionsOf(layout));
            const DeletedPlaces places = BuildWithDeletedRows(db);
            ASSERT_EQ(places.pages.size(), 2u);

            test::ScratchDir dir;
            db.mdf().writeTo(dir / "x.mdf");
            test::ScannedFile scanned(dir / "x.mdf", dir / "temp",
                                      layout == ts::CatalogLayout::Sql2000 ? SqlVersion::Sql2000 : SqlVersion::Sql2008,
                                      mode);
            ASSERT_TRUE(scanned.parsed);
            CVantorSQLParser& session = scanned.session;
            CSysTableReader tableLayout;
            ASSERT_TRUE(tableLayout.LoadColumnLayout(session.Files().ColumnLayoutPath(kTable)));

            std::vector<FoundRow> deleted;
            const DeletedRowCounts counts =
                FetchDeletedRows(session, kTable, tableLayout, [&](const DeletedRowOrigin& origin, ROWS row) {
                    deleted.push_back({origin, Cells(tableLayout, row)});
                    return true;
                });
            const std::vector<FoundRow> expected = {
                {{places.pages[0], places.ghostAt, DeletedKind::Ghost}, {"1", "row 1"}},
                {{places.pages[0], places.reusedAt, DeletedKind::Unreferenced}, {"2", "row 2"}},
                {{places.pages[1], places.oldVersionAt, DeletedKind::Unreferenced}, {"5", "row 5"}},
            };
            EXPECT_EQ(deleted, expected);
            EXPECT_EQ(counts, (DeletedRowCounts{.ghost = 1, .unreferenced = 2}));
            EXPECT_EQ(FetchDeletedRows(session, kTable, tableLayout), counts);

            // The live rows are those of the slots, as without the pass.
            struct LiveRows : IPageRowConsumer {
                const CSysTableReader* layout = nullptr;
                std::vector<std::vector<std::string>> rows;
                bool OnRow(std::uint32_t, std::size_t, ROWS& row) override {
                    rows.push_back(Cells(*layout, row));
                    return true;
                }
            } live;
            live.layout = &tableLayout;
            const TableAccount account = FetchTableRows(session, kTable, tableLayout, &live);
            const std::vector<std::vector<std::string>> liveExpected = {
                {"0", "row 0"}, {"99", "new 9"}, {"3", "row 3"}, {"4", "row 4"},
                {"5", "ROW 5"}, {"6", "row 6"}, {"7", "row 7"}};
            EXPECT_EQ(live.rows, liveExpected);
            EXPECT_EQ(account.rowsRecovered, liveExpected.size());
            EXPECT_EQ(account.recordsNotDecodable, 0u);
        }
    }
}

TEST(DeletedRows, ASaveAskedForThemWritesThemIntoATableOfTheirOwnAndOnlyThen) {
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "asked for" : "not asked for");
        test::ScratchDir dir;
        ts::DatabaseBuilder db(OptionsOf(ts::CatalogLayout::Sql2008));
        const DeletedPlaces places = BuildWithDeletedRows(db);
        ASSERT_EQ(places.pages.size(), 2u);
        test::ExportSession run(dir, db, SqlVersion::Sql2008);
        ASSERT_TRUE(run.parsed());
        const test::DeletedRowsSave saved = test::SaveWithDeletedRows(run, asked);
        const SaveReport& report = saved.report;
        const std::u16string& schema = saved.schema;
        const std::u16string& data = saved.data;
        const std::u16string text = CompletionReportText(report);
        EXPECT_EQ(test::Count(data, u"INSERT INTO [dbo].[Orders]( "), 7u) << ToUtf8(data);
        if (!asked) {
            EXPECT_EQ(schema.find(u"_deleted"), std::u16string::npos);
            EXPECT_EQ(data.find(u"_deleted"), std::u16string::npos);
            EXPECT_EQ(text.find(u"_deleted"), std::u16string::npos);
            continue;
        }
        const std::size_t table = schema.find(u"CREATE TABLE [dbo].[Orders_deleted]");
        ASSERT_NE(table, std::u16string::npos) << ToUtf8(schema);
        const std::u16string definition = schema.substr(table, schema.find(u"GO", table) - table);
        const std::size_t page = definition.find(u"[OriginPage] [int] ,");
        const std::size_t offset = definition.find(u"[OriginOffset] [int] ,");
        const std::size_t kind = definition.find(u"[OriginKind] [varchar](16) ,");
        const std::size_t id = definition.find(u"[Id] [int] ,");
        EXPECT_TRUE(page < offset && offset < kind && kind < id && id != std::u16string::npos) << ToUtf8(definition);
        EXPECT_EQ(definition.find(u"IDENTITY"), std::u16string::npos);
        EXPECT_EQ(test::Count(data, u"INSERT INTO [dbo].[Orders_deleted]( "), 3u) << ToUtf8(data);
        const auto values = [](std::uint32_t pageNumber, std::uint16_t at, std::string_view kindName, int rowId) {
            return FromUtf8("SELECT " + std::to_string(pageNumber) + ", " + std::to_string(at) + ", '" +
                            std::string(kindName) + "', " + std::to_string(rowId) + ", 'row " + std::to_string(rowId) +
                            "'\r\n");
        };
        EXPECT_EQ(test::Count(data, values(places.pages[0], places.ghostAt, "ghost", 1)), 1u) << ToUtf8(data);
        EXPECT_EQ(test::Count(data, values(places.pages[0], places.reusedAt, "unreferenced", 2)), 1u);
        EXPECT_EQ(test::Count(data, values(places.pages[1], places.oldVersionAt, "unreferenced", 5)), 1u);
        ASSERT_EQ(report.objects.size(), 1u);
        EXPECT_EQ(report.objects[0].rows, 7u);
        EXPECT_EQ(report.objects[0].deletedRows, std::optional<std::uint64_t>(3));
        EXPECT_NE(text.find(u"  dbo.Orders_deleted: 3 deleted rows\r\n"), std::u16string::npos) << ToUtf8(text);
    }
}

TEST(DeletedRows, ACompressedTableIsNotSearchedAndSaysSo) {
    test::ScratchDir dir;
    ts::DatabaseBuilder db;
    ts::TableDef table(kTable, "Packed", {ts::ColumnDef("Id", ts::sqltype::kInt).notNull(),
                                          ts::ColumnDef("Name", ts::sqltype::kVarChar, 20)});
    table.compression = 1;  // ROW
    db.addTable(table);
    db.addRow(kTable, {ts::val::int32(1), ts::val::varchar("one")});
    db.build();
    test::ExportSession run(dir, db, SqlVersion::Sql2008);
    ASSERT_TRUE(run.parsed());
    CSysTableReader layout;
    ASSERT_TRUE(layout.LoadColumnLayout(run.session().Files().ColumnLayoutPath(kTable)));
    const DeletedRowCounts counts = FetchDeletedRows(run.session(), kTable, layout);
    EXPECT_FALSE(counts.searched);
    EXPECT_EQ(counts.Total(), 0u);
    EXPECT_EQ(CountDeletedRowsOfUserTables(run.session()).at(kTable), counts);
    std::size_t logged = 0;
    for (const std::string& line : run.LogLines()) {
        if (line.find("dbo.Packed") != std::string::npos && line.find(ToUtf8(kCompressedNotSearched)) != std::string::npos)
            ++logged;
    }
    EXPECT_EQ(logged, 2u);
}

TEST(DeletedRows, ListNote) {
    EXPECT_EQ(DeletedRowsNote({}), u"");
    EXPECT_EQ(DeletedRowsNote({.ghost = 2, .unreferenced = 1}), u", 3 deleted (2 ghost, 1 unreferenced)");
    EXPECT_EQ(DeletedRowsNote({.unreferenced = 4}), u", 4 deleted (4 unreferenced)");
    EXPECT_EQ(DeletedRowsNote({.ghost = 1, .deallocatedPage = 2, .unknownObject = 3}),
              u", 6 deleted (1 ghost, 2 deallocated page, 3 unknown object)");
    EXPECT_EQ(DeletedRowsNote({.searched = false}), u", deleted rows not searched (compressed)");
}

}  // namespace
}  // namespace pendrel

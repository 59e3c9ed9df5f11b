// Pages the allocation map gave up, and pages of objects the catalog no longer names:
// their records come back as deleted rows with their origin, never as live rows. The
// PFS pages come from tests/support/pfs_page.h.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/deleted_rows.h"
#include "engine/dropped_objects.h"
#include "engine/page_allocation.h"
#include "engine/table_fetch.h"
#include "export/deleted_rows_export.h"
#include "export/record_cells.h"
#include "export/save_run_report.h"
#include "deleted_rows_cells.h"
#include "export_harness.h"
#include "layout_options.h"
#include "tests/support/dropped_object_fixture.h"
#include "tests/support/field_values.h"
#include "tests/support/page_builder.h"
#include "tests/support/pfs_page.h"
#include "tests/support/record_builder.h"

namespace pendrel {
namespace {

namespace ts = testsupport;

constexpr std::int32_t kTable = 101;

ts::Bytes Row(std::int32_t id, std::string_view name) { return test::IdNameRecord(id, name); }

using test::Cells;
using test::FoundRow;

struct LiveRows : IPageRowConsumer {
    explicit LiveRows(const CSysTableReader& tableLayout) : layout(tableLayout) {}
    const CSysTableReader& layout;
    std::vector<std::vector<std::string>> rows;
    bool OnRow(std::uint32_t, std::size_t, ROWS& row) override {
        rows.push_back(Cells(layout, row));
        return true;
    }
};

SqlVersion VersionOf(ts::CatalogLayout layout) {
    return layout == ts::CatalogLayout::Sql2000 ? SqlVersion::Sql2000 : SqlVersion::Sql2008;
}

std::string Trace(ts::CatalogLayout layout, ScanMode mode) {
    return std::string(layout == ts::CatalogLayout::Sql2000 ? "2000, " : "2008, ") +
           (mode == ScanMode::Standard ? "standard" : "advanced");
}

TEST(PageAllocation, OnlyAnIntactPfsPageDecides) {
    struct Case {
        const char* name;
        void (*damage)(PageBuffer& page);
        bool decides;
    };
    const Case cases[] = {
        {"intact", [](PageBuffer&) {}, true},
        {"another page type", [](PageBuffer& page) { page[page_header::kType] = 1; }, false},
        {"another page number", [](PageBuffer& page) { page[page_header::kPageId] = 7; }, false},
        {"record of another length", [](PageBuffer& page) { page[kPageHeaderSize + 2] = 0x10; }, false},
        {"the PFS page itself not allocated", [](PageBuffer& page) { page[kPageHeaderSize + 4 + 1] = 0; }, false},
        {"zeroed", [](PageBuffer& page) { page.fill(0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageBuffer pfs = ts::pfsPage(40, {20, 21}).bytes();
        c.damage(pfs);
        const PageAllocation allocation = PageAllocation::Read(
            [&](std::uint32_t page, PageBuffer& buffer) {
                if (page != 1) return false;
                buffer = pfs;
                return true;
            },
            40);
        EXPECT_EQ(allocation.IntactIntervals(), c.decides ? 1u : 0u);
        EXPECT_EQ(allocation.Deallocated(20), c.decides);
        EXPECT_EQ(allocation.Deallocated(21), c.decides);
        EXPECT_FALSE(allocation.Deallocated(19));
        EXPECT_FALSE(allocation.Deallocated(9000));  // past the map: never given up
    }
}

// ---- A table whose second page was given up ----

struct GivenUpPage {
    std::vector<std::uint32_t> pages;  // the table's two data pages
    std::vector<std::uint16_t> slots;  // offsets of the second page's records, in slot order
};

// Orders with rows 0..7 on two pages of four. On the second page the record of row 4
// is replaced by a byte copy of live row 0 (a copy left when the page was given up
// after its rows moved), and row 7 is a ghost.
GivenUpPage BuildWithGivenUpPage(ts::DatabaseBuilder& db) {
    db.addTable(ts::TableDef(kTable, "Orders", {ts::ColumnDef("Id", ts::sqltype::kInt).notNull(),
                                                ts::ColumnDef("Name", ts::sqltype::kVarChar, 20)}));
    for (std::int32_t i = 0; i < 8; ++i) db.addRow(kTable, {ts::val::int32(i), ts::val::varchar("row " + std::to_string(i))});
    db.build();
    GivenUpPage given;
    given.pages = db.placement(kTable).dataPages;
    if (given.pages.size() != 2) return given;
    const PageView first = db.mdf().page(given.pages[0]);
    const std::uint16_t liveRow0 = slotOffset(first, 0);
    ts::PageBuilder second(db.mdf().page(given.pages[1]));
    for (std::uint16_t slot = 0; slot < 4; ++slot) given.slots.push_back(slotOffset(second.bytes(), slot));
    const ts::Bytes copy(first.begin() + liveRow0, first.begin() + liveRow0 + RecordLength(first, liveRow0));
    second.bytesAt(given.slots[0], copy);
    second.ghostRecord(3);
    db.mdf().setPage(given.pages[1], second);
    return given;
}

TEST(DeallocatedPages, RecordsOfAGivenUpPageAreDeletedRowsAndNoLongerLiveInBothScansAndLayouts) {
    for (const auto layout : {ts::CatalogLayout::Sql2000, ts::CatalogLayout::Sql2008}) {
        for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
            for (const bool mapIntact : {true, false}) {
                SCOPED_TRACE(Trace(layout, mode) + (mapIntact ? ", map intact" : ", map damaged"));
                ts::DatabaseBuilder db(test::LayoutOptions(layout, 4));
                const GivenUpPage given = BuildWithGivenUpPage(db);
                ASSERT_EQ(given.pages.size(), 2u);
                ts::PageBuilder pfs = ts::pfsPage(db.mdf().pageCount(), {given.pages[1]});
                if (!mapIntact) pfs.type(1);
                db.mdf().setPage(1, pfs);

                test::ScratchDir dir;
                db.mdf().writeTo(dir / "x.mdf");
                test::ScannedFile scanned(dir / "x.mdf", dir / "temp", VersionOf(layout), mode);
                ASSERT_TRUE(scanned.parsed);
                CVantorSQLParser& session = scanned.session;
                EXPECT_EQ(session.PageDeallocated(given.pages[1]), mapIntact);
                CSysTableReader tableLayout;
                ASSERT_TRUE(tableLayout.LoadColumnLayout(session.Files().ColumnLayoutPath(kTable)));

                LiveRows live(tableLayout);
                const TableAccount account = FetchTableRows(session, kTable, tableLayout, &live);
                std::vector<std::vector<std::string>> liveExpected = {
                    {"0", "row 0"}, {"1", "row 1"}, {"2", "row 2"}, {"3", "row 3"}};
                std::vector<FoundRow> deletedExpected = {
                    {{given.pages[1], given.slots[1], DeletedKind::DeallocatedPage}, {"5", "row 5"}},
                    {{given.pages[1], given.slots[2], DeletedKind::DeallocatedPage}, {"6", "row 6"}},
                    {{given.pages[1], given.slots[3], DeletedKind::DeallocatedPage}, {"7", "row 7"}},
                };
                if (!mapIntact) {
                    // Without a map to tell, the page is the table's: its rows are live, the copy too.
                    liveExpected.insert(liveExpected.end(), {{"0", "row 0"}, {"5", "row 5"}, {"6", "row 6"}});
                    deletedExpected = {{{given.pages[1], given.slots[3], DeletedKind::Ghost}, {"7", "row 7"}}};
                }
                EXPECT_EQ(live.rows, liveExpected);
                EXPECT_EQ(account.rowsRecovered, liveExpected.size());
                EXPECT_EQ(account.pagesUnreadable, 0u);

                std::vector<FoundRow> deleted;
                const DeletedRowCounts counts =
                    FetchDeletedRows(session, kTable, tableLayout, [&](const DeletedRowOrigin& origin, ROWS row) {
                        deleted.push_back({origin, Cells(tableLayout, row)});
                        return true;
                    });
                EXPECT_EQ(deleted, deletedExpected);
                EXPECT_EQ(counts.Total(), deletedExpected.size());
                EXPECT_EQ(counts.deallocatedPage, mapIntact ? 3u : 0u);
                // A given-up page makes no dropped object of its own table.
                EXPECT_TRUE(FindDroppedObjects(session).empty());
            }
        }
    }
}

// ---- Pages of a table the catalog no longer names ----

constexpr std::uint32_t kDroppedObject2000 = 555;
constexpr std::uint32_t kDroppedKey2008 = 0x00ABCDEF;

struct DroppedPage {
    std::uint32_t page = 0;
    std::uint16_t one = 0, two = 0, ghost = 0, left = 0;  // record offsets
};

// Orders with two rows, and one more data page whose header carries ids no catalog row
// names (a dropped table's): two live records, a ghost and a record left in free space.
DroppedPage BuildWithDroppedTablePage(ts::DatabaseBuilder& db, ts::CatalogLayout layout) {
    db.addTable(ts::TableDef(kTable, "Orders", {ts::ColumnDef("Id", ts::sqltype::kInt).notNull(),
                                                ts::ColumnDef("Name", ts::sqltype::kVarChar, 20)}));
    db.addRow(kTable, {ts::val::int32(1), ts::val::varchar("kept")});
    db.addRow(kTable, {ts::val::int32(2), ts::val::varchar("kept too")});
    db.build();
    DroppedPage dropped;
    dropped.page = db.mdf().allocatePage();
    ts::PageBuilder page;
    page.pageId(dropped.page);
    if (layout == ts::CatalogLayout::Sql2000) {
        page.objectId(kDroppedObject2000);
    } else {
        page.objectId(kDroppedKey2008).indexId(ts::DatabaseBuilder::kUserIndexId);
    }
    dropped.one = slotOffset(page.bytes(), page.addRecord(Row(31, "gone one")));
    dropped.two = slotOffset(page.bytes(), page.addRecord(Row(32, "gone two")));
    dropped.ghost = slotOffset(page.bytes(), page.addRecord(Row(33, "gone three")));
    page.ghostRecord(2);
    dropped.left = page.leaveRecord(Row(34, "old four"));
    db.mdf().setPage(dropped.page, page);
    return dropped;
}

std::string Hex(const ts::Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (const std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

std::vector<std::string> RawCells(std::int32_t id, std::string_view name) {
    ts::Bytes fixed;
    ts::appendLE<std::int32_t>(fixed, id);
    return {Hex(fixed), Hex(ts::rawBytes(name))};
}

TEST(DroppedObjects, PagesNoCatalogRowNamesComeBackAsRawRecordsInBothScansAndLayouts) {
    for (const auto layout : {ts::CatalogLayout::Sql2000, ts::CatalogLayout::Sql2008}) {
        for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
            for (const bool givenUp : {false, true}) {
                SCOPED_TRACE(Trace(layout, mode) + (givenUp ? ", page given up" : ", page still allocated"));
                ts::DatabaseBuilder db(test::LayoutOptions(layout, 4));
                const DroppedPage dropped = BuildWithDroppedTablePage(db, layout);
                std::set<std::uint32_t> free;
                if (givenUp) free.insert(dropped.page);
                db.mdf().setPage(1, ts::pfsPage(db.mdf().pageCount(), free));

                test::ScratchDir dir;
                db.mdf().writeTo(dir / "x.mdf");
                test::ScannedFile scanned(dir / "x.mdf", dir / "temp", VersionOf(layout), mode);
                ASSERT_TRUE(scanned.parsed);
                CVantorSQLParser& session = scanned.session;

                // The tree is that of the catalog: no table of the dropped one's.
                ASSERT_EQ(session.Results().objects.size(),
                          std::count_if(session.Results().objects.begin(), session.Results().objects.end(),
                                        [](const CatalogObject& o) { return o.name.find(u"Unknown_") == std::u16string::npos; }));
                const std::vector<DroppedObject> objects = FindDroppedObjects(session);
                ASSERT_EQ(objects.size(), 1u);
                const DroppedObject& object = objects.front();
                const std::uint32_t key = layout == ts::CatalogLayout::Sql2000 ? kDroppedObject2000 : kDroppedKey2008;
                EXPECT_EQ(ToUtf8(object.name), "Dropped_" + std::to_string(key));
                EXPECT_EQ(object.headerObjectId, key);
                EXPECT_EQ(object.allocationUnit, layout == ts::CatalogLayout::Sql2000
                                                     ? 0
                                                     : allocationUnitId(ts::DatabaseBuilder::kUserIndexId, key));
                EXPECT_EQ(object.catalogObjectId, 0u);
                EXPECT_EQ(object.pages, std::vector<std::uint32_t>{dropped.page});
                EXPECT_EQ(object.deallocatedPages, givenUp ? 1u : 0u);

                CSysTableReader raw;
                LoadDroppedObjectLayout(session, object, raw);
                ASSERT_EQ(raw.Columns().size(), 2u);
                EXPECT_EQ(ToUtf8(raw.Columns()[0].name), "FixedData");
                EXPECT_EQ(ToUtf8(raw.Columns()[1].name), "Variable1");
                std::vector<FoundRow> rows;
                const DeletedRowCounts counts =
                    FetchDroppedObjectRows(session, object, raw, [&](const DeletedRowOrigin& origin, ROWS row) {
                        rows.push_back({origin, Cells(raw, row)});
                        return true;
                    });
                const auto kind = [&](DeletedKind otherwise) { return givenUp ? DeletedKind::DeallocatedPage : otherwise; };
                const std::vector<FoundRow> expected = {
                    {{dropped.page, dropped.one, kind(DeletedKind::UnknownObject)}, RawCells(31, "gone one")},
                    {{dropped.page, dropped.two, kind(DeletedKind::UnknownObject)}, RawCells(32, "gone two")},
                    {{dropped.page, dropped.ghost, kind(DeletedKind::Ghost)}, RawCells(33, "gone three")},
                    {{dropped.page, dropped.left, kind(DeletedKind::Unreferenced)}, RawCells(34, "old four")},
                };
                EXPECT_EQ(rows, expected);
                EXPECT_EQ(counts.Total(), 4u);

                // The live table keeps its own rows only.
                CSysTableReader tableLayout;
                ASSERT_TRUE(tableLayout.LoadColumnLayout(session.Files().ColumnLayoutPath(kTable)));
                LiveRows live(tableLayout);
                FetchTableRows(session, kTable, tableLayout, &live);
                EXPECT_EQ(live.rows, (std::vector<std::vector<std::string>>{{"1", "kept"}, {"2", "kept too"}}));
            }
        }
    }
}

TEST(DroppedObjects, ATableWhoseObjectRowIsGoneIsReadWithTheColumnRowsThatStayed) {
    constexpr std::int32_t kGone = 102;
    for (const auto layout : {ts::CatalogLayout::Sql2000, ts::CatalogLayout::Sql2008}) {
        for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
            SCOPED_TRACE(Trace(layout, mode));
            ts::DatabaseBuilder db(test::LayoutOptions(layout, 4));
            db.addTable(ts::TableDef(kTable, "Orders", {ts::ColumnDef("Id", ts::sqltype::kInt).notNull()}));
            db.addRow(kTable, {ts::val::int32(7)});
            db.addTable(ts::TableDef(kGone, "Gone", {ts::ColumnDef("Id", ts::sqltype::kInt).notNull(),
                                                     ts::ColumnDef("Name", ts::sqltype::kVarChar, 20)}));
            db.addRow(kGone, {ts::val::int32(1), ts::val::varchar("gone one")});
            db.addRow(kGone, {ts::val::int32(2), ts::val::varchar("gone two")});
            db.build();
            const std::vector<std::uint32_t> pages = db.placement(kGone).dataPages;
            ASSERT_EQ(pages.size(), 1u);
            ASSERT_TRUE(ts::ghostObjectRow(db, layout, kGone));

            test::ScratchDir dir;
            db.mdf().writeTo(dir / "x.mdf");
            test::ScannedFile scanned(dir / "x.mdf", dir / "temp", VersionOf(layout), mode);
            ASSERT_TRUE(scanned.parsed);
            CVantorSQLParser& session = scanned.session;
            ASSERT_FALSE(session.LookupObjectId(u"dbo.Gone"));
            const std::vector<DroppedObject> objects = FindDroppedObjects(session);
            ASSERT_EQ(objects.size(), 1u);
            // The object row's ghost still names it.
            EXPECT_EQ(ToUtf8(objects[0].name), "Dropped_Gone_102");
            EXPECT_EQ(objects[0].catalogObjectId, static_cast<std::uint32_t>(kGone));
            EXPECT_FALSE(objects[0].layoutFromDeletedCatalogRows);
            EXPECT_EQ(objects[0].pages, pages);
            CSysTableReader layoutOfGone;
            LoadDroppedObjectLayout(session, objects[0], layoutOfGone);
            std::vector<FoundRow> rows;
            FetchDroppedObjectRows(session, objects[0], layoutOfGone, [&](const DeletedRowOrigin& origin, ROWS row) {
                rows.push_back({origin, Cells(layoutOfGone, row)});
                return true;
            });
            const PageView page = db.mdf().page(pages[0]);
            const std::vector<FoundRow> expected = {
                {{pages[0], slotOffset(page, 0), DeletedKind::UnknownObject}, {"1", "gone one"}},
                {{pages[0], slotOffset(page, 1), DeletedKind::UnknownObject}, {"2", "gone two"}},
            };
            EXPECT_EQ(rows, expected);
        }
    }
}

// DROP TABLE as the server does it: every catalog row of the table (object, columns,
// rowsets, allocation units, rowset columns) becomes a ghost, or stays as a record in
// the free space of its compacted page, or both (a ghost and an earlier copy, which
// must not give a column twice), and the table's data page stays. Those rows give the
// table its name and typed columns; the live catalog is as it was.
TEST(DroppedObjects, ATableWhoseCatalogRowsWereDeletedComesBackUnderItsNameWithTypedValues) {
    constexpr std::int32_t kGone = 102;
    for (const auto layout : {ts::CatalogLayout::Sql2000, ts::CatalogLayout::Sql2008}) {
        for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
          for (const auto left : {ts::DroppedRowsLeft::AsGhosts, ts::DroppedRowsLeft::InFreeSpace,
                                  ts::DroppedRowsLeft::AsGhostsWithEarlierCopies}) {
            SCOPED_TRACE(Trace(layout, mode) + ", left " + std::to_string(static_cast<int>(left)));
            std::vector<std::u16string> liveNames[2];
            std::vector<std::vector<std::string>> liveRows[2];
            for (const bool dropped : {false, true}) {
                ts::DatabaseBuilder db(test::LayoutOptions(layout, 4));
                db.addTable(ts::TableDef(kTable, "Orders", {ts::ColumnDef("Id", ts::sqltype::kInt).notNull()}));
                db.addRow(kTable, {ts::val::int32(7)});
                db.addTable(ts::TableDef(kGone, "Gone", {ts::ColumnDef("Id", ts::sqltype::kInt).notNull(),
                                                         ts::ColumnDef("Price", ts::sqltype::kMoney),
                                                         ts::ColumnDef("Name", ts::sqltype::kNVarChar, 40)}));
                db.addRow(kGone, {ts::val::int32(1), ts::val::money(125000), ts::val::nvarchar("Quản Lý")});
                db.addRow(kGone, {ts::val::int32(2), ts::val::null(), ts::val::nvarchar("two")});
                db.build();
                const std::vector<std::uint32_t> pages = db.placement(kGone).dataPages;
                ASSERT_EQ(pages.size(), 1u);
                if (dropped) {
                    // 2008: the object, three columns, one rowset, its allocation unit, three rowset columns.
                    EXPECT_EQ(ts::deleteCatalogRows(db, layout, kGone, left),
                              layout == ts::CatalogLayout::Sql2000 ? 4u : 1u + 3u + 1u + 1u + 3u);
                }

                test::ScratchDir dir;
                db.mdf().writeTo(dir / "x.mdf");
                test::ScannedFile scanned(dir / "x.mdf", dir / "temp", VersionOf(layout), mode);
                ASSERT_TRUE(scanned.parsed);
                CVantorSQLParser& session = scanned.session;
                CSysTableReader ordersLayout;
                ASSERT_TRUE(ordersLayout.LoadColumnLayout(session.Files().ColumnLayoutPath(kTable)));
                LiveRows live(ordersLayout);
                FetchTableRows(session, kTable, ordersLayout, &live);
                liveRows[dropped] = live.rows;
                for (const CatalogObject& object : session.Results().objects) liveNames[dropped].push_back(object.name);
                if (!dropped) continue;

                ASSERT_FALSE(session.LookupObjectId(u"dbo.Gone"));
                const std::vector<DroppedObject> objects = FindDroppedObjects(session);
                ASSERT_EQ(objects.size(), 1u);
                EXPECT_EQ(ToUtf8(objects[0].name), "Dropped_Gone_102");
                EXPECT_EQ(objects[0].catalogObjectId, static_cast<std::uint32_t>(kGone));
                EXPECT_TRUE(objects[0].layoutFromDeletedCatalogRows);
                ASSERT_TRUE(FindDroppedObject(session, u"Dropped_Gone_102"));
                CSysTableReader layoutOfGone;
                LoadDroppedObjectLayout(session, objects[0], layoutOfGone);
                std::vector<std::string> columns;
                for (const ColumnDef& column : layoutOfGone.Columns()) columns.push_back(ToUtf8(column.name));
                EXPECT_EQ(columns, (std::vector<std::string>{"Id", "Price", "Name"}));
                std::vector<FoundRow> rows;
                const auto keep = [&](const DeletedRowOrigin& origin, ROWS row) {
                    rows.push_back({origin, Cells(layoutOfGone, row)});
                    return true;
                };
                FetchDroppedObjectRows(session, objects[0], layoutOfGone, keep);
                const PageView page = db.mdf().page(pages[0]);
                const std::vector<FoundRow> expected = {
                    {{pages[0], slotOffset(page, 0), DeletedKind::UnknownObject}, {"1", "12.5000", "Quản Lý"}},
                    {{pages[0], slotOffset(page, 1), DeletedKind::UnknownObject}, {"2", "NULL", "two"}},
                };
                EXPECT_EQ(rows, expected);
            }
            // The live catalog and the live rows are those of the same file without the drop.
            std::erase(liveNames[0], u"Gone");
            EXPECT_EQ(liveNames[1], liveNames[0]);
            EXPECT_EQ(liveRows[1], liveRows[0]);
            EXPECT_EQ(liveRows[1], (std::vector<std::vector<std::string>>{{"7"}}));
          }
        }
    }
}

TEST(DroppedObjects, ASaveWithDeletedRowsWritesThemIntoATableOfTheirOwn) {
    test::ScratchDir dir;
    ts::DatabaseBuilder db(test::LayoutOptions(ts::CatalogLayout::Sql2008, 4));
    const DroppedPage dropped = BuildWithDroppedTablePage(db, ts::CatalogLayout::Sql2008);
    db.mdf().setPage(1, ts::pfsPage(db.mdf().pageCount(), {dropped.page}));
    test::ExportSession run(dir, db, SqlVersion::Sql2008);
    ASSERT_TRUE(run.parsed());
    const test::DeletedRowsSave saved = test::SaveWithDeletedRows(run, true);
    const std::string table = "[dbo].[Dropped_" + std::to_string(kDroppedKey2008) + "_deleted]";
    const std::size_t definition = saved.schema.find(FromUtf8("CREATE TABLE " + table));
    ASSERT_NE(definition, std::u16string::npos) << ToUtf8(saved.schema);
    const std::u16string columns = saved.schema.substr(definition, saved.schema.find(u"GO", definition) - definition);
    EXPECT_NE(columns.find(u"[OriginKind] [varchar](16) ,"), std::u16string::npos) << ToUtf8(columns);
    EXPECT_NE(columns.find(u"[FixedData] [binary](4) ,"), std::u16string::npos) << ToUtf8(columns);
    EXPECT_NE(columns.find(u"[Variable1] [varbinary](max)"), std::u16string::npos) << ToUtf8(columns);
    EXPECT_EQ(test::Count(saved.data, FromUtf8("INSERT INTO " + table + "( ")), 4u) << ToUtf8(saved.data);
    EXPECT_EQ(test::Count(saved.data, FromUtf8("SELECT " + std::to_string(dropped.page) + ", " + std::to_string(dropped.ghost) +
                                         ", 'deallocated page', 0x21000000, 0x676F6E65207468726565\r\n")),
              1u)
        << ToUtf8(saved.data);
    EXPECT_EQ(test::Count(saved.data, u"INSERT INTO [dbo].[Orders]( "), 2u);
    ASSERT_EQ(saved.report.droppedObjects.size(), 1u);
    EXPECT_EQ(saved.report.droppedObjects[0].rows, 4u);
    const std::u16string text = CompletionReportText(saved.report);
    EXPECT_NE(text.find(FromUtf8("  dbo.Dropped_" + std::to_string(kDroppedKey2008) + "_deleted: 4 deleted rows\r\n")),
              std::u16string::npos)
        << ToUtf8(text);
}

}  // namespace
}  // namespace pendrel

// Large values of deleted rows: read when the text pages still hold them whole and as
// their own, NULL (counted and logged per column) when the pages went to other values.
#include "engine/deleted_large_values.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/deleted_rows.h"
#include "engine/record.h"
#include "export/save_run_report.h"
#include "deleted_rows_cells.h"
#include "export_harness.h"
#include "large_value_parts.h"
#include "layout_options.h"
#include "tables/large_value_reader.h"
#include "tables/large_value_root.h"
#include "tables/large_value_tree.h"
#include "tests/support/field_values.h"
#include "tests/support/page_builder.h"

namespace pendrel {
namespace {

namespace ts = testsupport;

constexpr std::int32_t kTable = 101;
constexpr std::size_t kBodyBytes = 9000;  // two data records of a text page each

std::string NoteOf(int row) { return std::string(300, static_cast<char>('a' + row)); }
std::string BodyOf(int row) { return std::string(kBodyBytes, static_cast<char>('k' + row)); }

// The record now belongs to another value: it carries that value's id.
void GiveToAnotherValue(ts::MdfBuilder& mdf, LargeValueLocation where) {
    const std::span<std::uint8_t, kPageSize> page = mdf.page(where.page);
    ts::putLE<std::uint64_t>(page, slotOffset(page, where.slot) + 4, 0x7777'0000ull);
}

// Notes(Id int, Note text, Body varchar(max) or, in the 2000 layout, text) with rows 0..3
// on one page, every Note and Body kept on text pages. Rows 1..3 are deleted as ghosts:
// the text pages of row 1 are untouched; row 2's roots (text pointer's root, in-row
// root's first part) went to other values; of row 3 only Body's second part did.
// Returns the data page.
std::uint32_t BuildWithDeletedLargeValues(ts::DatabaseBuilder& db, ts::CatalogLayout layout) {
    const auto bodyType = layout == ts::CatalogLayout::Sql2000 ? ts::sqltype::kText : ts::sqltype::kVarChar;
    db.addTable(ts::TableDef(kTable, "Notes",
                             {ts::ColumnDef("Id", ts::sqltype::kInt).notNull(), ts::ColumnDef("Note", ts::sqltype::kText),
                              ts::ColumnDef("Body", bodyType, layout == ts::CatalogLayout::Sql2000 ? 0 : -1)}));
    for (int row = 0; row < 4; ++row) {
        db.addRow(kTable, {ts::val::int32(row), ts::val::text(NoteOf(row)), ts::FieldValue(ts::LargeValue{ts::rawBytes(BodyOf(row))})});
    }
    db.build();
    const std::vector<std::uint32_t>& pages = db.placement(kTable).dataPages;
    if (pages.size() != 1) return 0;
    ts::PageBuilder data(db.mdf().page(pages[0]));
    const auto inRecord = [&](std::uint16_t slot, std::size_t column) { return test::InRecordValue(data.bytes(), slot, column); };
    const ts::Bytes note2 = inRecord(2, 1), body2 = inRecord(2, 2), body3 = inRecord(3, 2);
    GiveToAnotherValue(db.mdf(), PointerLocation(note2));
    const std::vector<LargeValueLocation> body2Parts = test::PartsOf(db.mdf(), body2);
    const std::vector<LargeValueLocation> body3Parts = test::PartsOf(db.mdf(), body3);
    if (body2Parts.size() != 2 || body3Parts.size() != 2) return 0;
    // A text pointer's root, an in-row root's first part.
    GiveToAnotherValue(db.mdf(), body2.size() == kLargeValuePointerSize ? PointerLocation(body2) : body2Parts[0]);
    GiveToAnotherValue(db.mdf(), body3Parts[1]);
    for (std::uint16_t slot = 1; slot <= 3; ++slot) data.ghostRecord(slot);
    db.mdf().setPage(pages[0], data);
    return pages[0];
}

TEST(DeletedLargeValues, IntactValuesAreReadAndReusedOnesAreNullCountedAndLoggedInBothScansAndLayouts) {
    for (const auto layout : {ts::CatalogLayout::Sql2000, ts::CatalogLayout::Sql2008}) {
        for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
            SCOPED_TRACE(std::string(layout == ts::CatalogLayout::Sql2000 ? "2000, " : "2008, ") +
                         (mode == ScanMode::Standard ? "standard" : "advanced"));
            test::ScratchDir dir;
            ts::DatabaseBuilder db(test::LayoutOptions(layout, 8));
            ASSERT_NE(BuildWithDeletedLargeValues(db, layout), 0u);
            test::ExportSession run(dir, db, layout == ts::CatalogLayout::Sql2000 ? SqlVersion::Sql2000 : SqlVersion::Sql2008,
                                    mode);
            ASSERT_TRUE(run.parsed());
            CSysTableReader tableLayout;
            ASSERT_TRUE(tableLayout.LoadColumnLayout(run.session().Files().ColumnLayoutPath(kTable)));

            std::vector<std::vector<std::string>> rows;
            const DeletedRowCounts counts =
                FetchDeletedRows(run.session(), kTable, tableLayout, [&](const DeletedRowOrigin&, ROWS row) {
                    rows.push_back(test::Cells(tableLayout, row));
                    return true;
                });
            const std::vector<std::vector<std::string>> expected = {
                {"1", NoteOf(1), BodyOf(1)}, {"2", "NULL", "NULL"}, {"3", NoteOf(3), "NULL"}};
            EXPECT_EQ(rows, expected);
            const std::map<std::u16string, std::uint64_t> lost = {{u"Body", 2}, {u"Note", 1}};
            EXPECT_EQ(counts.nullLargeValues, lost);
            EXPECT_EQ(counts.ghost, 3u);
            // Counting alone reads no large value.
            EXPECT_TRUE(FetchDeletedRows(run.session(), kTable, tableLayout).nullLargeValues.empty());

            std::size_t logged = 0;
            for (const std::string& line : run.LogLines()) {
                if (line.find("dbo.Notes") == std::string::npos) continue;
                if (line.find(ToUtf8(LostLargeValuesLine(u"Body", 2))) != std::string::npos) ++logged;
                if (line.find(ToUtf8(LostLargeValuesLine(u"Note", 1))) != std::string::npos) ++logged;
            }
            EXPECT_EQ(logged, 2u);

            // Saved: the intact values whole, the others NULL, and the report says why.
            const test::DeletedRowsSave saved = test::SaveWithDeletedRows(run, true);
            EXPECT_EQ(test::Count(saved.data, FromUtf8(BodyOf(0))), 1u) << "the live row";
            EXPECT_EQ(test::Count(saved.data, FromUtf8(BodyOf(1))), 1u);
            EXPECT_EQ(test::Count(saved.data, FromUtf8(NoteOf(3))), 1u);
            EXPECT_EQ(test::Count(saved.data, u"'ghost', 2, NULL, NULL\r\n"), 1u) << ToUtf8(saved.data);
            const std::u16string report = CompletionReportText(saved.report);
            EXPECT_NE(report.find(LostLargeValuesLine(u"Body", 2)), std::u16string::npos) << ToUtf8(report);
            EXPECT_EQ(saved.data.find(u"<invalid"), std::u16string::npos);
        }
    }
}

TEST(DeletedLargeValues, TextPagesOfTheTableAreItsOwnAndNoOthers) {
    CSysTableReader layout;
    layout.SetAllocationUnits({{allocationUnitId(256, 72), 2}, {allocationUnitId(256, 71), 1}});
    const auto header = [](std::uint32_t objectId, std::uint16_t indexId) {
        PageHeader page;
        page.objectId = objectId;
        page.indexId = indexId;
        return page;
    };
    const LargeValueOwner later(false, 101, layout);
    EXPECT_TRUE(later.Owns(header(72, 256)));
    EXPECT_FALSE(later.Owns(header(73, 256)));
    EXPECT_FALSE(later.Owns(header(72, 255)));
    const LargeValueOwner of2000(true, 101, layout);
    EXPECT_TRUE(of2000.Owns(header(101, 255)));
    EXPECT_FALSE(of2000.Owns(header(102, 255)));
    // Without any allocation unit known, the value ids alone decide.
    EXPECT_TRUE(LargeValueOwner(false, 101, CSysTableReader()).Owns(header(9, 256)));
}

}  // namespace
}  // namespace pendrel

// Large values of live rows read in part: a root or a part that cannot be read, or parts
// that fall short of the length the root declares, never pass for the stored value. The
// value is NULL, counted against its column, logged, and the table is incomplete.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/record.h"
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

std::string NoteOf(int row) { return std::string(300, static_cast<char>('a' + row)); }
// Two data records of a text page each.
std::string BodyOf(int row) { return std::string(9000, static_cast<char>('k' + row)); }

// The slot no longer leads to a record: its entry points into the page header.
void ClearSlot(ts::MdfBuilder& mdf, LargeValueLocation where) {
    ts::putLE<std::uint16_t>(mdf.page(where.page), kPageSize - 2 * (where.slot + 1u), 0);
}

// The data record loses the last `cut` bytes of its part.
void ShortenPart(ts::MdfBuilder& mdf, LargeValueLocation where, std::uint16_t cut) {
    const std::span<std::uint8_t, kPageSize> page = mdf.page(where.page);
    const std::size_t r = slotOffset(page, where.slot);
    ts::putLE<std::uint16_t>(page, r + 2, static_cast<std::uint16_t>(loadLE<std::uint16_t>(page.data() + r + 2) - cut));
}

// Notes(Id int, Note text, Body varchar(max) or, in the 2000 layout, text), rows 0..3, every
// Note and Body on text pages. Row 1's Note root is gone; row 2's Body lost its second
// part; row 3's Body second part is 100 bytes short. Row 0 is whole. False when the
// builder placed the values otherwise than the damage expects.
bool BuildWithDamagedLargeValues(ts::DatabaseBuilder& db, ts::CatalogLayout layout) {
    const bool of2000 = layout == ts::CatalogLayout::Sql2000;
    db.addTable(ts::TableDef(kTable, "Notes",
                             {ts::ColumnDef("Id", ts::sqltype::kInt).notNull(), ts::ColumnDef("Note", ts::sqltype::kText),
                              ts::ColumnDef("Body", of2000 ? ts::sqltype::kText : ts::sqltype::kVarChar, of2000 ? 0 : -1)}));
    for (int row = 0; row < 4; ++row) {
        db.addRow(kTable, {ts::val::int32(row), ts::val::text(NoteOf(row)),
                           ts::FieldValue(ts::LargeValue{ts::rawBytes(BodyOf(row))})});
    }
    db.build();
    const std::vector<std::uint32_t>& pages = db.placement(kTable).dataPages;
    if (pages.size() != 1) return false;
    const PageView data(db.mdf().page(pages[0]));
    const auto inRecord = [&](std::uint16_t slot, std::size_t column) { return test::InRecordValue(data, slot, column); };
    const ts::Bytes note1 = inRecord(1, 1);
    const std::vector<LargeValueLocation> body2 = test::PartsOf(db.mdf(), inRecord(2, 2));
    const std::vector<LargeValueLocation> body3 = test::PartsOf(db.mdf(), inRecord(3, 2));
    if (note1.size() != kLargeValuePointerSize || body2.size() != 2 || body3.size() != 2) return false;
    ClearSlot(db.mdf(), PointerLocation(note1));
    ClearSlot(db.mdf(), body2[1]);
    ShortenPart(db.mdf(), body3[1], 100);
    return true;
}

TEST(LiveLargeValues, AValueReadInPartIsNullCountedAndLoggedInBothScansAndLayouts) {
    for (const auto layout : {ts::CatalogLayout::Sql2000, ts::CatalogLayout::Sql2008}) {
        for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
            SCOPED_TRACE(std::string(layout == ts::CatalogLayout::Sql2000 ? "2000, " : "2008, ") +
                         (mode == ScanMode::Standard ? "standard" : "advanced"));
            test::ScratchDir dir;
            ts::DatabaseBuilder db(test::LayoutOptions(layout, 8));
            ASSERT_TRUE(BuildWithDamagedLargeValues(db, layout));
            test::ExportSession run(dir, db, layout == ts::CatalogLayout::Sql2000 ? SqlVersion::Sql2000 : SqlVersion::Sql2008,
                                    mode);
            ASSERT_TRUE(run.parsed());
            const test::DeletedRowsSave saved = test::SaveWithDeletedRows(run, false);

            // The whole values are saved whole; the others are NULL, never a part of themselves.
            EXPECT_EQ(test::Count(saved.data, FromUtf8(NoteOf(0))), 1u);
            EXPECT_EQ(test::Count(saved.data, FromUtf8(BodyOf(0))), 1u);
            EXPECT_EQ(test::Count(saved.data, FromUtf8(BodyOf(1))), 1u);
            EXPECT_EQ(test::Count(saved.data, FromUtf8(NoteOf(2))), 1u);
            EXPECT_EQ(test::Count(saved.data, FromUtf8(NoteOf(3))), 1u);
            EXPECT_EQ(test::Count(saved.data, u"SELECT 1, NULL, '"), 1u);
            EXPECT_EQ(test::Count(saved.data, FromUtf8(NoteOf(2)) + u"', NULL\r\n"), 1u);
            EXPECT_EQ(test::Count(saved.data, FromUtf8(NoteOf(3)) + u"', NULL\r\n"), 1u);
            EXPECT_EQ(test::Count(saved.data, FromUtf8(std::string(4000, 'm'))), 0u) << "row 2's first part";

            // Counted against the table and logged per column.
            ASSERT_EQ(saved.report.objects.size(), 1u);
            ASSERT_TRUE(saved.report.objects[0].account.has_value());
            EXPECT_EQ(saved.report.objects[0].account->valuesNotDecodable, 3u);
            EXPECT_TRUE(saved.report.Losses().Lossy());
            std::size_t logged = 0;
            for (const std::string& line : run.LogLines()) {
                if (line.find("Column [Body]: 2 values could not be decoded and were written as NULL.") != std::string::npos)
                    ++logged;
                if (line.find("Column [Note]: 1 value could not be decoded and was written as NULL.") != std::string::npos)
                    ++logged;
            }
            EXPECT_EQ(logged, 2u);
        }
    }
}

}  // namespace
}  // namespace pendrel

// Real files grown for the save's measurements: the copies of a table's data pages are
// rows of the table, also where the source's allocation map ends, and the source's own
// pages stay as they were.
#include "tests/support/grown_database.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/table_fetch.h"
#include "export_harness.h"
#include "layout_options.h"
#include "multi_file_recovery.h"
#include "scratch_dir.h"
#include "tests/support/field_values.h"
#include "tests/support/pfs_page.h"

namespace pendrel {
namespace {

namespace ts = testsupport;

constexpr std::int32_t kTable = 101;

TEST(GrownDatabase, EveryCopiedPageGivesItsRowsInBothLayoutsAndScans) {
    for (const auto layout : {ts::CatalogLayout::Sql2000, ts::CatalogLayout::Sql2008}) {
        for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
            SCOPED_TRACE(std::string(layout == ts::CatalogLayout::Sql2000 ? "2000" : "2008") +
                         (mode == ScanMode::Standard ? ", Standard" : ", Advanced"));
            ts::DatabaseBuilder db(test::LayoutOptions(layout, 4));
            db.addTable(ts::TableDef(kTable, "Orders", {ts::ColumnDef("Id", ts::sqltype::kInt).notNull(),
                                                        ts::ColumnDef("Note", ts::sqltype::kText, 16)}));
            for (std::int32_t i = 0; i < 6; ++i) {
                db.addRow(kTable, {ts::val::int32(i), ts::val::text("note " + std::to_string(i))});
            }
            db.build();
            ASSERT_EQ(db.placement(kTable).dataPages.size(), 2u);  // rows 0-3 and 4-5
            // The source's allocation map names only its own pages: the copies fall
            // after them, where the map says free, unless the grown file says otherwise.
            const std::uint32_t sourcePages = db.mdf().pageCount();
            db.mdf().setPage(1, ts::pfsPage(sourcePages));

            test::ScratchDir dir;
            db.mdf().writeTo(dir / "source.mdf");
            const std::uint32_t copies = 5;  // the full page, the half page, then both again, then the full one
            const ts::GrownDatabase grown = ts::GrowDatabase(
                dir / "source.mdf", dir / "grown.mdf", std::uint64_t{sourcePages + copies} * kPageSize, dir / "grow");
            ASSERT_EQ(grown.tables.size(), 1u);
            EXPECT_EQ(grown.tables[0].name, "dbo.Orders");
            EXPECT_EQ(grown.rows(), 6u + 4 + 2 + 4 + 2 + 4);
            EXPECT_EQ(std::filesystem::file_size(dir / "grown.mdf"), std::uint64_t{sourcePages + copies} * kPageSize);

            test::ScannedFile scanned(dir / "grown.mdf", dir / "temp", test::VersionOf(layout), mode);
            ASSERT_TRUE(scanned.parsed);
            CSysTableReader tableLayout;
            ASSERT_TRUE(tableLayout.LoadColumnLayout(scanned.session.Files().ColumnLayoutPath(kTable)));
            const TableAccount account = FetchTableRows(scanned.session, kTable, tableLayout, nullptr);
            EXPECT_EQ(account.rowsRecovered, grown.rows());
            EXPECT_EQ(account.pagesUnreadable, 0u);
            EXPECT_EQ(account.recordsNotDecodable, 0u);
        }
    }
}

}  // namespace
}  // namespace pendrel

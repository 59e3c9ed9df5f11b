// Deleted rows on the pages of secondary data files name their page as the format
// does: the id of its data file and its page id there. The sample database of three
// files (tests/support/multi_file_sample) gets one ghost row on each of the first
// three data pages of Orders, which lie in files 1, 3 and 4 at the page ids they have
// when the database is kept in one file. Read from its three files, every output
// (the pass, the record list of show and the desktop, the saved scripts) gives an
// OriginFile before the origin; read as one file, the same rows come with no such
// column and the same pages, offsets and values.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "deleted_rows_cells.h"
#include "engine/object_tree.h"
#include "export/deleted_rows_list.h"
#include "tests/support/multi_file_sample.h"
#include "tests/support/page_builder.h"

namespace pendrel {
namespace {

namespace ts = testsupport;
namespace fs = std::filesystem;
using namespace ts::multi_file_sample;

// The files the sample spreads Orders' first three data pages to.
const std::vector<std::uint16_t> kGhostFiles = {1, 3, 4};

// Marks slot 1 of Orders' first three data pages as a ghost; the pages it changed.
std::vector<std::uint32_t> GhostOneRowPerPage(ts::DatabaseBuilder& db) {
    std::vector<std::uint32_t> pages = db.placement(kOrders).dataPages;
    pages.resize(std::min<std::size_t>(pages.size(), kGhostFiles.size()));
    for (const std::uint32_t number : pages) {
        ts::PageBuilder page(db.mdf().page(number));
        page.ghostRecord(1);
        std::copy(page.bytes().begin(), page.bytes().end(), db.mdf().page(number).begin());
    }
    return pages;
}

// What each output gives of Orders' deleted rows in one recovery.
struct DeletedRowsOutputs {
    std::vector<test::FoundRow> found;
    test::ListPage list;
    std::u16string definition;           // CREATE TABLE [dbo].[Orders_deleted] ...
    std::vector<std::u16string> values;  // the SELECT line of each INSERT, in script order
};

DeletedRowsOutputs OutputsOf(const test::ScratchDir& dir, const std::vector<fs::path>& files, ts::CatalogLayout layout,
                             ScanMode mode) {
    DeletedRowsOutputs outputs;
    test::ScannedFile scanned(files, dir / "temp",
                              layout == ts::CatalogLayout::Sql2000 ? SqlVersion::Sql2000 : SqlVersion::Sql2008, mode);
    EXPECT_TRUE(scanned.parsed) << ToUtf8(scanned.session.ErrorText());
    CVantorSQLParser& session = scanned.session;
    EXPECT_EQ(session.Pages().Secondaries().size(), files.size() - 1);
    CSysTableReader layoutOfOrders;
    EXPECT_TRUE(layoutOfOrders.LoadColumnLayout(session.Files().ColumnLayoutPath(kOrders)));
    FetchDeletedRows(session, kOrders, layoutOfOrders, [&](const DeletedRowOrigin& origin, ROWS row) {
        outputs.found.push_back({origin, test::Cells(layoutOfOrders, row)});
        return true;
    });
    ListDeletedRows(session, u"dbo.Orders", outputs.list);

    const fs::path out = dir / "out";
    fs::create_directories(out);
    const ObjectTree tree = BuildObjectTree(session.Results(), u"x.mdf");
    RunSave(session, SaveTarget{.savingFolder = out, .deletedRows = true}, AllSaveItems(tree));
    const std::u16string schema = test::ScriptText(out / "Schema.sql");
    const std::size_t table = schema.find(u"CREATE TABLE [dbo].[Orders_deleted]");
    if (table != std::u16string::npos) outputs.definition = schema.substr(table, schema.find(u"GO", table) - table);
    const std::u16string data = test::ScriptText(out / "Data0.sql");
    for (std::size_t at = data.find(u"INSERT INTO [dbo].[Orders_deleted]"); at != std::u16string::npos;
         at = data.find(u"INSERT INTO [dbo].[Orders_deleted]", at + 1)) {
        const std::size_t select = data.find(u"SELECT ", at);
        outputs.values.push_back(data.substr(select, data.find(u"\r\n", select) - select));
    }
    return outputs;
}

TEST(DeletedRowsOfSeveralFiles, TheirOriginNamesTheFileAndItsPageIdInEveryOutputBothScansAndLayouts) {
    for (const auto layout : {ts::CatalogLayout::Sql2000, ts::CatalogLayout::Sql2008}) {
        // The database kept in one file, with the same ghosts at the same pages.
        ts::DatabaseBuilder whole(ts::multiFileSampleOptions(layout));
        ts::addMultiFileSampleTables(whole, layout);
        whole.build();
        const std::vector<std::uint32_t> pages = GhostOneRowPerPage(whole);
        ASSERT_EQ(pages.size(), kGhostFiles.size());
        const ts::MultiFileSample split(layout, {.edit = [](ts::DatabaseBuilder& db) { GhostOneRowPerPage(db); }});
        for (std::size_t k = 0; k < pages.size(); ++k) {
            EXPECT_EQ(PageHeader::read(split.files.at(kGhostFiles[k]).page(pages[k])).fileId, kGhostFiles[k]);
        }

        for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
            SCOPED_TRACE(std::string(layout == ts::CatalogLayout::Sql2000 ? "2000, " : "2008, ") +
                         (mode == ScanMode::Standard ? "standard" : "advanced"));
            test::ScratchDir oneDir;
            whole.mdf().writeTo(oneDir / "x.mdf");
            const DeletedRowsOutputs one = OutputsOf(oneDir, {oneDir / "x.mdf"}, layout, mode);
            test::ScratchDir threeDir;
            const auto paths = split.write(threeDir / "");
            const DeletedRowsOutputs three = OutputsOf(threeDir, {paths.at(4), paths.at(1), paths.at(3)}, layout, mode);

            // One file: rows 1, 5 and 9 as ghosts of the primary's pages, their values whole.
            ASSERT_EQ(one.found.size(), pages.size());
            for (std::size_t k = 0; k < pages.size(); ++k) {
                const test::FoundRow& row = one.found[k];
                const std::size_t id = k * kRowsPerPage + 1;
                EXPECT_EQ(row.origin.file, kPrimaryFileId);
                EXPECT_EQ(row.origin.page, pages[k]);
                EXPECT_EQ(row.origin.kind, DeletedKind::Ghost);
                ASSERT_EQ(row.cells.size(), 3u);
                EXPECT_EQ(row.cells[0], std::to_string(id));
                EXPECT_EQ(row.cells[1], "customer " + std::to_string(id));
                EXPECT_EQ(row.cells[2].size(), id % 3 == 0 ? 9000 + id : 40 + id) << "the note of row " << id;
            }
            // Three files: the same rows, pages and offsets, each with the file its page lies in.
            ASSERT_EQ(three.found.size(), one.found.size());
            for (std::size_t k = 0; k < pages.size(); ++k) {
                test::FoundRow expected = one.found[k];
                expected.origin.file = kGhostFiles[k];
                EXPECT_EQ(three.found[k], expected) << k;
            }

            // The record list (show, the desktop): OriginFile first with several files only.
            ASSERT_GE(one.list.columns.size(), 3u);
            EXPECT_EQ(one.list.columns[0], kOriginPageColumn);
            std::vector<std::u16string> columns = one.list.columns;
            columns.insert(columns.begin(), std::u16string(kOriginFileColumn));
            EXPECT_EQ(three.list.columns, columns);
            ASSERT_EQ(one.list.rows.size(), pages.size());
            ASSERT_EQ(three.list.rows.size(), pages.size());
            for (std::size_t k = 0; k < pages.size(); ++k) {
                EXPECT_EQ(one.list.rows[k][0], FromUtf8(std::to_string(pages[k])));
                std::vector<std::u16string> cells = one.list.rows[k];
                cells.insert(cells.begin(), FromUtf8(std::to_string(kGhostFiles[k])));
                EXPECT_EQ(three.list.rows[k], cells) << k;
            }

            // The saved table: an int OriginFile column before the others, and its value in each row.
            EXPECT_NE(one.definition.find(u"[OriginPage] [int] ,"), std::u16string::npos) << ToUtf8(one.definition);
            EXPECT_EQ(one.definition.find(kOriginFileColumn), std::u16string::npos) << ToUtf8(one.definition);
            const std::size_t file = three.definition.find(u"[OriginFile] [int] ,");
            EXPECT_LT(file, three.definition.find(u"[OriginPage] [int] ,")) << ToUtf8(three.definition);
            ASSERT_EQ(one.values.size(), pages.size());
            ASSERT_EQ(three.values.size(), pages.size());
            for (std::size_t k = 0; k < pages.size(); ++k) {
                const std::u16string page = FromUtf8("SELECT " + std::to_string(pages[k]) + ", ");
                ASSERT_EQ(one.values[k].substr(0, page.size()), page);
                EXPECT_EQ(three.values[k], FromUtf8("SELECT " + std::to_string(kGhostFiles[k]) + ", ") +
                                               one.values[k].substr(7))
                    << k;
            }
        }
    }
}

}  // namespace
}  // namespace pendrel

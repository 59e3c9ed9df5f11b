/*
 * Builds a small database whole in one file, then deals its pages out to files 1, 3 and 4. The
 * constructor adds tables and rows, builds, forwards rows if asked, lets the caller edit the pages
 * and only then splits them. Page lists from db.placement() drive the spreading, so they exist
 * only after db.build(). When the sample names its files, the catalog of the finished primary is
 * changed last, leaving db.mdf() without the file list.
 */
#include "tests/support/multi_file_sample.h"

#include <stdexcept>
#include <string>

#include "tests/support/field_values.h"
#include "tests/support/forwarded_record.h"

namespace pendrel::testsupport {
namespace {

using namespace multi_file_sample;

// Gives repeatable text that differs by seed. The step of 7 shares no factor with 26, so all 26
// letters appear before the pattern repeats: Letters(3, 'a') is "tah", as 97 % 26 = 19, then 0,
// then 7.
std::string Letters(std::size_t length, char seed) {
    std::string text(length, ' ');
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (seed + i * 7) % 26);
    return text;
}

}  // namespace

std::vector<FileListRow> multi_file_sample::fileList() {
    return {{1, 1, u"Shop", u"D:\\data\\shop.mdf"},
            {2, 0, u"Shop_log", u"D:\\data\\shop_log.ldf"},
            {3, 2, u"Shop_Orders", u"E:\\data\\shop_3.ndf"},
            {4, 2, u"Shop_Notes", u"E:\\data\\shop_4.ndf"},
            {5, 2, u"Shop_Archive", u"F:\\archive\\shop_5.ndf"}};
}

DatabaseBuilder::Options multiFileSampleOptions(CatalogLayout layout) {
    DatabaseBuilder::Options options;
    options.layout = layout;
    options.bootVersion = layout == CatalogLayout::Sql2000 ? 539 : 661;
    // Few rows to a page make small tables span the files: 24 orders at 4 a page fill 6 data
    // pages, two for each file.
    options.tableRecordsPerPage = kRowsPerPage;
    return options;
}

void addMultiFileSampleTables(DatabaseBuilder& db, CatalogLayout layout, SampleRows rows, std::int32_t filegroup) {
    const bool later = layout != CatalogLayout::Sql2000;
    // The 2000 layout has no varchar(max): its long notes are text, kept the same way on text pages.
    const ColumnDef note = later ? ColumnDef("Note", sqltype::kVarChar, -1) : ColumnDef("Note", sqltype::kText);
    TableDef orders(kOrders, "Orders",
                    {ColumnDef("Id", sqltype::kInt).notNull(), ColumnDef("Customer", sqltype::kVarChar, 30), note});
    orders.dataSpace = filegroup;
    db.addTable(std::move(orders));
    db.addKey(KeyDef(201, "PK_Orders", kOrders, {1}));
    for (std::size_t i = 0; i < kOrderRows; ++i) {
        // Every third note is longer than a page: data records under a root on other text pages.
        const std::string value = Letters(i % 3 == 0 ? 9000 + i : 40 + i, static_cast<char>(i));
        // Rows 0, 3, 6 and so on get notes of 9000, 9003, 9006 bytes; row 1 gets 41.
        db.addRow(kOrders, {val::int32(static_cast<std::int32_t>(i)), val::varchar("customer " + std::to_string(i)),
                            later ? FieldValue(LargeValue{rawBytes(value)}) : val::text(value)});
    }
    TableDef notes(kNotes, "Notes", {ColumnDef("Id", sqltype::kInt), ColumnDef("Body", sqltype::kText)});
    notes.dataSpace = filegroup;
    db.addTable(std::move(notes));
    for (std::size_t i = 0; i < kNoteRows; ++i) {
        // Lengths run from 100 to 2850 bytes. The seed is the same for all rows, so a shorter body
        // is a prefix of the longer ones.
        db.addRow(kNotes, {val::int32(static_cast<std::int32_t>(100 + i)), val::text(Letters(100 + 250 * i, 'n'))});
    }
    db.addTable(TableDef(kLocal, "Local", {ColumnDef("Id", sqltype::kInt), ColumnDef("Name", sqltype::kVarChar, 20)}));
    db.addRow(kLocal, {val::int32(7), val::varchar("only in the mdf")});
    if (rows == SampleRows::Plain) return;
    // This is raised after the plain tables were added, so the builder already holds them when the
    // exception leaves.
    if (!later) throw std::invalid_argument("the 2000 layout has no row-overflow values");
    db.addTable(TableDef(kMoved, "Moved",
                         {ColumnDef("Id", sqltype::kInt).notNull(), ColumnDef("Label", sqltype::kVarChar, 20),
                          ColumnDef("Wide", sqltype::kVarChar, 6000)}));
    for (std::size_t i = 0; i < kMovedRows; ++i) {
        // Rows 0, 3, 6 and 9 get 5000 to 5009 bytes and are stored as large values; the others
        // stay at 31 bytes or fewer and remain ordinary varchar values.
        const std::string wide = Letters(i % 3 == 0 ? 5000 + i : 20 + i, static_cast<char>('m' + i));
        db.addRow(kMoved, {val::int32(static_cast<std::int32_t>(200 + i)), val::varchar("moved " + std::to_string(i)),
                           i % 3 == 0 ? FieldValue(LargeValue{rawBytes(wide)}) : val::varchar(wide)});
    }
}

MultiFileSample::MultiFileSample(CatalogLayout layout, const MultiFileSampleOptions& options)
    : db(multiFileSampleOptions(layout)) {
    const SampleRows rows = options.rows;
    const bool namesFiles = options.namesFiles;
    addMultiFileSampleTables(db, layout, rows, namesFiles ? kDataFilegroup : 1);
    const std::vector<FilegroupRow> filegroups = {{1, u"PRIMARY"}, {kDataFilegroup, std::u16string(kDataFilegroupName)}};
    // The filegroup rows go in before the build for later layouts and after it for the 2000
    // layout, so at most one of the two calls runs.
    if (namesFiles && layout != CatalogLayout::Sql2000) addFilegroups(db.mdf(), db.catalog(), layout, filegroups);
    db.build();
    if (namesFiles && layout == CatalogLayout::Sql2000) addFilegroups(db.mdf(), db.catalog(), layout, filegroups);
    if (rows == SampleRows::WithMovedRows) {
        const std::vector<std::uint32_t>& pages = db.placement(kMoved).dataPages;
        // Slot 1 is the second row of a page, and the modulo sends the last page's row to the
        // first page. With three pages, rows 1, 5 and 9 move, and row 9 is the one with a long
        // value. This runs before the split, while the pages still share one file.
        for (std::size_t i = 0; i < pages.size(); ++i) forwardRow(db.mdf(), pages[i], 1, pages[(i + 1) % pages.size()]);
    }
    if (options.edit) options.edit(db);
    writeFileHeaderPage(db.mdf(), kBinding, 1, 1);
    FileSplit split(db.mdf());
    const std::uint16_t cycle[] = {1, 3, 4};
    const auto spread = [&](const std::vector<std::uint32_t>& pages, std::size_t shift) {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // With shift 0 the pages go to files 1, 3, 4, 1 and so on; with shift 1 to 3, 4, 1, 3.
            // Giving data and text pages different shifts starts them in different files, so rows
            // point across files.
            const std::uint16_t file = cycle[(i + shift) % 3];
            if (file != 1) split.move(pages[i], file);
        }
    };
    spread(db.placement(kOrders).dataPages, 0);
    spread(db.placement(kOrders).textPages, 1);
    spread(db.placement(kNotes).dataPages, 1);
    for (std::uint32_t page : db.placement(kNotes).textPages) split.move(page, 4);
    if (rows == SampleRows::WithMovedRows) {
        spread(db.placement(kMoved).dataPages, 0);
        spread(db.placement(kMoved).textPages, 1);
    }
    files = split.build(kBinding);
    // Without named files the primary's catalog is left as the split produced it.
    if (!namesFiles) return;
    writeFileList(files.at(1), layout, fileList());
    std::vector<std::uint32_t> catalogPages;
    for (const auto& [table, pages] : db.catalogPages()) catalogPages.insert(catalogPages.end(), pages.begin(), pages.end());
    // The first data page of Orders stays in the primary; those of Notes (data and text) were moved.
    pointCatalogAt(files.at(1), catalogPages, db.placement(kNotes).dataPages.front(), 3);
    // The file ids given here must agree with the spreading above: shift 1 sends the first data
    // page of Notes to file 3, and its text pages all go to file 4. A change of shift there needs
    // the same change here.
    pointCatalogAt(files.at(1), catalogPages, db.placement(kNotes).textPages.front(), 4);
}

std::map<std::uint16_t, std::filesystem::path> MultiFileSample::write(const std::filesystem::path& folder,
                                                                      const std::string& stem) const {
    std::map<std::uint16_t, std::filesystem::path> paths;
    for (const auto& [id, file] : files) {
        paths[id] = folder / (id == 1 ? stem + ".mdf" : stem + "_" + std::to_string(id) + ".ndf");
        // Files are written in order of id, the primary first. If one fails, the exception passes
        // through and those already written stay in the folder.
        file.writeTo(paths[id]);
    }
    return paths;
}

}  // namespace pendrel::testsupport

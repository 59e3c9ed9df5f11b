#pragma once
// A sample database of three files: the primary (file 1) and two secondary files
// (3 and 4, filegroup 2). dbo.Orders (clustered on Id, with long notes kept on text
// pages) has data and text pages alternating between all three files; dbo.Notes (a
// heap with text values) has data pages in all three and its text pages in file 4;
// dbo.Local lies in the primary file only.
//
// With moved rows (2005 and later layouts) the sample also has dbo.Moved, a heap whose
// data pages lie in files 1, 3 and 4 and whose rows point across the files: every
// third row keeps its long Wide value (varchar(6000)) as a row-overflow value on a text
// page of another file, and the second row of each data page was forwarded to the next
// data page (its stub in one file, the forwarded record in the next), one of them a
// row with a row-overflow value.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>

#include "tests/support/database_builder.h"
#include "tests/support/file_list.h"
#include "tests/support/file_split.h"

namespace pendrel::testsupport {

namespace multi_file_sample {
inline constexpr std::int32_t kOrders = 101;
inline constexpr std::int32_t kNotes = 102;
inline constexpr std::int32_t kLocal = 103;
inline constexpr std::size_t kOrderRows = 24;
inline constexpr std::size_t kNoteRows = 12;
inline constexpr std::int32_t kMoved = 104;
inline constexpr std::size_t kMovedRows = 12;
inline constexpr std::size_t kRowsPerPage = 4;
inline constexpr BindingGuid kBinding = {0x8e, 0xb2, 0xf5, 0xa2, 0x87, 0x28, 0xa3, 0x43,
                                         0xb3, 0xc9, 0x18, 0x3d, 0xc6, 0xe6, 0xaa, 0x73};
// The file list of a sample that names its files; its secondary files are filegroup
// kDataFilegroup, whose name has a bracket to be quoted.
std::vector<FileListRow> fileList();
inline constexpr std::int32_t kDataFilegroup = 2;
inline constexpr std::u16string_view kDataFilegroupName = u"Shop]Data";
}  // namespace multi_file_sample

// The options of the sample's builder in a layout (boot versions 539 and 661).
DatabaseBuilder::Options multiFileSampleOptions(CatalogLayout layout);
enum class SampleRows { Plain, WithMovedRows };

// Adds the sample's tables and rows to a builder made with those options; Orders and
// Notes are kept on the given filegroup (1: PRIMARY).
void addMultiFileSampleTables(DatabaseBuilder& db, CatalogLayout layout, SampleRows rows = SampleRows::Plain,
                              std::int32_t filegroup = 1);

// What the sample holds beyond its plain tables.
struct MultiFileSampleOptions {
    // WithMovedRows adds a heap of forwarded records and row-overflow values (not in the
    // 2000 layout, which has no row-overflow values: the sample throws std::invalid_argument).
    SampleRows rows = SampleRows::Plain;
    // The primary's catalog also keeps the database's file list (files 1, 2 the log, 3
    // and 4, and a file 5 that holds none of the sample's pages: fileList()), its
    // filegroups (Orders and Notes on kDataFilegroup), and its page pointers name the file
    // each table's first page was moved to.
    bool namesFiles = false;
    // May change the built pages (each keeps its page id in the file it moves to) before they are spread.
    std::function<void(DatabaseBuilder&)> edit = {};
};

// The sample, built whole and spread over its three files.
struct MultiFileSample {
    explicit MultiFileSample(CatalogLayout layout, const MultiFileSampleOptions& options = {});

    // Writes the files as <stem>.mdf, <stem>_3.ndf and <stem>_4.ndf into the folder and
    // gives their paths by file id.
    std::map<std::uint16_t, std::filesystem::path> write(const std::filesystem::path& folder,
                                                         const std::string& stem = "x") const;

    DatabaseBuilder db;  // db.mdf(): the same database in one file, with its file header page
    std::map<std::uint16_t, MdfBuilder> files;
};

}  // namespace pendrel::testsupport

#pragma once
// The deleted rows of one table: what its pages still hold of rows that were deleted or
// replaced (ghost records, whole records in free space), decoded with the table's layout
// and kept apart from its live rows. The pass runs only when asked for; it never changes
// what the live fetch returns or the table's account.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <unordered_set>
#include <string>
#include <string_view>

#include "engine/deleted_records.h"
#include "engine/item.h"
#include "engine/recovery_session.h"

namespace pendrel {

// Where a deleted row was found: the page as the format names it (its page id in the
// data file `file`), never the session's number of it.
struct DeletedRowOrigin {
    std::uint32_t page = 0;
    std::uint16_t offset = 0;
    DeletedKind kind = DeletedKind::Ghost;
    std::uint16_t file = kPrimaryFileId;
    friend bool operator==(const DeletedRowOrigin&, const DeletedRowOrigin&) = default;
};

// The columns that precede a deleted row's values wherever it is shown or saved. The
// file column comes first, and only in a session of several data files: a database
// read from its primary file alone keeps OriginPage, OriginOffset, OriginKind.
inline constexpr std::u16string_view kOriginFileColumn = u"OriginFile";
inline constexpr std::u16string_view kOriginPageColumn = u"OriginPage";
inline constexpr std::u16string_view kOriginOffsetColumn = u"OriginOffset";
inline constexpr std::u16string_view kOriginKindColumn = u"OriginKind";

// The deleted rows of a table by kind.
struct DeletedRowCounts {
    std::uint64_t ghost = 0;
    std::uint64_t unreferenced = 0;
    std::uint64_t deallocatedPage = 0;
    std::uint64_t unknownObject = 0;
    bool searched = true;  // false: a compressed table, whose pages are not searched
    // Rows handed to a sink only: large values written as NULL because their text
    // pages no longer hold them, by column name (see engine/deleted_large_values.h).
    std::map<std::u16string, std::uint64_t> nullLargeValues{};

    std::uint64_t Total() const { return ghost + unreferenced + deallocatedPage + unknownObject; }
    void Add(DeletedKind kind);
    friend bool operator==(const DeletedRowCounts&, const DeletedRowCounts&) = default;
};

// Receives each deleted row with its origin; false ends the pass.
using DeletedRowSink = std::function<bool(const DeletedRowOrigin& origin, ROWS row)>;

// The error log line of a compressed table the pass leaves out.
inline constexpr std::u16string_view kCompressedNotSearched =
    u"deleted rows not searched: the table is compressed, and its records have no fixed shape to find them by";

// Whether deleted rows are shown and saved with their file (the session reads secondary files).
bool OriginNamesFile(const CVantorSQLParser& session);

// Finds the deleted rows of the table on the pages the page map gives it, in page order
// and by offset within a page, and hands each to the sink (or only counts them without
// one): first those of its live pages (ghosts, unreferenced records), then every record
// of the pages that carry its ids but that the allocation map says were given up. A
// record that is, byte for byte, one of the table's live rows (an old copy left behind
// when the page was reorganised, or a page split) is not a deleted row. Compressed
// tables are not searched (their records have no fixed shape to tell a whole record
// from stale bytes): the counts say so and the error log names the table.
DeletedRowCounts FetchDeletedRows(CVantorSQLParser& session, std::uint32_t objectId, const CSysTableReader& layout,
                                  const DeletedRowSink& sink = {});

// Decodes the records at the spots of one page with the layout and hands each whole row
// to the sink with its origin (or only counts it), in page order, leaving out records
// whose bytes (ghost mark aside) hash to one of `skip`. A row handed to a sink has its
// large values read only from text pages of the object (objectId, the layout's
// allocation units) that still hold them whole; the others are NULL and counted in
// counts.nullLargeValues. False when the sink ended the pass.
bool DecodeDeletedRecords(CVantorSQLParser& session, std::uint32_t objectId, std::uint32_t pageNumber,
                          const PageBuffer& page, std::span<const DeletedRecordSpot> spots,
                          const CSysTableReader& layout, const std::unordered_set<std::uint64_t>& skip,
                          DeletedRowCounts& counts, const DeletedRowSink& sink);

// Logs, under the table's name, each column whose deleted rows lost large values.
void LogNullLargeValues(CVantorSQLParser& session, std::u16string_view table, const DeletedRowCounts& counts);

// The deleted rows of every user table the session lists, counted without keeping
// them, by object id; tables without any are left out. Stops early on a stop request.
std::map<std::uint32_t, DeletedRowCounts> CountDeletedRowsOfUserTables(CVantorSQLParser& session);

// What follows a table's row count in the list, e.g. ", 3 deleted (2 ghost, 1 unreferenced)";
// empty when there are none.
std::u16string DeletedRowsNote(const DeletedRowCounts& counts);

}  // namespace pendrel

#pragma once
// What the catalog's own pages still hold of the rows that described dropped objects:
// their object, column, rowset and allocation-unit rows, left as ghost records or as
// whole records in the free space of the catalog's pages. They are decoded with each
// catalog table's own layout into a catalog of their own, kept apart from the live
// catalog, which they never change. The column layout pass run over that catalog gives
// a dropped table its column layout, and its ghost object row gives its name.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/deleted_records.h"
#include "engine/page.h"
#include "engine/recovery_session.h"
#include "export/file_manager.h"

namespace pendrel {

struct DroppedCatalog {
    // Object id -> name, from the ghost rows of the object catalog.
    std::map<std::uint32_t, std::u16string> names;
    // Header key of data pages (the object-id field) -> the object the ghost rows give them to.
    std::map<std::uint32_t, std::uint32_t> objectOfKey;
    // Objects the ghost column rows gave a layout file (in DroppedCatalogFiles).
    std::set<std::uint32_t> laidOut;
};

// Where the layouts made from ghost catalog rows are kept: a folder of their own in the
// session's temporary folder, so that they never replace a live object's layout.
CFileManager DroppedCatalogFiles(const CVantorSQLParser& session);

// Reads the catalog's ghost and unreferenced records and writes a layout file for every
// object their column rows describe. Empty without a temporary folder.
DroppedCatalog ReadDroppedCatalog(CVantorSQLParser& session);

// A page's records are tried against at most this many row forms.
inline constexpr std::size_t kMostRowForms = 8;

// The data page, read and checked as the live fetch checks a page; false when it is refused.
bool ReadDataPage(CVantorSQLParser& session, std::uint32_t pageNumber, PageBuffer& buffer);

// Adds to `forms` the row forms of the records of `kind` that the slots of the pages name
// (one form per fixed length and column count, with the most variable columns seen),
// up to kMostRowForms forms in all.
void AddFormsOfSlotRecords(CVantorSQLParser& session, std::span<const std::uint32_t> pages, DeletedKind kind,
                           std::vector<RowForm>& forms);

}  // namespace pendrel

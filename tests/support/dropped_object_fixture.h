#pragma once
// Tables dropped as the server drops them: the object catalog's row of the table
// becomes a ghost, while its column rows and its data pages stay until reused.

#include <cstddef>
#include <cstdint>

#include "tests/support/database_builder.h"

namespace pendrel::testsupport {

// Marks the object catalog's row of the object (sysobjects in the 2000 layout,
// SysSchObjs in the later ones) as a ghost; false when no row names it. Works on a
// built database.
bool ghostObjectRow(DatabaseBuilder& db, CatalogLayout layout, std::int32_t objectId);

// How DROP TABLE left the catalog's rows: ghost records their slots still name; whole
// records in the free space of a page compacted since (named by no slot); or ghosts
// with an earlier copy of each in free space (as an update leaves the old version).
enum class DroppedRowsLeft { AsGhosts, InFreeSpace, AsGhostsWithEarlierCopies };

// Deletes every catalog row that describes the object, as DROP TABLE does: its object
// and column rows (sysobjects, syscolumns) in the 2000 layout; in the later ones its
// SysSchObjs and SysColPars rows, its rowsets, their allocation units and rowset
// columns. The number of rows deleted. Works on a built database.
std::size_t deleteCatalogRows(DatabaseBuilder& db, CatalogLayout layout, std::int32_t objectId, DroppedRowsLeft left);

}  // namespace pendrel::testsupport

#pragma once
// Objects whose data pages are still in the file but whom the catalog no longer names
// with a table it lists: tables that were dropped (their pages keep their rows until
// they are reused) and objects whose catalog rows are gone. Their records come back as
// deleted rows, decoded with the layout the column catalog still has for the object,
// or the one its deleted column rows give (engine/dropped_catalog_rows.h), or else
// with raw columns inferred from the records' shape (the fixed part as one binary
// value, each variable column as varbinary), so that their bytes are kept.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/deleted_rows.h"
#include "engine/recovery_session.h"

namespace pendrel {

// The name of the listing that holds them, in the object tree and the command line.
inline constexpr std::u16string_view kDroppedObjectsNode = u"Dropped or unknown objects";

struct DroppedObject {
    std::u16string name;                // "Dropped_<name>_<id>" when deleted catalog rows name it, else "Dropped_<id>"
    std::uint32_t headerObjectId = 0;   // the object-id field its pages' headers carry
    std::uint64_t allocationUnit = 0;   // 2005 and later: the allocation unit the headers encode
    std::uint32_t catalogObjectId = 0;  // the object whose column rows give the layout; 0: raw columns
    bool layoutFromDeletedCatalogRows = false;  // those column rows are the catalog's deleted ones
    std::vector<std::uint32_t> pages;   // its data pages, in page order
    std::size_t deallocatedPages = 0;   // of those, pages the allocation map says were given up
};

// The dropped or unknown objects of a recovered session: data pages of user objects
// that no table the session lists claims (by object id in the 2000 layout, by
// allocation unit in the later ones) and whose object the catalog does not name,
// grouped by their header ids. Groups without a single record are left out.
std::vector<DroppedObject> FindDroppedObjects(CVantorSQLParser& session);

// The dropped or unknown object of that name ("Dropped_..." as listed, without an owner), if any.
std::optional<DroppedObject> FindDroppedObject(CVantorSQLParser& session, std::u16string_view name);

// A dropped or unknown object with its records counted by kind.
struct DroppedObjectRows {
    DroppedObject object;
    DeletedRowCounts rows;
};

// Every dropped or unknown object with its records counted (FetchDroppedObjectRows
// without a sink), in FindDroppedObjects' order; stops early on a stop request.
std::vector<DroppedObjectRows> CountDroppedObjectRows(CVantorSQLParser& session);

// The layout the object's records are decoded with; no columns when none can be made.
void LoadDroppedObjectLayout(CVantorSQLParser& session, const DroppedObject& object, CSysTableReader& layout);

// Every record of the object's pages, decoded with that layout, with its origin: ghost,
// unreferenced (whole records in free space), deallocated page (every record of a
// page given up) or unknown object (a live record of a page still allocated).
DeletedRowCounts FetchDroppedObjectRows(CVantorSQLParser& session, const DroppedObject& object,
                                        const CSysTableReader& layout, const DeletedRowSink& sink = {});

}  // namespace pendrel

#pragma once
// Deleted rows in a record list: where each was found, then its values. Used for a
// table's deleted rows and for the records of a dropped or unknown object.

#include <cstddef>
#include <string_view>

#include "engine/deleted_rows.h"
#include "engine/display_sinks.h"

namespace pendrel {

struct DroppedObject;

// Adds the origin columns and the table's columns to the list, then every deleted
// row of the table (see FetchDeletedRows) in the list's cell style; returns the counts
// of the rows added and of their large values written as NULL. An unknown table gets
// the origin columns only. `layout` receives the table's column layout when given.
DeletedRowCounts ListDeletedRows(CVantorSQLParser& session, std::u16string_view tableName, IRecordListSink& list,
                            CSysTableReader* layout = nullptr);

// The same for the records of a dropped or unknown object, decoded with the column
// rows that survive for it or else as raw columns (see engine/dropped_objects.h).
DeletedRowCounts ListDroppedObjectRows(CVantorSQLParser& session, const DroppedObject& object, IRecordListSink& list,
                                       CSysTableReader* layout = nullptr);

}  // namespace pendrel

#pragma once
// Deleted rows in a record list: where each was found, then its values. Used for a
// table's deleted rows and for the records of a dropped or unknown object.

#include <cstddef>
#include <string_view>

#include "engine/display_sinks.h"

namespace pendrel {

class CVantorSQLParser;
class CSysTableReader;
struct DroppedObject;

// Adds the origin columns and the table's columns to the list, then every deleted
// row of the table (see FetchDeletedRows) in the list's cell style; returns the rows
// added. An unknown table gets the origin columns only. `layout` receives the
// table's column layout when given.
std::size_t ListDeletedRows(CVantorSQLParser& session, std::u16string_view tableName, IRecordListSink& list,
                            CSysTableReader* layout = nullptr);

// The same for the records of a dropped or unknown object, decoded with the column
// rows that survive for it or else as raw columns (see engine/dropped_objects.h).
std::size_t ListDroppedObjectRows(CVantorSQLParser& session, const DroppedObject& object, IRecordListSink& list);

}  // namespace pendrel

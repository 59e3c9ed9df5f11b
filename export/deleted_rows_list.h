#pragma once
// A table's deleted rows in a record list: where each was found, then its values.

#include <cstddef>
#include <string_view>

#include "engine/display_sinks.h"

namespace pendrel {

class CVantorSQLParser;
class CSysTableReader;

// Adds the origin columns and the table's columns to the list, then every deleted
// row of the table (see FetchDeletedRows) in the list's cell style; returns the rows
// added. An unknown table gets the origin columns only. `layout` receives the
// table's column layout when given.
std::size_t ListDeletedRows(CVantorSQLParser& session, std::u16string_view tableName, IRecordListSink& list,
                            CSysTableReader* layout = nullptr);

}  // namespace pendrel

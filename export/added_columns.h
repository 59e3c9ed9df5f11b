#pragma once
// Computed columns whose formula calls a function of the database. CREATE TABLE cannot
// declare such a column before the function exists, and functions are created with
// the other programmable objects: after the data in Object.sql, after the tables on a
// server. So Schema.sql (or the server's CREATE TABLE) leaves the column out, and an
// ALTER TABLE ... ADD puts it back once the functions it calls exist. The data
// scripts never name computed columns, so their INSERTs are the same either way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sys_table_reader.h"
#include "export/save_run_items.h"

namespace pendrel {

class CVantorSQLParser;
struct CatalogResults;

// One entry per column: true for a computed column whose known formula calls a
// function of the catalog (by a two-part name, as a call of a user function must be
// written). Never every column: a table keeps at least one column to be created with.
std::vector<bool> ColumnsAddedAfterFunctions(const CatalogResults& results, const std::vector<ColumnDef>& columns,
                                             const std::vector<std::optional<std::u16string>>& definitions);
std::vector<bool> ColumnsAddedAfterFunctions(CVantorSQLParser& session, std::uint32_t tableId,
                                             const std::vector<ColumnDef>& columns);

// What the table's columns of that kind need: the ALTER TABLE statement that adds
// them (one per column, CR LF after each), and their formulas, whose names decide
// where it goes. Both empty when the table has none.
struct AddedColumns {
    std::u16string statement;
    std::u16string formulas;
};
AddedColumns AddedColumnsOf(CVantorSQLParser& session, std::u16string_view tableName);

// Puts one addedColumns item per table of the save that has such columns before the
// first programmable object (views, functions, ...), where the ordering of those
// objects moves it after the functions it calls.
void InsertAddedColumnItems(CVantorSQLParser& session, std::vector<SaveItem>& items);

// Appends the statement to Object.sql, or executes it in SQL Server mode; failures are
// logged under the table's name.
bool ExportAddedColumns(CVantorSQLParser& session, const SaveItem& item);

}  // namespace pendrel

#pragma once
// The CREATE TABLE statement of an exported table, built from its column layout,
// and the names its columns and the table itself carry in every script.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/sys_table_reader.h"
#include "export/schema_script.h"

namespace pendrel {

class CVantorSQLParser;

// The name each column carries in the scripts: its stored name, or Rec_Column##N
// for the N-th unnamed column of the table (N counts from 0, unnamed columns only).
std::vector<std::u16string> ScriptColumnNames(const std::vector<ColumnDef>& columns);

// A column is an identity column when the layout gives it a seed and an increment (a
// seed of 0 included).
bool IsIdentityColumn(const CSysTableReader& layout, std::size_t column);
bool HasIdentityColumn(const CSysTableReader& layout);

// How a table is named in the scripts.
struct ScriptTableName {
    std::u16string schemaText;  // statement creating the schema, or empty
    std::u16string name;        // [owner].[table], or [table] when the owner is dropped or empty
};
// The owner is dropped in the 2000 layout unless it is a standard one; an owner
// of a later layout gets its schema statement.
ScriptTableName TableNameForScripts(const QualifiedParts& parts, bool sql2000);

// The column line of a column without its identity clause: " [name] [type] ",
// " [name] [type] COLLATE name " for char, varchar and text columns whose collation
// has a known name, or " [name] AS (definition) " (+ "PERSISTED ") for a computed
// column whose definition is known. What cannot be scripted is said in problems,
// and the column keeps its plain declaration.
std::u16string ColumnDeclaration(const ColumnDef& column, const std::u16string& name,
                                 const std::optional<std::u16string>& computedDefinition,
                                 std::vector<std::u16string>& problems);

// schema text + " CREATE TABLE " + name + "(" + column lines + " )" CR LF; empty
// when the table has no columns. computedDefinitions holds one entry per column
// (missing entries count as unknown definitions); problems collects one text per
// column that could not be declared as the catalog describes it. Columns marked in
// leftOut are not declared (they are added later, see export/added_columns.h).
std::u16string TableDefinitionText(const CSysTableReader& layout, const ScriptTableName& table, bool withoutIdentity,
                                   const std::vector<std::optional<std::u16string>>& computedDefinitions = {},
                                   std::vector<std::u16string>* problems = nullptr,
                                   const std::vector<bool>& leftOut = {});

// Writes the definition of the session's current object (Save().objectName) to
// Schema.sql, or executes it in SQL Server mode, without the computed columns that
// call functions (ColumnsAddedAfterFunctions); columns that could not be declared
// as the catalog describes them are logged. True when the table's rows may be
// exported: the table has columns and the statement was written or accepted (also
// in SQL Server mode without a connection). Failures go to the error log.
bool WriteTableDefinition(CVantorSQLParser& session, const CSysTableReader& layout);

}  // namespace pendrel

#pragma once
// ALTER TABLE scripts of a table's primary and unique keys, check constraints and
// table defaults, built from the catalog.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/display_sinks.h"

namespace pendrel {

class CVantorSQLParser;

struct KeyScriptText {
    std::u16string constraint;  // the ADD CONSTRAINT statement
    std::u16string columns;     // primary key: one ALTER COLUMN ... NOT NULL line per key column
};

// The key `keyName` ("owner.name" as the tree shows it) of the table `tableName`
// ("owner.table"). kind is PrimaryKey or UniqueKey. Key columns are listed in the
// column catalog's order, followed by one sort order: DESC when any key column is
// descending, ASC otherwise. A key the catalog does not hold is still written, as
// NONCLUSTERED without columns.
KeyScriptText KeyScript(CVantorSQLParser& session, std::u16string_view keyName, std::u16string_view tableName,
                        ObjectKind kind);

// ALTER TABLE ... ADD CONSTRAINT [name] CHECK + the constraint's source text.
std::u16string CheckScript(std::u16string_view name, std::u16string_view text, std::u16string_view tableName,
                           bool sql2000);

// ALTER TABLE ... ADD CONSTRAINT [name] default + text + FOR [column], the column
// being the last one of the column catalog bound to the default; empty when no
// column is.
std::u16string DefaultScript(CVantorSQLParser& session, std::u16string_view name, std::uint32_t defaultId,
                             std::u16string_view text, std::u16string_view tableName);

// The table as these scripts name it: [owner].[table], or [table] when the table has
// no owner or the 2000 layout creates it without one; every "]" doubled.
std::u16string ScriptTableName(std::u16string_view tableName, bool sql2000);

// A key, constraint or default name without its owner (everything up to and
// including the first ".").
std::u16string_view WithoutOwner(std::u16string_view name);

}  // namespace pendrel

#pragma once
// The formula of each computed column of a table, as the catalog keeps it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/sys_table_reader.h"

namespace pendrel {

class CVantorSQLParser;

// One entry per column: the definition text of a computed column, nothing for a
// plain column and for a computed column whose definition the catalog has lost.
// The 2000 layout keeps it in the table's comment rows numbered with the column id,
// the later layouts in the value row of class 2 whose sub-object is the column id.
std::vector<std::optional<std::u16string>> ComputedColumnDefinitions(CVantorSQLParser& session,
                                                                    std::uint32_t tableId,
                                                                    const std::vector<ColumnDef>& columns);

}  // namespace pendrel

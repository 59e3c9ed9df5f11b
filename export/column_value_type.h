#pragma once
// What the value converter needs to know of a table column.

#include "convert/collation.h"
#include "convert/data_conversion.h"
#include "engine/sys_table_reader.h"

namespace pendrel {

inline ValueType ColumnValueType(const ColumnDef& column) {
    // The column's own collation decides its code page; 0 (no collation known) takes the
    // database's code page for char, varchar and text.
    return ValueType{column.typeId, column.scale, CodePageFromCollation(column.collationId)};
}

}  // namespace pendrel

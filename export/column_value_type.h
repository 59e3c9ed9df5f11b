#pragma once
// What the value converter needs to know of a table column.

#include "convert/data_conversion.h"
#include "engine/sys_table_reader.h"

namespace pendrel {

inline ValueType ColumnValueType(const ColumnDef& column) {
    // codePage 0: the database's code page for char, varchar and text.
    return ValueType{column.typeId, column.scale, 0};
}

}  // namespace pendrel

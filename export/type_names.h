#pragma once
// SQL type names of a column type: bracketed for column definitions, plain for
// user data types. Each text ends in one blank.

#include <cstdint>
#include <string>

#include "engine/sys_table_reader.h"

namespace pendrel {

// length is the maximum length in bytes, negative for the max types.
std::u16string BracketedTypeName(std::uint32_t typeId, std::int32_t length, std::uint8_t precision, std::uint8_t scale);
// The bracketed type of a layout column. A column of a user assembly's type is declared
// by its schema and name ([dbo].[Point] ); one whose name the catalog lost is declared
// [varbinary](max) , which holds the value's bytes.
std::u16string ColumnTypeDeclaration(const ColumnDef& column);
std::u16string PlainTypeName(std::uint32_t typeId, std::int32_t length, std::uint8_t precision, std::uint8_t scale);

}  // namespace pendrel

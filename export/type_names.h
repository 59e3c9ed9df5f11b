#pragma once
// SQL type names of a column type: bracketed for column definitions, plain for
// user data types. Each text ends in one blank.

#include <cstdint>
#include <string>

namespace pendrel {

// length is the maximum length in bytes, negative for the max types.
std::u16string BracketedTypeName(std::uint32_t typeId, std::int32_t length, std::uint8_t precision, std::uint8_t scale);
std::u16string PlainTypeName(std::uint32_t typeId, std::int32_t length, std::uint8_t precision, std::uint8_t scale);

}  // namespace pendrel

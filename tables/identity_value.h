#pragma once
// The identity value the column catalog stores for an identity column: the last value
// given out, the increment and the seed, one after the other, each in the column's own
// stored form and width (tinyint 1 byte, smallint 2, int 4, bigint 8, decimal and numeric
// a sign byte and their magnitude), followed by further bytes of the server's own. A
// smallint identity is thus 7 bytes long, an int identity 13.

#include <cstdint>
#include <optional>
#include <span>

#include "engine/sys_table_reader.h"

namespace pendrel {

// The width of one value of an identity column of this type; nothing for a type that
// cannot carry an identity. A decimal takes its stored length, or the width its
// precision fixes when the length is not one a decimal can have.
std::optional<std::size_t> IdentityValueWidth(std::uint32_t typeId, std::uint32_t length, std::uint8_t precision);

// Seed and increment as decimal text; no identity when the type cannot carry one, the
// value does not go on beyond the three values, or the increment is 0.
IdentityPair DecodeIdentityValue(std::span<const std::uint8_t> value, std::uint32_t typeId, std::uint32_t length,
                                 std::uint8_t precision);

}  // namespace pendrel

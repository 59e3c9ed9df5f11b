// An independent reading of stored values for comparing with what the program
// writes. Both sides are brought to one canonical key per value: a stored value
// from its bytes, a written text by reading it back (integers and decimals as
// normalised digits, floats as their bits after from_chars, dates as day and
// tick counts read from ISO 8601 text, strings as UTF-8). Equal keys mean the
// text reads back to exactly the stored value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pendrel::testing {

struct RawColumnType {
    std::uint32_t typeId = 0;
    std::uint32_t length = 0;  // stored length of fixed-length types
    std::uint8_t scale = 0;
    std::uint32_t codePage = 1252;  // char and varchar
};

// Whether the independent reader compares values of this type (large-value,
// variant, xml and CLR types are not).
bool IsComparedType(std::uint32_t typeId);

// The key of a stored value, or nothing when the bytes make no value of the type.
std::optional<std::string> StoredValueKey(const RawColumnType& type, std::span<const std::uint8_t> bytes);

// The key of a written (exchange) text; a text that does not read back as a value
// of the type gives "unreadable:" and the text.
std::string WrittenValueKey(const RawColumnType& type, const std::string& utf8Text);

}  // namespace pendrel::testing

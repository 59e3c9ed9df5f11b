#pragma once
// The typed atomic values of SQL Server's binary XML (the values of an xml column bound
// to a schema collection): how far each reaches and its text in the XML Schema lexical
// form of its type, which the server reads back to the same typed value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pendrel {

// How the bytes of an atomic value follow its token.
enum class AtomicExtent : std::uint8_t {
    NotAValue,  // not an atomic value token
    Unicode,    // a character count and UTF-16LE characters
    Fixed,      // a fixed number of bytes (for the date and time tokens, fixed by the scale byte)
    Counted,    // a byte count (multi-byte number) and the bytes
    NameRef,    // a multi-byte qualified-name index
};

struct AtomicToken {
    AtomicExtent extent = AtomicExtent::NotAValue;
    std::size_t width = 0;  // bytes of a Fixed value; 0 when the scale byte is out of range
};

// The extent of the value after `token`; `next` is the byte after the token (the scale
// byte of the date and time tokens), when there is one.
AtomicToken DescribeAtomicToken(std::uint8_t token, std::optional<std::uint8_t> next);

// The text of a Fixed or Counted value from its bytes; nothing when the bytes are not a
// value of the token's type or the type's stored form is not read (the earlier xs:date,
// xs:time and xs:dateTime tokens 0x81 to 0x83).
std::optional<std::u16string> AtomicValueText(std::uint8_t token, std::span<const std::uint8_t> value);

}  // namespace pendrel

#pragma once
// Text of the character, binary and identifier types.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/item.h"

namespace pendrel::conversion {

using Bytes = std::span<const std::uint8_t>;

// Two upper-case hexadecimal digits per byte; "00" for more than 102400 bytes.
std::u16string HexText(Bytes value);
// Every byte as two upper-case hexadecimal digits, whatever the length.
std::u16string FullHexText(Bytes value);
void AppendFullHexText(std::u16string& out, Bytes value);
// 8-4-4-4-12 upper-case groups, the first three byte-reversed; nothing unless 16 bytes.
std::optional<std::u16string> GuidText(Bytes value);
bool AppendGuidText(std::u16string& out, Bytes value);  // false (out unchanged) unless 16 bytes
// The bytes in the system ANSI code page up to the first zero byte when that reads
// every byte; otherwise the bytes as UTF-16LE up to the first zero unit.
std::u16string AnsiOrUtf16Text(Bytes value);
// UTF-16LE up to the first zero unit.
std::u16string Utf16Text(Bytes value);
// The bytes up to the first zero byte in the given Windows code page (0: the
// system ANSI code page); nothing when they are not a valid sequence in it.
std::optional<std::u16string> CodePageText(Bytes value, std::uint32_t codePage);

}  // namespace pendrel::conversion

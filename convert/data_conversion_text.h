#pragma once
// Text of the character, binary and identifier types.

#include <cstdint>
#include <span>
#include <string>

#include "engine/item.h"

namespace pendrel::conversion {

using Bytes = std::span<const std::uint8_t>;

// Two upper-case hexadecimal digits per byte; "00" for more than 102400 bytes.
std::u16string HexText(Bytes value);
// 8-4-4-4-12 upper-case groups, the first three byte-reversed; "<NULL>" below 16 bytes.
std::u16string GuidText(Bytes value);
// The bytes in the system ANSI code page up to the first zero byte when that reads
// every byte; otherwise the bytes as UTF-16LE up to the first zero unit.
std::u16string AnsiOrUtf16Text(Bytes value);
// UTF-16LE up to the first zero unit.
std::u16string Utf16Text(Bytes value);
// The bytes up to the first zero byte in the given Windows code page; an empty
// text when they cannot be decoded. Values of any length convert whole.
std::u16string CodePageText(Bytes value, std::uint32_t codePage);

// A value held in a temporary file whose UTF-16LE path is the ITEM's data. A file
// that cannot be read gives an empty text.
// Every byte of the file becomes the character with the same code.
std::u16string ByteFileText(const ITEM& value);
// The file read as UTF-16LE up to the first zero unit.
std::u16string Utf16FileText(const ITEM& value);

}  // namespace pendrel::conversion

#pragma once
// 8-bit text in the system ANSI code page, which is Windows-1252 here.

#include <cstdint>
#include <span>
#include <string>

namespace pendrel {

// Converts the bytes up to the first zero byte (or all of them) to UTF-16.
std::u16string AnsiToUtf16(std::span<const std::uint8_t> bytes);

}  // namespace pendrel

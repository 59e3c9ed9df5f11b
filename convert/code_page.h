#pragma once
// 8-bit text in a Windows code page, decoded to UTF-16.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pendrel {

// The bytes up to the first zero byte, decoded; nullopt when they are not a valid
// sequence in the code page. 0 (the system ANSI code page) and code pages without a
// decoder read as Windows-1252, which decodes every byte. Decoders are opened once
// per code page and thread.
// Whether DecodeCodePage reads the code page as Windows-1252 (no decoder of its own).
bool ReadsAsWindows1252(std::uint32_t codePage);

std::optional<std::u16string> DecodeCodePage(std::uint32_t codePage, std::span<const std::uint8_t> bytes);

}  // namespace pendrel

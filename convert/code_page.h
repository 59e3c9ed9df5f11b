#pragma once
// 8-bit text in a Windows code page, decoded to UTF-16.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pendrel {

// The system ANSI code page of this port.
inline constexpr std::uint32_t kAnsiCodePage = 1252;

// The code page that bytes of codePage are actually decoded in: 0 (the system
// ANSI code page) and code pages without a decoder give 1252.
std::uint32_t EffectiveCodePage(std::uint32_t codePage);

// The bytes up to the first zero byte, decoded; nullopt when they are not a valid
// sequence in the code page.
// Windows-1252 decodes every byte. Decoders are opened once per code page and thread.
std::optional<std::u16string> DecodeCodePage(std::uint32_t codePage, std::span<const std::uint8_t> bytes);

}  // namespace pendrel

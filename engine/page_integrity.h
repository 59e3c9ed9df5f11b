#pragma once
// The protection a page was written with, checked: the checksum of pages written
// with checksum protection, the sector stamps of pages written with torn-page
// protection. A page that fails was written only in part or damaged since.

#include <cstdint>

#include "engine/page.h"

namespace pendrel {

inline constexpr std::uint16_t kChecksumFlag = 0x0200;

// The checksum of a page as the storage engine computes it: the 32-bit words of
// each 512-byte sector XORed together, sector i rotated left by 15 - i, all XORed.
// The header's checksum field (offset 60) counts as zero.
std::uint32_t PageChecksum(PageView page);

// Whether the page's own protection holds; true for a page written without any.
bool PageProtectionHolds(PageView page);

}  // namespace pendrel

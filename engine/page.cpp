#include "engine/page.h"

namespace pendrel {

void RestoreTornBits(std::span<std::uint8_t, kPageSize> page) {
    const std::uint32_t tornBits = loadLE<std::uint32_t>(page.data() + page_header::kTornBits);
    // Sector 0 holds the header and keeps its bits; sectors 1..15 each get two saved bits back
    // in the low bits of their last byte.
    for (std::size_t sector = 1; sector < kPageSize / 512; ++sector) {
        const auto saved = static_cast<std::uint8_t>((tornBits >> (2 * sector)) & 0x3u);
        std::uint8_t& last = page[512 * sector + 511];
        last = static_cast<std::uint8_t>((last & ~0x3u) | saved);
    }
}

}  // namespace pendrel

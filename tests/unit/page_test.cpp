#include "engine/page.h"

#include <gtest/gtest.h>

namespace pendrel {
namespace {

PageBuffer PatternPage() {
    PageBuffer page;
    for (std::size_t i = 0; i < kPageSize; ++i) page[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return page;
}

TEST(RestoreTornBits, RewritesOnlyTheTwoLowBitsOfSectorEnds1To15) {
    for (const std::uint32_t tornBits : {0x00000000u, 0xFFFFFFFFu, 0x9C3A5E71u}) {
        PageBuffer page = PatternPage();
        storeLE<std::uint32_t>(page.data() + page_header::kTornBits, tornBits);
        const PageBuffer before = page;

        RestoreTornBits(page);

        for (std::size_t i = 0; i < kPageSize; ++i) {
            const std::size_t sector = i / 512;
            if (i % 512 == 511 && sector >= 1) {
                const auto saved = static_cast<std::uint8_t>((tornBits >> (2 * sector)) & 3u);
                EXPECT_EQ(page[i], (before[i] & 0xFC) | saved) << "sector " << sector;
            } else {
                EXPECT_EQ(page[i], before[i]) << "byte " << i;
            }
        }
    }
}

}  // namespace
}  // namespace pendrel

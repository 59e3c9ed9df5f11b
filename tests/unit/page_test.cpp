#include "engine/page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace pendrel {
namespace {

PageBuffer PatternPage() {
    PageBuffer page;
    for (std::size_t i = 0; i < kPageSize; ++i) page[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return page;
}

TEST(SlotOffset, ReadsEntriesInsideThePageOnly) {
    // The page lies at the end of a larger buffer whose bytes before it are not zero, so
    // that a read before the page start would show.
    const PageBuffer page = PatternPage();
    std::vector<std::uint8_t> memory(2 * kPageSize, 0xA5);
    std::copy(page.begin(), page.end(), memory.begin() + kPageSize);
    const PageView view(memory.data() + kPageSize, kPageSize);
    const auto bytesAt = [&page](std::size_t at) { return static_cast<std::uint16_t>(page[at] | page[at + 1] << 8); };
    struct Case {
        std::size_t slot;
        std::uint16_t expected;
    };
    // A slot count up to 8189 passes the page checks; from slot 4096 on the entry would
    // lie before the page start.
    const Case cases[] = {{0, bytesAt(8190)}, {4047, bytesAt(96)}, {4095, bytesAt(0)},
                          {4096, 0},          {5000, 0},           {8189, 0}};
    for (const Case& c : cases) EXPECT_EQ(slotOffset(view, c.slot), c.expected) << "slot " << c.slot;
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

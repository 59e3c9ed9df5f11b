#include "engine/small_copy.h"

#include <gtest/gtest.h>

#include <vector>

namespace pendrel {
namespace {

// Every count from none to past the inline sizes, from and to any alignment: the bytes
// arrive as they were, and none beside them is touched.
TEST(CopyValueBytes, CopiesExactlyTheBytesAskedFor) {
    for (std::size_t count = 0; count <= 40; ++count) {
        for (std::size_t at = 0; at < 8; ++at) {
            std::vector<std::uint8_t> from(64), to(64, 0xEE);
            for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<std::uint8_t>(i + 1);
            CopyValueBytes(to.data() + at, from.data() + 7 - at % 8, count);
            for (std::size_t i = 0; i < to.size(); ++i) {
                const bool inside = i >= at && i < at + count;
                const std::uint8_t expected = inside ? from[7 - at % 8 + (i - at)] : 0xEE;
                ASSERT_EQ(to[i], expected) << "count " << count << " at " << at << " byte " << i;
            }
        }
    }
}

}  // namespace
}  // namespace pendrel

#include "platform/direct_write.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace pendrel {
namespace {

bool AlignedTo(const void* at, std::size_t alignment) { return reinterpret_cast<std::uintptr_t>(at) % alignment == 0; }

// A buffer grows from small room into huge pages and back through moves: the bytes held
// stay as appended, the memory keeps the alignment a direct write needs, and each room
// is given back as it was taken (the sanitizers check the pairing).
TEST(DirectWriteBytes, GrowingIntoHugePagesKeepsTheBytesAndTheAlignment) {
    std::vector<std::uint8_t> expected;
    DirectWriteBytes buffer;
    buffer.reserve(100);
    EXPECT_TRUE(AlignedTo(buffer.data(), kDirectWriteAlignment));
    std::vector<std::uint8_t> chunk(65'537);
    for (std::size_t round = 0; expected.size() < 3 * kHugePageBytes; ++round) {
        for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(i * 13 + round);
        buffer.append(chunk.data(), chunk.size());
        expected.insert(expected.end(), chunk.begin(), chunk.end());
        ASSERT_EQ(buffer.size(), expected.size());
        ASSERT_TRUE(AlignedTo(buffer.data(), kDirectWriteAlignment));
        if (buffer.capacity() >= kHugePageBytes) {
            ASSERT_TRUE(AlignedTo(buffer.data(), kHugePageBytes));
            ASSERT_EQ(buffer.capacity() % kHugePageBytes, 0u);
        }
    }
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.data()));

    DirectWriteBytes moved(std::move(buffer));
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.capacity(), 0u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), moved.data()));
    DirectWriteBytes small;
    small.reserve(10);
    small.append("abc", 3);
    small = std::move(moved);  // the small room goes with its own alignment
    EXPECT_EQ(small.size(), expected.size());
    moved.reserve(kHugePageBytes - 1);  // a moved-from buffer takes new room
    EXPECT_TRUE(AlignedTo(moved.data(), kHugePageBytes));
}

}  // namespace
}  // namespace pendrel

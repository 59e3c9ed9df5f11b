#include "platform/descriptor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "file_size_limit.h"
#include "scratch_dir.h"

namespace pendrel {
namespace {

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return bytes;
}

// A head and a body written as one: the file holds the head, then the body. A file
// that can take only part of them (a full disk) keeps the bytes up to that point in
// the same order, and the write fails instead of counting as done.
TEST(WriteAll, AHeadAndABodyArriveInOrderOrTheWriteFails) {
    struct Case {
        std::size_t head, body, limit;  // limit 0: none
    };
    for (const Case& c : {Case{4, 0, 0}, Case{0, 70'000, 0}, Case{4, 70'000, 0}, Case{4, 70'000, 2},
                          Case{4, 70'000, 4}, Case{4, 70'000, 40'000}}) {
        SCOPED_TRACE(std::to_string(c.head) + " + " + std::to_string(c.body) + " into " + std::to_string(c.limit));
        test::ScratchDir dir;
        const std::vector<std::uint8_t> head = Pattern(c.head, 1), body = Pattern(c.body, 2);
        std::vector<std::uint8_t> expected = head;
        expected.insert(expected.end(), body.begin(), body.end());
        int error = 0;
        {
            const int fd = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            if (c.limit != 0) {
                const test::FileSizeLimit limit(c.limit);
                error = WriteAll(fd, head, body);
            } else {
                error = WriteAll(fd, head, body);
            }
            ::close(fd);
        }
        if (c.limit != 0) {
            EXPECT_EQ(error, EFBIG);
            expected.resize(c.limit);
        } else {
            EXPECT_EQ(error, 0);
        }
        EXPECT_EQ(test::ReadAll(dir / "out"), expected);
    }
}

}  // namespace
}  // namespace pendrel

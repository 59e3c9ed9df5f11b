#pragma once
// Copies of a value's bytes. Most stored values are a few bytes long (integers, dates,
// short texts); copying those inline, with loads and stores of fixed size that may
// overlap, saves the call into the library copy that a run of millions pays per value.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pendrel {

// count bytes, from sizeof(Word) to twice that: a word from the start and one from
// the end, overlapping in the middle.
template <typename Word>
void CopyHeadAndTail(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
    Word head = 0, tail = 0;
    std::memcpy(&head, from, sizeof(Word));
    std::memcpy(&tail, from + count - sizeof(Word), sizeof(Word));
    std::memcpy(to, &head, sizeof(Word));
    std::memcpy(to + count - sizeof(Word), &tail, sizeof(Word));
}

inline void CopyValueBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
    if (count > 16) {
        std::memcpy(to, from, count);
    } else if (count >= 8) {
        CopyHeadAndTail<std::uint64_t>(to, from, count);
    } else if (count >= 4) {
        CopyHeadAndTail<std::uint32_t>(to, from, count);
    } else if (count > 0) {
        // One to three bytes: the first, the middle and the last cover them all.
        to[0] = from[0];
        to[count / 2] = from[count / 2];
        to[count - 1] = from[count - 1];
    }
}

}  // namespace pendrel

#pragma once
// Copies of a value's bytes. Most stored values are a few bytes long (integers, dates,
// short texts); copying those inline, with loads and stores of fixed size that may
// overlap, saves the call into the library copy that a run of millions pays per value.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pendrel {

inline void CopyValueBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
    if (count > 16) {
        std::memcpy(to, from, count);
    } else if (count >= 8) {
        std::uint64_t head = 0, tail = 0;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + count - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + count - 8, &tail, 8);
    } else if (count >= 4) {
        std::uint32_t head = 0, tail = 0;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + count - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + count - 4, &tail, 4);
    } else if (count > 0) {
        // One to three bytes: the first, the middle and the last cover them all.
        to[0] = from[0];
        to[count / 2] = from[count / 2];
        to[count - 1] = from[count - 1];
    }
}

}  // namespace pendrel

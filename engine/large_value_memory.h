#pragma once
// How many bytes of its fetched large values the row being decoded keeps in memory
// rather than in scratch files.

#include <algorithm>
#include <cstddef>

namespace pendrel {

// A value up to 1 MiB is kept in memory: above that, copying and converting the value
// costs many times its scratch file's few system calls, and one value's buffer stays
// small. A row keeps at most 8 MiB in memory, since a table may have many large
// columns: the row's later values go to scratch files.
class LargeValueMemory {
public:
    static constexpr std::size_t kValueBytes = std::size_t{1} << 20;
    static constexpr std::size_t kRowBytes = std::size_t{8} << 20;

    LargeValueMemory() = default;
    // Bounds of 0 keep every value in a scratch file.
    LargeValueMemory(std::size_t valueBytes, std::size_t rowBytes) : valueBytes_(valueBytes), rowBytes_(rowBytes) {}

    void StartRow() { rowHeld_ = 0; }
    // The most the row's next value may keep in memory; 0: none.
    std::size_t Room() const { return std::min(valueBytes_, rowBytes_ - std::min(rowBytes_, rowHeld_)); }
    void Hold(std::size_t bytes) { rowHeld_ += bytes; }

private:
    std::size_t valueBytes_ = kValueBytes;
    std::size_t rowBytes_ = kRowBytes;
    std::size_t rowHeld_ = 0;
};

}  // namespace pendrel

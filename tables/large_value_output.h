#pragma once
// Where a large value's bytes go while its records are walked: a scratch file, or
// memory up to a capacity.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pendrel {

class CFile64;

class LargeValueOutput {
public:
    // Appends at the file's position. Implicit: a scratch file is the usual output.
    LargeValueOutput(CFile64& file) : file_(&file) {}
    // Appends to `bytes`, which never grow past `capacity`.
    LargeValueOutput(std::vector<std::uint8_t>& bytes, std::size_t capacity) : bytes_(&bytes), capacity_(capacity) {}

    // False when a write falls short or the bytes would pass the capacity (nothing is
    // then appended to memory).
    bool Append(std::span<const std::uint8_t> bytes);

private:
    CFile64* file_ = nullptr;
    std::vector<std::uint8_t>* bytes_ = nullptr;
    std::size_t capacity_ = 0;
};

}  // namespace pendrel

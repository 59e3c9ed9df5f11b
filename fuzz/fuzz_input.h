#pragma once
// The byte layout of the fuzz targets' inputs. The targets read their inputs and
// the seed generator writes them with the same helpers, so the two always agree.
//
// A reader never fails: a number the input does not hold whole reads as 0 and
// every byte run comes back short, so any byte string is a valid input.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/page.h"

namespace pendrel::fuzz {

using Bytes = std::vector<std::uint8_t>;

class InputReader {
public:
    explicit InputReader(std::span<const std::uint8_t> input) : input_(input) {}

    std::uint8_t U8();
    std::uint16_t U16();  // little-endian, as every number below
    std::uint32_t U32();
    // The next n bytes, or fewer when the input ends first.
    std::span<const std::uint8_t> Take(std::size_t n);
    std::span<const std::uint8_t> Rest() { return Take(Left()); }
    std::size_t Left() const { return input_.size() - at_; }

private:
    std::span<const std::uint8_t> input_;
    std::size_t at_ = 0;
};

class InputWriter {
public:
    InputWriter& U8(std::uint8_t value);
    InputWriter& U16(std::uint16_t value);
    InputWriter& U32(std::uint32_t value);
    InputWriter& Append(std::span<const std::uint8_t> bytes);
    const Bytes& Result() const { return bytes_; }

private:
    Bytes bytes_;
};

// A small data file given as pages: each entry is a 16-bit page number (taken
// modulo kMaxFuzzPages, so that the file stays small) and up to 8192 page bytes;
// a short last page is padded with zeros. A later entry for the same number wins.
inline constexpr std::uint32_t kMaxFuzzPages = 64;

struct FuzzPage {
    std::uint32_t number = 0;
    PageBuffer bytes{};
};

std::vector<FuzzPage> ReadPages(InputReader& in);
void WritePage(InputWriter& out, std::uint32_t number, PageView page);
// The file the pages make: page n at byte n * 8192, pages not given are zero.
Bytes FileOfPages(std::span<const FuzzPage> pages);

}  // namespace pendrel::fuzz

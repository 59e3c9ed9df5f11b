#include "fuzz/fuzz_input.h"

#include <algorithm>

#include "engine/le.h"

namespace pendrel::fuzz {

std::uint8_t InputReader::U8() {
    const auto bytes = Take(1);
    return bytes.empty() ? 0 : bytes[0];
}

std::uint16_t InputReader::U16() { return loadLE<std::uint16_t>(Take(2), 0); }

std::uint32_t InputReader::U32() { return loadLE<std::uint32_t>(Take(4), 0); }

std::span<const std::uint8_t> InputReader::Take(std::size_t n) {
    const std::size_t count = std::min(n, Left());
    const auto bytes = input_.subspan(at_, count);
    at_ += count;
    return bytes;
}

InputWriter& InputWriter::U8(std::uint8_t value) {
    bytes_.push_back(value);
    return *this;
}

InputWriter& InputWriter::U16(std::uint16_t value) {
    bytes_.resize(bytes_.size() + 2);
    storeLE<std::uint16_t>(bytes_.data() + bytes_.size() - 2, value);
    return *this;
}

InputWriter& InputWriter::U32(std::uint32_t value) {
    bytes_.resize(bytes_.size() + 4);
    storeLE<std::uint32_t>(bytes_.data() + bytes_.size() - 4, value);
    return *this;
}

InputWriter& InputWriter::Append(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

std::vector<FuzzPage> ReadPages(InputReader& in) {
    std::vector<FuzzPage> pages;
    while (in.Left() > 0) {
        FuzzPage page;
        page.number = in.U16() % kMaxFuzzPages;
        const auto bytes = in.Take(kPageSize);
        std::copy(bytes.begin(), bytes.end(), page.bytes.begin());
        pages.push_back(page);
    }
    return pages;
}

void WritePage(InputWriter& out, std::uint32_t number, PageView page) {
    out.U16(static_cast<std::uint16_t>(number)).Append(page);
}

Bytes FileOfPages(std::span<const FuzzPage> pages) {
    std::uint32_t count = 0;
    for (const FuzzPage& page : pages) count = std::max(count, page.number + 1);
    Bytes file(static_cast<std::size_t>(count) * kPageSize, 0);
    for (const FuzzPage& page : pages) {
        std::copy(page.bytes.begin(), page.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(page.number * kPageSize));
    }
    return file;
}

}  // namespace pendrel::fuzz

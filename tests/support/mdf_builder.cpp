/*
 * Keeps a data file as one byte vector and does all page work as offsets into it. Asking the
 * mutable page() for a page past the end grows the file, and setPage(), editHeader(),
 * fillGarbage() and allocatePage() rely on that; the const page() throws instead. Nothing touches
 * the disk until writeTo().
 */
#include "tests/support/mdf_builder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tests/support/page_builder.h"

namespace pendrel::testsupport {

namespace {
constexpr std::uint8_t kBootPageType = 13;
}

MdfBuilder& MdfBuilder::setBootVersion(std::int16_t version) {
    PageBuilder boot(kBootPageType);
    boot.pageId(kBootPage);
    Bytes number;
    appendLE<std::int16_t>(number, version);
    boot.bytesAt(kBootVersionPageOffset, number);
    return setPage(kBootPage, boot);
}

std::span<std::uint8_t, kPageSize> MdfBuilder::page(std::uint32_t n) {
    // The page number is widened before the arithmetic, as page 524288 already starts at byte
    // 2^32.
    const std::uint64_t end = (static_cast<std::uint64_t>(n) + 1) * kPageSize;
    if (bytes_.size() < end) bytes_.resize(end, 0);
    return std::span<std::uint8_t, kPageSize>(bytes_.data() + static_cast<std::uint64_t>(n) * kPageSize, kPageSize);
}

PageView MdfBuilder::page(std::uint32_t n) const {
    const std::uint64_t end = (static_cast<std::uint64_t>(n) + 1) * kPageSize;
    // A trailing partial page counts as absent: in a file of 20000 bytes page 2 would end at
    // 24576, so only pages 0 and 1 can be read.
    if (bytes_.size() < end) throw std::out_of_range("page " + std::to_string(n) + " is not in the file");
    return PageView(bytes_.data() + static_cast<std::uint64_t>(n) * kPageSize, kPageSize);
}

MdfBuilder& MdfBuilder::setPage(std::uint32_t n, const PageBuilder& builder) {
    return setPage(n, PageView(builder.bytes()));
}

MdfBuilder& MdfBuilder::setPage(std::uint32_t n, PageView source) {
    auto target = page(n);
    std::copy(source.begin(), source.end(), target.begin());
    return *this;
}

MdfBuilder& MdfBuilder::editHeader(std::uint32_t n, const std::function<void(PageHeader&)>& edit) {
    auto target = page(n);
    PageHeader header = PageHeader::read(target);
    edit(header);
    writeHeader(target, header);
    return *this;
}

MdfBuilder& MdfBuilder::fillGarbage(std::uint32_t n, std::uint32_t seed) {
    // The added constant gives seed 0 a nonzero start; the xorshift steps below would never leave
    // a zero state.
    std::uint32_t state = seed * 2654435761u + 0x9E3779B9u;
    for (std::uint8_t& b : page(n)) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return *this;
}

std::uint32_t MdfBuilder::allocatePage() {
    // On an empty builder this gives 16 and the file grows to 17 pages. A partial page at the end
    // is not counted by pageCount(), so it can be handed out and completed.
    const std::uint32_t n = std::max(nextFree_, pageCount());
    page(n);
    nextFree_ = n + 1;
    return n;
}

MdfBuilder& MdfBuilder::setFirstFreePage(std::uint32_t n) {
    // A number below the page count has no effect, because allocatePage() takes the larger of the
    // two.
    nextFree_ = n;
    return *this;
}

MdfBuilder& MdfBuilder::resize(std::uint64_t bytes) {
    // nextFree_ is left alone, so after a truncation allocation goes on from the old number and
    // does not reuse the pages cut off.
    bytes_.resize(bytes, 0);
    return *this;
}

MdfBuilder& MdfBuilder::append(std::span<const std::uint8_t> bytes) {
    appendBytes(bytes_, bytes);
    return *this;
}

void MdfBuilder::writeTo(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + path.string());
    out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    // Closing first pushes out buffered bytes, so that a failure at that point also shows in the
    // check below.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace pendrel::testsupport

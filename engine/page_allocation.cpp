#include "engine/page_allocation.h"

namespace pendrel {
namespace {

constexpr std::uint8_t kPfsPageType = 11;
constexpr std::uint8_t kAllocatedBit = 0x40;
// The PFS record: a 4-byte record header (status bytes, then the record's length), then the bytes.
constexpr std::size_t kPfsRecordHeader = 4;
constexpr std::uint16_t kPfsRecordLength = kPfsRecordHeader + kPfsInterval;
constexpr std::size_t kPfsBytesAt = kPageHeaderSize + kPfsRecordHeader;

std::uint32_t PfsPageOf(std::size_t interval) {
    return interval == 0 ? 1 : static_cast<std::uint32_t>(interval * kPfsInterval);
}

}  // namespace

bool IsIntactPfsPage(PageView page, std::uint32_t pageNumber) {
    const PageHeader header = PageHeader::read(page);
    if (header.type != kPfsPageType || header.pageId != pageNumber || header.slotCount != 1) return false;
    if (slotOffset(page, 0) != kPageHeaderSize) return false;
    if (loadLE<std::uint16_t>(page.data() + kPageHeaderSize + 2) != kPfsRecordLength) return false;
    return (page[kPfsBytesAt + pageNumber % kPfsInterval] & kAllocatedBit) != 0;
}

PageAllocation PageAllocation::Read(const PageReader& read, std::uint32_t pageCount) {
    PageAllocation allocation;
    const std::size_t intervals = (static_cast<std::size_t>(pageCount) + kPfsInterval - 1) / kPfsInterval;
    allocation.intervals_.resize(intervals);
    PageBuffer buffer{};
    for (std::size_t k = 0; k < intervals; ++k) {
        const std::uint32_t pfs = PfsPageOf(k);
        if (pfs >= pageCount || !read(pfs, buffer)) continue;
        if (PageHeader::read(buffer).tornBitsInEffect()) RestoreTornBits(buffer);
        if (!IsIntactPfsPage(buffer, pfs)) continue;
        allocation.intervals_[k].assign(buffer.begin() + kPfsBytesAt, buffer.begin() + kPfsBytesAt + kPfsInterval);
    }
    return allocation;
}

bool PageAllocation::Deallocated(std::uint32_t page) const {
    const std::size_t interval = page / kPfsInterval;
    if (interval >= intervals_.size() || intervals_[interval].empty()) return false;
    return (intervals_[interval][page % kPfsInterval] & kAllocatedBit) == 0;
}

std::size_t PageAllocation::IntactIntervals() const {
    std::size_t intact = 0;
    for (const std::vector<std::uint8_t>& bytes : intervals_) intact += bytes.empty() ? 0 : 1;
    return intact;
}

}  // namespace pendrel

#pragma once
// Which pages the file's page free space (PFS) pages give out. Each PFS page holds one
// byte per page of its interval, whose 0x40 bit says the page is allocated. A page
// the map calls free was given up by its object (a delete that emptied it, a
// truncate, a drop, an index rebuild), whatever ids its header still carries: its
// records are no live rows. Where a PFS page is missing or damaged the pages of its
// interval count as allocated, so that a damaged map never hides a live row.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/page.h"

namespace pendrel {

// Pages one PFS page covers; the first PFS page is page 1, the others are at multiples of this.
inline constexpr std::uint32_t kPfsInterval = 8088;

class PageAllocation {
public:
    using PageReader = std::function<bool(std::uint32_t page, PageBuffer& buffer)>;

    // Reads the PFS pages of a file of pageCount pages.
    static PageAllocation Read(const PageReader& read, std::uint32_t pageCount);

    // True only when an intact PFS page says the page is not allocated.
    bool Deallocated(std::uint32_t page) const;
    // Intervals whose PFS page was intact.
    std::size_t IntactIntervals() const;

private:
    std::vector<std::vector<std::uint8_t>> intervals_;  // one byte per page; empty where unknown
};

// The PFS page of an interval when it is one: its type, its own page number, one record
// of 8088 bytes at the header's end, and its own byte saying it is allocated.
bool IsIntactPfsPage(PageView page, std::uint32_t pageNumber);

}  // namespace pendrel

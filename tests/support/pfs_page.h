#pragma once
// A page free space (PFS) page, written from the public description of the format: at
// page 1, one record of one byte per page of its 8088-page interval, whose 0x40 bit
// says the page is allocated.

#include <cstdint>
#include <set>

#include "engine/page_allocation.h"
#include "tests/support/page_builder.h"

namespace pendrel::testsupport {

inline constexpr std::uint8_t kPfsPageType = 11;

// The PFS page of a file of pageCount pages: every page allocated but the given ones.
inline PageBuilder pfsPage(std::uint32_t pageCount, const std::set<std::uint32_t>& givenUp = {}) {
    Bytes record = {0x00, 0x00};
    appendLE<std::uint16_t>(record, static_cast<std::uint16_t>(4 + kPfsInterval));
    for (std::uint32_t page = 0; page < kPfsInterval; ++page) {
        record.push_back(page < pageCount && !givenUp.contains(page) ? 0x40 : 0x00);
    }
    PageBuilder pfs(kPfsPageType);
    pfs.pageId(1);
    pfs.addRecord(record);
    return pfs;
}

}  // namespace pendrel::testsupport

#pragma once
// Lays records out on a doubly linked chain of pages in a data file.

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "engine/page.h"
#include "tests/support/bytes.h"

namespace pendrel::testsupport {

class MdfBuilder;

struct ChainSpec {
    std::uint8_t pageType = page_type::kData;
    std::uint32_t objectId = 0;   // header object id of every page
    std::uint16_t indexId = 0;    // header index id of every page
    std::size_t maxRecordsPerPage = std::numeric_limits<std::size_t>::max();
};

// Places the records in order, as many per page as fit (or maxRecordsPerPage), on
// pages taken with allocatePage(); links them through prev/next (0 at both ends) and
// sets each page's own number. Returns the pages in chain order; none for no records.
std::vector<std::uint32_t> writeChain(MdfBuilder& mdf, std::span<const Bytes> records, const ChainSpec& spec);

}  // namespace pendrel::testsupport

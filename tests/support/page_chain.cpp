#include "tests/support/page_chain.h"

#include <stdexcept>

#include "tests/support/mdf_builder.h"
#include "tests/support/page_builder.h"

namespace pendrel::testsupport {

std::vector<std::uint32_t> writeChain(MdfBuilder& mdf, std::span<const Bytes> records, const ChainSpec& spec) {
    if (spec.maxRecordsPerPage == 0) throw std::invalid_argument("a page must take at least one record");

    // Group the records into pages first, so that every page knows its neighbours.
    std::vector<std::vector<const Bytes*>> groups;
    PageBuilder probe(spec.pageType);
    for (const Bytes& record : records) {
        if (groups.empty() || groups.back().size() >= spec.maxRecordsPerPage || !probe.fits(record.size())) {
            probe = PageBuilder(spec.pageType);
            if (!probe.fits(record.size())) throw std::length_error("record larger than a page");
            groups.emplace_back();
        }
        probe.addRecord(record);
        groups.back().push_back(&record);
    }

    std::vector<std::uint32_t> pages;
    pages.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) pages.push_back(mdf.allocatePage());

    for (std::size_t i = 0; i < groups.size(); ++i) {
        PageBuilder page(spec.pageType);
        page.objectId(spec.objectId)
            .indexId(spec.indexId)
            .pageId(pages[i])
            .prevPage(i > 0 ? pages[i - 1] : 0)
            .nextPage(i + 1 < pages.size() ? pages[i + 1] : 0);
        for (const Bytes* record : groups[i]) page.addRecord(*record);
        mdf.setPage(pages[i], page);
    }
    return pages;
}

}  // namespace pendrel::testsupport

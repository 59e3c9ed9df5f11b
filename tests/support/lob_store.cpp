/*
 * Packs the records of values into text pages, with one page open in memory at a time. putRecord()
 * fills that page until a record no longer fits, then hands it to the sink and opens another. Data
 * records are stored before the root that lists them, because the root needs their page and slot
 * numbers. The last page reaches the sink only through flush().
 */
#include "tests/support/lob_store.h"

#include <algorithm>
#include <stdexcept>


namespace pendrel::testsupport {

LobStore::LobStore(PageSink& pages, Options options)
    : sink_(pages), options_(options), valueId_(options.firstValueId) {
    if (options_.chunkSize == 0 || options_.chunkSize > lob::kMaxDataPayload) {
        throw std::invalid_argument("data record payload must be 1..8000 bytes");
    }
}

LobLocation LobStore::putRecord(std::span<const std::uint8_t> record) {
    if (!current_ || !current_->fits(record.size())) {
        // The old page must go out before the new number is pushed, since flush() takes the page's
        // number from pages_.back().
        flush();
        const std::uint32_t n = sink_.allocatePage();
        current_.emplace(options_.pageType);
        current_->objectId(options_.objectId).indexId(options_.indexId).pageId(n);
        pages_.push_back(n);
        if (!current_->fits(record.size())) throw std::length_error("text-page record larger than a page");
    }
    const std::uint16_t slot = current_->addRecord(record);
    return {pages_.back(), slot};
}

void LobStore::flush() {
    if (current_) {
        sink_.writePage(pages_.back(), *current_);
        current_.reset();
    }
}

std::vector<lob::Link> LobStore::storeChunks(std::span<const std::uint8_t> value, std::uint64_t valueId) {
    std::vector<lob::Link> links;
    for (std::size_t at = 0; at < value.size(); at += options_.chunkSize) {
        // With chunks of 8000, a value of 17000 bytes is cut into 8000, 8000 and 1000, and the
        // links end at 8000, 16000 and 17000. An empty value yields no links.
        const std::size_t n = std::min(options_.chunkSize, value.size() - at);
        const LobLocation where = putRecord(lob::dataRecord(value.subspan(at, n), valueId));
        links.push_back({at + n, where.page, where.slot, 1});
    }
    return links;
}

Bytes LobStore::storeWithTextPointer(std::span<const std::uint8_t> value) {
    const std::uint64_t id = nextValueId();
    LobLocation root;
    // With the default limit a 64-byte value is one small root, while 65 bytes take a data record
    // and a large root.
    if (value.size() <= options_.smallRootLimit) {
        root = putRecord(lob::smallRoot(value, id));
    } else {
        const std::vector<lob::Link> children = storeChunks(value, id);
        root = putRecord(lob::largeRoot(children, id));
    }
    return lob::textPointer(root.page, root.slot, id);
}

Bytes LobStore::storeRowOverflow(std::span<const std::uint8_t> value) {
    if (value.size() > lob::kMaxDataPayload) throw std::length_error("a row-overflow value holds 8000 bytes at most");
    const std::uint64_t id = nextValueId();
    const LobLocation where = putRecord(lob::dataRecord(value, id));
    return lob::rowOverflowPointer({value.size(), where.page, where.slot, 1}, id);
}

Bytes LobStore::storeWithInRowRoot(std::span<const std::uint8_t> value) {
    const std::uint64_t id = nextValueId();
    const std::vector<lob::Link> children = storeChunks(value, id);
    return lob::inRowRoot(children, 0, id);
}

}  // namespace pendrel::testsupport

/*
 * Encodes rows one at a time into the current data page and hands that page to the sink when the
 * next record does not fit. Large values go to the LobStore during encoding, before the row's data
 * page is chosen. Call finish once after the last row: it writes the partly filled page and
 * completes the placement.
 */
#include "tests/support/table_stream.h"

#include <stdexcept>

namespace pendrel::testsupport {

TableStream::TableStream(PageSink& pages, TableDef table, TablePlacement placement, std::size_t ordinal)
    : TableStream(pages, pages, std::move(table), std::move(placement), ordinal) {}

// The initializers read the members, not the moved-from parameters, so table_ must be declared
// before layout_ and placement_ before lobs_.
TableStream::TableStream(PageSink& dataPages, PageSink& textPages, TableDef table, TablePlacement placement,
                         std::size_t ordinal)
    : pages_(dataPages),
      table_(std::move(table)),
      layout_(recordLayout(table_.columns)),
      placement_(std::move(placement)),
      lobs_(textPages, tableLobOptions(placement_, ordinal)) {}

// Replaces the current page, which must already have been written. Only the chain's first page is
// recorded in the placement.
void TableStream::startDataPage(std::uint32_t n, std::uint32_t previous) {
    current_.emplace(page_type::kData);
    current_->objectId(placement_.headerObjectId).indexId(placement_.headerIndexId).pageId(n).prevPage(previous);
    currentPage_ = n;
    ++dataPages_;
    if (placement_.dataPages.empty()) placement_.dataPages.push_back(n);
}

void TableStream::addRow(const UserRow& row) {
    if (row.size() != table_.columns.size()) throw std::invalid_argument("row has the wrong number of values");
    const Bytes record = encodeUserRecord(table_.columns, layout_, row, &lobs_);
    if (!current_) startDataPage(pages_.allocatePage(), 0);
    if (!current_->fits(record.size())) {
        // The next page's number is known before this one is written, so the chain is
        // linked both ways without going back.
        const std::uint32_t next = pages_.allocatePage();
        current_->nextPage(next);
        pages_.writePage(currentPage_, *current_);
        startDataPage(next, currentPage_);
        if (!current_->fits(record.size())) throw std::length_error("record larger than a page");
    }
    current_->addRecord(record);
    ++placement_.rowCount;
}

// A table without rows takes no data page. Rows added afterwards would start a new chain with no
// link back.
const TablePlacement& TableStream::finish() {
    if (current_) {
        pages_.writePage(currentPage_, *current_);
        current_.reset();
    }
    lobs_.flush();
    if (!lobs_.pages().empty()) placement_.textPages = {lobs_.pages().front()};
    return placement_;
}

}  // namespace pendrel::testsupport

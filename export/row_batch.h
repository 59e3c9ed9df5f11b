#pragma once
// Decoded rows of one table on their way to the formatting thread, and the statement
// groups it made of them. A batch is bounded (kBatchRows rows, kBatchValueBytes of
// value bytes, plus the row that passed the limit), so the rows and texts a save holds
// between decoding and writing stay a constant: two batches at most.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/item.h"

namespace pendrel {

struct RowBatch {
    static constexpr std::size_t kBatchRows = 256;
    static constexpr std::size_t kBatchValueBytes = 256 * 1024;

    // A value that could not be written exactly: its column and why.
    struct Problem {
        std::size_t column;
        std::u16string text;
    };
    // Where a row's statement group ends in text, and the problems met making it.
    struct Group {
        std::size_t end;
        std::vector<Problem> problems;
    };

    std::vector<ROWS> rows;
    std::vector<std::uint32_t> pages;  // the data page of each row
    std::size_t valueBytes = 0;
    std::u16string text;        // the statement groups, one after the other
    std::vector<Group> groups;  // one per row, once formatted

    void Add(std::uint32_t page, ROWS row) {
        for (const ITEM& item : row) valueBytes += item.data.size();
        rows.push_back(std::move(row));
        pages.push_back(page);
    }
    bool Full() const { return rows.size() >= kBatchRows || valueBytes >= kBatchValueBytes; }
    bool Empty() const { return rows.empty(); }
    // Empties the batch, keeping the room of its lists and text.
    void Clear() {
        rows.clear();
        pages.clear();
        valueBytes = 0;
        text.clear();
        groups.clear();
    }
};

}  // namespace pendrel

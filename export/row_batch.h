#pragma once
// Decoded rows of one table on their way to the formatting thread, and the statement
// groups it made of them. A batch is bounded: kBatchRows rows, or kBatchBytes of room
// (value bytes, a fixed cost per value, and the statement text each row repeats,
// counted as the rows come in), plus the row that passed the limit. A value's literal
// takes at most 4 bytes of UTF-16 per value byte (hexadecimal, or a text whose quotes
// are doubled) besides what its fixed cost covers (a date, a CAST), so a batch's text
// stays within 4 times its room: about 1.3 MiB with the rows. With one batch gathering,
// one formatting and the room of a third kept for reuse, the save holds under 8 MiB
// between decoding and the write buffers, whatever the table's size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/item.h"

namespace pendrel {

struct RowBatch {
    static constexpr std::size_t kBatchRows = 256;
    static constexpr std::size_t kBatchBytes = 256 * 1024;
    static constexpr std::size_t kValueCost = 64;  // an ITEM and its allocation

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
    std::size_t bytes = 0;  // the room counted so far
    std::u16string text;        // the statement groups, one after the other
    std::vector<Group> groups;  // one per row, once formatted

    // rowTextBytes: the bytes of statement text every row repeats (target, column list).
    void Add(std::uint32_t page, ROWS row, std::size_t rowTextBytes) {
        bytes += rowTextBytes;
        for (const ITEM& item : row) bytes += item.data.size() + kValueCost;
        rows.push_back(std::move(row));
        pages.push_back(page);
    }
    bool Full() const { return rows.size() >= kBatchRows || bytes >= kBatchBytes; }
    bool Empty() const { return rows.empty(); }
    // Empties the batch, keeping the room of its lists and text.
    void Clear() {
        rows.clear();
        pages.clear();
        bytes = 0;
        text.clear();
        groups.clear();
    }
};

}  // namespace pendrel

#pragma once
// Builds single data records on an otherwise zero page for the record tests.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/le.h"
#include "engine/page.h"

namespace pendrel::test {

struct TestVarColumn {
    std::vector<std::uint8_t> bytes;
    bool complex = false;
};

struct TestRecord {
    std::vector<std::uint8_t> fixed;   // bytes 4..F-1
    std::uint16_t columnCount = 1;
    std::optional<std::vector<int>> nullColumns;  // present: write a bitmap with these bits set
    std::optional<std::vector<TestVarColumn>> vars;  // present: write a variable part
};

// The record's bytes: status A, status B 0, F, fixed part, C, bitmap, v, end offsets, data.
inline std::vector<std::uint8_t> EncodeRecord(const TestRecord& rec) {
    std::vector<std::uint8_t> out(4);
    const auto put16 = [&out](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    out[0] = static_cast<std::uint8_t>((rec.nullColumns ? 0x10 : 0) | (rec.vars ? 0x20 : 0));
    if (out[0] == 0) out[0] = 0x40;  // any non-zero status without bitmap or variable part
    storeLE<std::uint16_t>(out.data() + 2, static_cast<std::uint16_t>(4 + rec.fixed.size()));
    out.insert(out.end(), rec.fixed.begin(), rec.fixed.end());
    put16(rec.columnCount);
    if (rec.nullColumns) {
        std::vector<std::uint8_t> bitmap((rec.columnCount + 7) / 8, 0);
        for (int k : *rec.nullColumns) bitmap[k / 8] |= static_cast<std::uint8_t>(1u << (k % 8));
        out.insert(out.end(), bitmap.begin(), bitmap.end());
    }
    if (rec.vars) {
        put16(static_cast<std::uint16_t>(rec.vars->size()));
        std::size_t end = out.size() + 2 * rec.vars->size();
        for (const TestVarColumn& v : *rec.vars) {
            end += v.bytes.size();
            put16(static_cast<std::uint16_t>(end | (v.complex ? 0x8000 : 0)));
        }
        for (const TestVarColumn& v : *rec.vars) out.insert(out.end(), v.bytes.begin(), v.bytes.end());
    }
    return out;
}

// A zero page holding the given bytes at offset r (cut at the page end).
inline PageBuffer PageWith(const std::vector<std::uint8_t>& bytes, std::size_t r) {
    PageBuffer page{};
    const std::size_t n = std::min(bytes.size(), kPageSize - r);
    std::copy_n(bytes.begin(), n, page.begin() + static_cast<std::ptrdiff_t>(r));
    return page;
}

// A page followed by zero guard bytes, so that a read past the page end sees
// known values instead of whatever memory follows.
struct GuardedPage {
    std::array<std::uint8_t, kPageSize + 64> bytes{};
    explicit GuardedPage(const PageBuffer& page) { std::copy(page.begin(), page.end(), bytes.begin()); }
    PageView view() const { return PageView(bytes.data(), kPageSize); }
};

}  // namespace pendrel::test

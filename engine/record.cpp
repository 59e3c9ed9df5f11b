#include "engine/record.h"

#include <algorithm>

namespace pendrel {

std::optional<RecordCut> CutRecord(PageView page, std::uint16_t r) {
    const std::size_t start = r;
    // The four header bytes (status A, status B, F) must lie inside the page.
    if (start + 4 > kPageSize) return std::nullopt;
    const std::uint8_t* p = page.data();

    RecordCut cut;
    cut.offset = r;
    cut.statusA = p[start];
    const std::uint8_t statusB = p[start + 1];
    cut.fixedEnd = u16le(p + start + 2);
    if (statusB != 0 || cut.fixedEnd == 0 || cut.statusA == 0) return std::nullopt;
    const std::uint8_t type = RecordType(cut.statusA);
    if (type == record_type::kForwardingStub || type >= record_type::kGhostIndex) return std::nullopt;
    const std::size_t countPos = start + cut.fixedEnd;
    // r + F at most 8192, and the column count itself must fit in the page.
    if (countPos + 2 > kPageSize) return std::nullopt;
    cut.columnCount = u16le(p + countPos);
    if (cut.columnCount < 1 || cut.columnCount > 8192) return std::nullopt;

    std::size_t bitmapBytes = 0;
    if (cut.hasNullBitmap()) {
        bitmapBytes = (static_cast<std::size_t>(cut.columnCount) + 7) / 8;
        const std::size_t bitmapPos = countPos + 2;
        if (bitmapPos + bitmapBytes > kPageSize) return std::nullopt;
        cut.nullBitmap = page.subspan(bitmapPos, bitmapBytes);
    }

    // Variable part: the count follows the bitmap; both count bytes must lie in the page.
    const std::size_t varCountPos = countPos + 2 + bitmapBytes;
    if ((cut.statusA & kRecordHasVariablePart) == 0 || varCountPos + 2 > kPageSize) return cut;
    cut.storedVariableCount = u16le(p + varCountPos);
    const std::size_t entriesPos = varCountPos + 2;
    cut.firstVariableStart =
        static_cast<std::uint32_t>(entriesPos - start + 2 * static_cast<std::size_t>(cut.storedVariableCount));
    // Only the entries whose two bytes lie inside the page.
    const std::size_t entries = std::min<std::size_t>(cut.storedVariableCount, (kPageSize - entriesPos) / 2);
    cut.variableEntries = page.subspan(entriesPos, 2 * entries);
    return cut;
}

bool ClaimsToBeRow(PageView page, std::uint16_t r) {
    if (r >= kPageSize) return false;
    const std::uint8_t statusA = page[r];
    const std::uint8_t type = RecordType(statusA);
    return statusA != 0 && (type == record_type::kPrimary || type == record_type::kForwarded);
}

std::optional<std::span<const std::uint8_t>> FixedColumnBytes(PageView page, const RecordCut& cut,
                                                              std::uint32_t o, std::uint32_t length) {
    const std::uint64_t from = static_cast<std::uint64_t>(cut.offset) + o;
    if (from >= kPageSize || length > kPageSize - from) return std::nullopt;
    return page.subspan(static_cast<std::size_t>(from), length);
}

std::optional<VariableColumnBytes> VariableColumnValue(PageView page, const RecordCut& cut, std::size_t n) {
    if (n < 1 || n > cut.variableColumnCount()) return std::nullopt;
    const VariableColumn column = cut.variableColumn(n - 1);
    const std::uint32_t s = column.start;
    const std::uint32_t e = column.end;
    if (!(0 < s && s <= e && e < kPageSize)) return std::nullopt;
    if (static_cast<std::size_t>(cut.offset) + e > kPageSize) return std::nullopt;
    return VariableColumnBytes{page.subspan(cut.offset + static_cast<std::size_t>(s), e - s), column.complex};
}

}  // namespace pendrel

#pragma once
// Cutting a data record into its parts: fixed part, column count, null bitmap
// and the end offsets of the variable-length columns. The cut never reads past
// the page buffer; a record whose structures do not fit is refused.

#include <cstdint>
#include <optional>
#include <span>

#include "engine/page.h"

namespace pendrel {

// Status byte A of a record.
inline constexpr std::uint8_t kRecordHasNullBitmap = 0x10;
inline constexpr std::uint8_t kRecordHasVariablePart = 0x20;

// Record type, bits 1-3 of status A.
inline constexpr std::uint8_t RecordType(std::uint8_t statusA) { return static_cast<std::uint8_t>((statusA >> 1) & 7); }
namespace record_type {
inline constexpr std::uint8_t kPrimary = 0;
inline constexpr std::uint8_t kForwarded = 1;
inline constexpr std::uint8_t kForwardingStub = 2;
inline constexpr std::uint8_t kGhostIndex = 5;
inline constexpr std::uint8_t kGhostData = 6;
inline constexpr std::uint8_t kGhostVersion = 7;
}  // namespace record_type

// End-offset entry of a variable column: bits 0-12 the end offset, bit 15 the complex mark.
inline constexpr std::uint16_t kVarEndOffsetMask = 0x1FFF;
inline constexpr std::uint16_t kVarComplexBit = 0x8000;

// One variable column present in the record. Offsets are relative to the record start.
struct VariableColumn {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    bool complex = false;  // a text pointer or large-value root instead of the value
};

struct RecordCut {
    std::uint16_t offset = 0;       // r: page offset of the record
    std::uint8_t statusA = 0;
    std::uint16_t fixedEnd = 0;     // F: offset of the column count; fixed columns lie in 4..F-1
    std::uint16_t columnCount = 0;  // C: 1..8192
    // ceil(C / 8) bytes of the page when present, empty otherwise: the cut lives no longer than the page.
    std::span<const std::uint8_t> nullBitmap;
    std::uint16_t storedVariableCount = 0;  // v as stored in the record
    // The end-offset entries, two bytes each, that lie inside the page; fewer than
    // storedVariableCount when the array runs over the page end. A view of the page like
    // nullBitmap, so that cutting a record allocates nothing.
    std::span<const std::uint8_t> variableEntries;
    // Where the first variable column starts: just past all v stored entries, even those
    // cut off at the page end.
    std::uint32_t firstVariableStart = 0;

    bool hasNullBitmap() const { return (statusA & kRecordHasNullBitmap) != 0; }
    // True when the record has a null bitmap and column k's bit exists (k < C) and is set.
    bool isNull(std::size_t k) const {
        if (!hasNullBitmap() || k >= columnCount) return false;
        return (nullBitmap[k / 8] >> (k % 8)) & 1u;
    }
    std::size_t variableColumnCount() const { return variableEntries.size() / 2; }
    // Variable column i, 0-based and below variableColumnCount(): it starts where
    // column i-1 ends.
    VariableColumn variableColumn(std::size_t i) const {
        const std::uint16_t entry = u16le(variableEntries.data() + 2 * i);
        VariableColumn column;
        column.start = i == 0 ? firstVariableStart : u16le(variableEntries.data() + 2 * (i - 1)) & kVarEndOffsetMask;
        column.end = entry & kVarEndOffsetMask;
        column.complex = (entry & kVarComplexBit) != 0;
        return column;
    }
};

// Checks and cuts the record at page offset r; nothing when the record is refused.
// Ghost records (rows deleted but not yet cleaned away) and forwarding stubs (which
// only point to the row's new place, where it is met again) are not rows.
std::optional<RecordCut> CutRecord(PageView page, std::uint16_t r);

// Whether the record at page offset r says it is a row (a primary or forwarded record),
// whether or not it can then be cut; ghosts, stubs and cleared slots are not.
bool ClaimsToBeRow(PageView page, std::uint16_t r);

// The `length` bytes of a fixed column at offset o of the record; nothing when they
// do not lie wholly inside the page (the caller then stores the NULL marker).
std::optional<std::span<const std::uint8_t>> FixedColumnBytes(PageView page, const RecordCut& cut,
                                                              std::uint32_t o, std::uint32_t length);

struct VariableColumnBytes {
    std::span<const std::uint8_t> bytes;
    bool complex = false;
};

// Variable column n (1-based). Nothing when the record holds fewer than n variable
// columns, when 0 < s <= e < 8192 does not hold, or when the value would pass the page
// end. A value with s == e is a zero-length value: an empty span.
std::optional<VariableColumnBytes> VariableColumnValue(PageView page, const RecordCut& cut, std::size_t n);

}  // namespace pendrel

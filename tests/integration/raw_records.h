// A minimal reader of data-page records, kept apart from the program's record
// decoder so that a test can compare the two: it finds the data pages of a table
// by their header, walks the slot array and splits each record into its fixed
// part, null bitmap and variable columns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace pendrel::testing {

inline constexpr std::size_t kRawPageSize = 8192;

// One record of a data page, split by its own header; views into the page.
struct RawRecord {
    std::span<const std::uint8_t> bytes;   // the whole record as far as the page holds it
    std::uint16_t fixedEnd = 0;            // offset of the column count
    std::uint16_t columnCount = 0;
    std::span<const std::uint8_t> nullBitmap;  // empty when the record has none
    std::vector<std::uint16_t> variableEnds;   // end offsets as stored (bit 15: not in row)
    std::uint32_t variableStart = 0;           // first byte after the offset array

    // Whether the null bitmap marks the column with this (0-based) bit. A bit past the
    // record's column count belongs to a column added after the record was written.
    bool IsNull(std::size_t bit) const;
    bool HasColumnBit(std::size_t bit) const { return bit < columnCount; }
    // The fixed-part bytes at the offset, nothing when they lie past the fixed part.
    std::optional<std::span<const std::uint8_t>> Fixed(std::uint32_t offset, std::uint32_t length) const;
    // Variable column n (1-based): nothing when the record has fewer, or the value is
    // stored out of the row (bit 15 of its end offset).
    enum class VariableState { Present, Absent, OutOfRow, Damaged };
    VariableState Variable(std::int32_t n, std::span<const std::uint8_t>& value) const;
};

// Splits a record; nothing when its header points outside the bytes.
std::optional<RawRecord> SplitRecord(std::span<const std::uint8_t> bytes);

// Whether the record at the start of the bytes holds a row's data: a primary or a
// forwarded record (not a forwarding stub, ghost, index or large-value record).
bool HoldsRowData(std::uint8_t statusA);

struct RawPageHeader {
    std::uint8_t type = 0;
    std::uint16_t indexId = 0;
    std::uint16_t slotCount = 0;
    std::uint32_t objectId = 0;
};
RawPageHeader ReadRawPageHeader(std::span<const std::uint8_t> page);

// The file's pages, with the bits that torn-page detection moved into the header put
// back into each sector; nothing when the file cannot be read.
std::optional<std::vector<std::uint8_t>> ReadRawPages(const std::filesystem::path& file);

// Calls back for every data record of every data page whose header the filter accepts.
void ForEachDataRecord(std::span<const std::uint8_t> pages, const std::function<bool(const RawPageHeader&)>& pageFilter,
                       const std::function<void(const RawRecord&)>& onRecord);

}  // namespace pendrel::testing

#include "raw_records.h"

#include <fstream>
#include <iterator>

namespace pendrel::testing {
namespace {

std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

bool RawRecord::IsNull(std::size_t bit) const {
    if (nullBitmap.empty() || bit / 8 >= nullBitmap.size()) return false;
    return ((nullBitmap[bit / 8] >> (bit % 8)) & 1) != 0;
}

std::optional<std::span<const std::uint8_t>> RawRecord::Fixed(std::uint32_t offset, std::uint32_t length) const {
    if (offset < 4 || offset + length > fixedEnd) return std::nullopt;
    return bytes.subspan(offset, length);
}

RawRecord::VariableState RawRecord::Variable(std::int32_t n, std::span<const std::uint8_t>& value) const {
    if (n < 1 || static_cast<std::size_t>(n) > variableEnds.size()) return VariableState::Absent;
    const auto index = static_cast<std::size_t>(n - 1);
    const std::uint32_t end = variableEnds[index] & 0x7FFFu;
    std::uint32_t start = variableStart;
    if (index > 0) start = variableEnds[index - 1] & 0x7FFFu;
    if (start > end || end > bytes.size()) return VariableState::Damaged;
    value = bytes.subspan(start, end - start);
    return (variableEnds[index] & 0x8000u) != 0 ? VariableState::OutOfRow : VariableState::Present;
}

bool HoldsRowData(std::uint8_t statusA) {
    const int type = (statusA >> 1) & 7;
    return type == 0 || type == 1;
}

std::optional<RawRecord> SplitRecord(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) return std::nullopt;
    RawRecord record;
    record.bytes = bytes;
    const std::uint8_t statusA = bytes[0];
    record.fixedEnd = U16(bytes, 2);
    std::size_t at = record.fixedEnd;
    if (at < 4 || at + 2 > bytes.size()) return std::nullopt;
    record.columnCount = U16(bytes, at);
    at += 2;
    if ((statusA & 0x10) != 0) {
        const std::size_t bitmapBytes = (record.columnCount + 7u) / 8u;
        if (at + bitmapBytes > bytes.size()) return std::nullopt;
        record.nullBitmap = bytes.subspan(at, bitmapBytes);
        at += bitmapBytes;
    }
    if ((statusA & 0x20) != 0) {
        if (at + 2 > bytes.size()) return std::nullopt;
        const std::uint16_t count = U16(bytes, at);
        at += 2;
        if (at + 2u * count > bytes.size()) return std::nullopt;
        for (std::uint16_t i = 0; i < count; ++i) record.variableEnds.push_back(U16(bytes, at + 2u * i));
        at += 2u * count;
    }
    record.variableStart = static_cast<std::uint32_t>(at);
    return record;
}

RawPageHeader ReadRawPageHeader(std::span<const std::uint8_t> page) {
    RawPageHeader header;
    header.type = page[1];
    header.indexId = U16(page, 6);
    header.slotCount = U16(page, 22);
    header.objectId = static_cast<std::uint32_t>(U16(page, 24) | (U16(page, 26) << 16));
    return header;
}

std::optional<std::vector<std::uint8_t>> ReadRawPages(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(bytes.size() - bytes.size() % kRawPageSize);
    for (std::size_t at = 0; at < bytes.size(); at += kRawPageSize) {
        std::uint8_t* page = bytes.data() + at;
        if ((U16(std::span<const std::uint8_t>(page, kRawPageSize), 4) & 0x0100) == 0) continue;
        std::uint32_t saved = 0;
        for (int i = 3; i >= 0; --i) saved = (saved << 8) | page[60 + i];
        // Each sector after the first keeps two bits of its last byte in the header's torn-bit word.
        for (std::size_t sector = 1; sector < kRawPageSize / 512; ++sector) {
            std::uint8_t& last = page[512 * sector + 511];
            last = static_cast<std::uint8_t>((last & 0xFC) | ((saved >> (2 * sector)) & 3));
        }
    }
    return bytes;
}

void ForEachDataRecord(std::span<const std::uint8_t> pages, const std::function<bool(const RawPageHeader&)>& pageFilter,
                       const std::function<void(const RawRecord&)>& onRecord) {
    for (std::size_t at = 0; at + kRawPageSize <= pages.size(); at += kRawPageSize) {
        const std::span<const std::uint8_t> page = pages.subspan(at, kRawPageSize);
        const RawPageHeader header = ReadRawPageHeader(page);
        if (header.type != 1 || !pageFilter(header)) continue;
        for (std::size_t slot = 0; slot < header.slotCount; ++slot) {
            const std::size_t slotAt = kRawPageSize - 2 * (slot + 1);
            if (slotAt < 96) break;
            const std::uint16_t offset = U16(page, slotAt);
            if (offset < 96 || offset >= slotAt || !HoldsRowData(page[offset])) continue;
            // The record's own offsets bound it; the slot array bounds the page's records.
            const std::optional<RawRecord> record = SplitRecord(page.subspan(offset, slotAt - offset));
            if (record) onRecord(*record);
        }
    }
}

}  // namespace pendrel::testing

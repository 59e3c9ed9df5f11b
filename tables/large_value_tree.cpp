#include "tables/large_value_tree.h"

#include <algorithm>

#include "engine/recovery_session.h"

namespace pendrel {
namespace {

// Offsets inside a text-page record.
constexpr std::size_t kRecordLength = 2;
constexpr std::size_t kValueId = 4;
constexpr std::size_t kRecordType = 12;
constexpr std::size_t kDataStart = 14;
constexpr std::size_t kSmallRootLength = 14;
constexpr std::size_t kSmallRootStart = 20;
constexpr std::size_t kChildCount = 16;
constexpr std::size_t kNodeEntries = 20;
constexpr std::size_t kNodeEntrySize = 16;
constexpr std::size_t kLargeRootEntries = 24;
constexpr std::size_t kLargeRootEntrySize = 12;

// Text pages carry header version 1 and page type 3 or 4: the page's first word is 0x0301 or 0x0401.
bool IsTextPage(PageView page) {
    const std::uint16_t word = loadLE<std::uint16_t>(page.data());
    return word == 0x0301 || word == 0x0401;
}

std::optional<LargeValueRecord> ValueBytes(PageView page, std::size_t from, std::size_t length) {
    if (from + length > kPageSize) return std::nullopt;
    LargeValueRecord record;
    record.bytes.assign(page.begin() + static_cast<std::ptrdiff_t>(from),
                        page.begin() + static_cast<std::ptrdiff_t>(from + length));
    record.size = length;
    return record;
}

// Children of a node: entries of `entrySize` bytes from `first`, the page id at
// `pageAt` (its file id right after it) and the slot at `slotAt` of each entry; only
// entries wholly inside the page.
LargeValueRecord Children(PageView page, std::size_t first, std::size_t count, std::size_t entrySize,
                          std::size_t pageAt, std::size_t slotAt) {
    LargeValueRecord record;
    record.node = true;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = first + i * entrySize;
        if (entry + entrySize > kPageSize) break;
        record.children.push_back({u32le(page.data() + entry + pageAt), u16le(page.data() + entry + slotAt),
                                   u16le(page.data() + entry + pageAt + 4)});
        // Each entry starts with the end of its part in the value (4 bytes in a large root, 8 in a node).
        record.size = entrySize == 16 ? loadLE<std::uint64_t>(page.data() + entry) : u32le(page.data() + entry);
    }
    return record;
}

// Page offset of the record of slot `slot`; nothing when the slot entry lies in the
// page header or the offset is outside 96..8192 (a record never starts in the header).
std::optional<std::size_t> RecordOffset(PageView page, std::uint16_t slot) {
    const std::size_t entryFromEnd = 2 * (static_cast<std::size_t>(slot) + 1);
    if (entryFromEnd > kPageSize - kPageHeaderSize) return std::nullopt;
    const std::size_t r = slotOffset(page, slot);
    if (r < kPageHeaderSize || r > kPageSize) return std::nullopt;
    return r;
}

// Reads the page of `where` when it is a text page, with its torn bits restored.
bool ReadTextPage(CVantorSQLParser& session, LargeValueLocation where, PageBuffer& buffer) {
    if (!session.ReadPage(session.PageNumber(where.file, where.page), buffer)) return false;
    if (!IsTextPage(buffer)) return false;
    if (PageHeader::read(buffer).tornBitsInEffect()) RestoreTornBits(buffer);
    return true;
}

// One key for a page of any file and a 16-bit slot or offset on it.
std::uint64_t PlaceKey(LargeValueLocation where, std::uint64_t slotOrOffset) {
    return (LinkAddress(where.file, where.page).Key() << 16) | slotOrOffset;
}

}  // namespace

LargeValueLocation PointerLocation(std::span<const std::uint8_t> pointer) {
    return {loadLE<std::uint32_t>(pointer, 8), loadLE<std::uint16_t>(pointer, 14), loadLE<std::uint16_t>(pointer, 12)};
}

std::optional<LargeValueRecord> ParseLargeValueRecord(PageView page, std::uint16_t slot) {
    const std::optional<std::size_t> offset = RecordOffset(page, slot);
    if (!offset) return std::nullopt;
    const std::size_t r = *offset;
    const auto field16 = [&](std::size_t at) -> std::uint16_t {
        return loadLE<std::uint16_t>(std::span<const std::uint8_t>(page), r + at);
    };
    const std::uint16_t type = field16(kRecordType);
    std::optional<LargeValueRecord> record;
    switch (type) {
        case large_value_record::kData: {
            const std::size_t length = field16(kRecordLength);
            if (length <= kDataStart) return std::nullopt;
            record = ValueBytes(page, r + kDataStart, length - kDataStart);
            break;
        }
        case large_value_record::kSmallRoot:
            record = ValueBytes(page, r + kSmallRootStart, field16(kSmallRootLength));
            break;
        case large_value_record::kInternalNode:
            // Each entry is a 16-byte pointer: page number at 8, slot at 14.
            record = Children(page, r + kNodeEntries, field16(kChildCount), kNodeEntrySize, 8, 14);
            break;
        case large_value_record::kLargeRoot:
        case large_value_record::kLargeRootYukon:
            // Each entry is a pointer without its first 4 bytes: page number at 4, slot at 10.
            record = Children(page, r + kLargeRootEntries, field16(kChildCount), kLargeRootEntrySize, 4, 10);
            break;
        default: return std::nullopt;
    }
    if (record) {
        record->type = type;
        record->valueId = loadLE<std::uint64_t>(std::span<const std::uint8_t>(page), r + kValueId);
    }
    return record;
}

std::optional<LargeValueRecord> ReadLargeValueRecord(CVantorSQLParser& session, LargeValueLocation where) {
    PageBuffer page{};
    if (!ReadTextPage(session, where, page)) return std::nullopt;
    return ParseLargeValueRecord(page, where.slot);
}

CLargeValueWalk::CLargeValueWalk(CVantorSQLParser& session)
    : session_(session), limit_(std::min(kMaxLargeValueBytes, session.Pages().TotalSize())) {}

std::optional<LargeValueRecord> CLargeValueWalk::Visit(LargeValueLocation where) {
    std::optional<LargeValueRecord> record = Read(where);
    if (!record || (check_ && !check_(PageHeader::read(page_), *record))) {
        broken_ = true;
        return std::nullopt;
    }
    return record;
}

std::optional<LargeValueRecord> CLargeValueWalk::Read(LargeValueLocation where) {
    if (!visitedSlots_.insert(PlaceKey(where, where.slot)).second) return std::nullopt;
    if (!ReadTextPage(session_, where, page_)) return std::nullopt;
    // Two slots of a damaged page may point at the same record: it is read once all the same.
    const std::optional<std::size_t> r = RecordOffset(page_, where.slot);
    if (!r || !visitedRecords_.insert(PlaceKey(where, *r)).second) {
        return std::nullopt;
    }
    return ParseLargeValueRecord(page_, where.slot);
}

bool CLargeValueWalk::AppendValue(LargeValueLocation where, LargeValueOutput out, std::size_t depth) {
    std::optional<LargeValueRecord> record = Visit(where);
    if (!record) return true;
    if (!record->node) return AppendBytes(record->bytes, out);
    if (depth >= kMaxLargeValueDepth) {
        broken_ = true;
        return true;
    }
    return AppendChildren(record->children, out, depth + 1);
}

bool CLargeValueWalk::AppendChildren(std::span<const LargeValueLocation> children, LargeValueOutput out,
                                     std::size_t depth) {
    for (const LargeValueLocation& child : children) {
        if (!AppendValue(child, out, depth)) return false;
    }
    return true;
}

bool CLargeValueWalk::AppendBytes(std::span<const std::uint8_t> bytes, LargeValueOutput out) {
    const std::uint64_t room = limit_ - written_;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), room));
    if (!out.Append(bytes.first(n))) {
        broken_ = true;
        return false;
    }
    written_ += n;
    if (n != bytes.size()) broken_ = true;
    return n == bytes.size();  // a value at its bound ends the walk
}

}  // namespace pendrel

#include "engine/deleted_records.h"

#include <algorithm>
#include <bitset>
#include <utility>

#include "engine/record.h"

namespace pendrel {
namespace {

// Status A bits no data record sets (bit 0 is unused, bit 7 reserved).
constexpr std::uint8_t kUnusedStatusBits = 0x81;
constexpr std::uint8_t kRecordHasVersionTag = 0x40;
constexpr std::size_t kVersionTagSize = 14;
constexpr std::uint16_t kForwardingStubSize = 9;
// No row keeps more than this in its record; larger values go to other pages.
constexpr std::size_t kMostRecordBytes = 8060;

bool IsDataRecordType(std::uint8_t statusA) {
    const std::uint8_t type = RecordType(statusA);
    return type == record_type::kPrimary || type == record_type::kGhostData;
}

std::size_t BitmapBytes(std::uint16_t columnCount) { return (static_cast<std::size_t>(columnCount) + 7) / 8; }

// The record at r if it has one of the forms and every structure fits before `limit`;
// its length, or 0 when it is refused.
std::uint16_t WholeRecordLength(PageView page, std::size_t r, std::size_t limit, std::span<const RowForm> forms) {
    if (r + 4 > limit) return 0;
    const std::uint8_t* p = page.data();
    const std::uint8_t statusA = p[r];
    if ((statusA & kUnusedStatusBits) != 0 || !IsDataRecordType(statusA) || (statusA & kRecordHasNullBitmap) == 0)
        return 0;
    if (p[r + 1] != 0) return 0;
    const std::uint16_t fixedEnd = u16le(p + r + 2);
    const std::size_t countPos = r + fixedEnd;
    if (fixedEnd < 4 || countPos + 2 > limit) return 0;
    const std::uint16_t columnCount = u16le(p + countPos);
    const auto form = std::find_if(forms.begin(), forms.end(), [&](const RowForm& f) {
        return f.fixedEnd == fixedEnd && f.columnCount == columnCount;
    });
    if (form == forms.end()) return 0;
    std::size_t end = countPos + 2 + BitmapBytes(columnCount);
    if (end > limit) return 0;
    if ((statusA & kRecordHasVariablePart) != 0) {
        if (end + 2 > limit) return 0;
        const std::uint16_t variables = u16le(p + end);
        if (variables == 0 || variables > form->variableCount) return 0;
        const std::size_t entries = end + 2;
        end = entries + 2 * static_cast<std::size_t>(variables);
        if (end > limit) return 0;
        // Each value ends where the next begins: the end offsets never fall back and
        // the last one closes the record.
        for (std::size_t i = 0; i < variables; ++i) {
            const std::size_t valueEnd = r + (u16le(p + entries + 2 * i) & kVarEndOffsetMask);
            if (valueEnd < end || valueEnd > limit) return 0;
            end = valueEnd;
        }
    }
    if ((statusA & kRecordHasVersionTag) != 0) end += kVersionTagSize;
    if (end > limit || end - r > kMostRecordBytes) return 0;
    return static_cast<std::uint16_t>(end - r);
}

}  // namespace

std::u16string_view DeletedKindName(DeletedKind kind) {
    switch (kind) {
        case DeletedKind::Ghost: return u"ghost";
        case DeletedKind::Unreferenced: return u"unreferenced";
        case DeletedKind::DeallocatedPage: return u"deallocated page";
        case DeletedKind::UnknownObject: return u"unknown object";
    }
    return u"";
}

std::uint16_t RecordLength(PageView page, std::uint16_t r) {
    const std::size_t start = r;
    if (start + 4 > kPageSize) return 0;
    const std::uint8_t* p = page.data();
    const std::uint8_t statusA = p[start];
    if (RecordType(statusA) == record_type::kForwardingStub)
        return start + kForwardingStubSize <= kPageSize ? kForwardingStubSize : 0;
    const std::size_t countPos = start + u16le(p + start + 2);
    if (countPos + 2 > kPageSize) return 0;
    const std::uint16_t columnCount = u16le(p + countPos);
    std::size_t end = countPos + 2 + ((statusA & kRecordHasNullBitmap) != 0 ? BitmapBytes(columnCount) : 0);
    if ((statusA & kRecordHasVariablePart) != 0 && end + 2 <= kPageSize) {
        const std::uint16_t variables = u16le(p + end);
        end += 2 + 2 * static_cast<std::size_t>(variables);
        if (end > kPageSize) return 0;
        if (variables != 0) end = std::max(end, start + (u16le(p + end - 2) & kVarEndOffsetMask));
    }
    if ((statusA & kRecordHasVersionTag) != 0) end += kVersionTagSize;
    if (end > kPageSize) return 0;
    return static_cast<std::uint16_t>(end - start);
}

RowForm FormOfRecord(PageView page, std::uint16_t r) {
    const std::size_t start = r;
    if (start + 4 > kPageSize || !IsDataRecordType(page[start]) || page[start] == 0) return {};
    const std::uint16_t fixedEnd = u16le(page.data() + start + 2);
    const std::size_t countPos = start + fixedEnd;
    if (fixedEnd < 4 || countPos + 2 > kPageSize) return {};
    RowForm form{fixedEnd, u16le(page.data() + countPos), 0};
    const std::size_t varCountPos = countPos + 2 + BitmapBytes(form.columnCount);
    if ((page[start] & kRecordHasVariablePart) != 0 && varCountPos + 2 <= kPageSize)
        form.variableCount = u16le(page.data() + varCountPos);
    return form;
}

std::vector<DeletedRecordSpot> FindDeletedRecords(PageView page, std::span<const RowForm> forms) {
    std::vector<DeletedRecordSpot> spots;
    // A slot count the page fetch refuses leaves no way to tell records from free space.
    const std::size_t slotCount = loadLE<std::uint16_t>(page.data() + page_header::kSlotCount);
    if (slotCount >= 8190) return spots;
    const std::size_t slots = std::min<std::size_t>(slotCount, kSlotEntriesInPage);
    const std::size_t slotArrayStart = kPageSize - 2 * slots;

    // The bytes the slots' records take; free space is what lies between them.
    std::vector<std::pair<std::size_t, std::size_t>> taken;
    std::bitset<kPageSize> named;
    for (std::size_t slot = 0; slot < slots; ++slot) {
        const std::uint16_t r = slotOffset(page, slot);
        if (!slotOffsetUsable(r) || named.test(r)) continue;
        named.set(r);
        const std::uint16_t length = RecordLength(page, r);
        // A record that cannot be measured still holds its header bytes.
        taken.emplace_back(r, r + std::max<std::size_t>(length, 4));
        if (length != 0 && page[r] != 0 && (page[r] & kUnusedStatusBits) == 0 &&
            RecordType(page[r]) == record_type::kGhostData) {
            spots.push_back({r, length, DeletedKind::Ghost});
        }
    }
    std::sort(taken.begin(), taken.end());

    std::size_t from = kPageHeaderSize;
    auto scanGap = [&](std::size_t limit) {
        for (std::size_t r = from; r + 4 <= limit;) {
            const std::uint16_t length = WholeRecordLength(page, r, limit, forms);
            if (length == 0) {
                ++r;
                continue;
            }
            spots.push_back({static_cast<std::uint16_t>(r), length, DeletedKind::Unreferenced});
            r += length;
        }
    };
    for (const auto& [start, end] : taken) {
        if (start > from) scanGap(std::min(start, slotArrayStart));
        from = std::max(from, end);
    }
    if (from < slotArrayStart) scanGap(slotArrayStart);
    return spots;
}

std::vector<DeletedRecordSpot> FindSlotRecords(PageView page, DeletedKind kind) {
    std::vector<DeletedRecordSpot> spots;
    const std::size_t slotCount = loadLE<std::uint16_t>(page.data() + page_header::kSlotCount);
    if (slotCount >= 8190) return spots;  // none: the slots cannot be trusted
    std::bitset<kPageSize> found;
    for (std::size_t slot = 0; slot < std::min<std::size_t>(slotCount, kSlotEntriesInPage); ++slot) {
        const std::uint16_t r = slotOffset(page, slot);
        if (!slotOffsetUsable(r) || found.test(r)) continue;
        if (page[r] == 0 || (page[r] & kUnusedStatusBits) != 0 || RecordType(page[r]) != record_type::kPrimary) continue;
        const std::uint16_t length = RecordLength(page, r);
        if (length == 0) continue;
        found.set(r);
        spots.push_back({r, length, kind});
    }
    return spots;
}

std::vector<DeletedRecordSpot> FindRecordsOfGivenUpPage(PageView page, std::span<const RowForm> forms) {
    std::vector<DeletedRecordSpot> spots = FindDeletedRecords(page, forms);
    const std::vector<DeletedRecordSpot> named = FindSlotRecords(page, DeletedKind::DeallocatedPage);
    spots.insert(spots.end(), named.begin(), named.end());
    for (DeletedRecordSpot& spot : spots) spot.kind = DeletedKind::DeallocatedPage;
    std::sort(spots.begin(), spots.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    return spots;
}

void MarkAsPrimaryRecord(std::span<std::uint8_t, kPageSize> page, std::uint16_t r) {
    if (r >= kPageSize) return;
    constexpr std::uint8_t kTypeBits = 0x0E;
    page[r] = static_cast<std::uint8_t>(page[r] & ~kTypeBits);
}

}  // namespace pendrel

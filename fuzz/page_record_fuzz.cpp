// Fuzz target: the page header, torn-bit restoration, the slot array and the
// record cut on one page of arbitrary bytes, for uncompressed records and for
// compressed ones with the page's CI record. Every byte run the cuts hand out must
// lie inside the page. The search for deleted records on the same page must give
// records inside the free space that no slot's record overlaps, each of a form asked
// for, and its work stays linear in the page size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/deleted_records.h"
#include "engine/page.h"
#include "engine/record.h"
#include "fuzz/fuzz_workspace.h"
#include "tables/compressed_record.h"
#include "tables/page_compression.h"

namespace {

using namespace pendrel;

bool InsidePage(PageView page, std::span<const std::uint8_t> bytes) {
    return bytes.data() >= page.data() && bytes.data() + bytes.size() <= page.data() + kPageSize;
}

void CheckCut(PageView page, std::uint16_t r, const RecordCut& cut) {
    PENDREL_FUZZ_CHECK(cut.offset == r);
    PENDREL_FUZZ_CHECK(cut.columnCount >= 1 && cut.columnCount <= 8192);
    PENDREL_FUZZ_CHECK(static_cast<std::size_t>(r) + cut.fixedEnd + 2 <= kPageSize);
    PENDREL_FUZZ_CHECK(cut.nullBitmap.size() == (cut.hasNullBitmap() ? (cut.columnCount + 7u) / 8u : 0u));
    PENDREL_FUZZ_CHECK(cut.variableColumnCount() <= cut.storedVariableCount);
    PENDREL_FUZZ_CHECK(cut.variableEntries.empty() || InsidePage(page, cut.variableEntries));
    // Column bits exist for k < C only; the last one reads the bitmap's last byte.
    PENDREL_FUZZ_CHECK(!cut.isNull(cut.columnCount));
    if (cut.isNull(cut.columnCount - 1u)) PENDREL_FUZZ_CHECK(cut.hasNullBitmap());

    // The fixed part as a whole, and columns at its edges.
    const std::uint32_t fixedEnd = cut.fixedEnd;
    for (const std::uint32_t o : {0u, 4u, fixedEnd - 1u, fixedEnd}) {
        for (const std::uint32_t length : {1u, 8u, fixedEnd}) {
            if (const auto bytes = FixedColumnBytes(page, cut, o, length)) {
                PENDREL_FUZZ_CHECK(bytes->size() == length && InsidePage(page, *bytes));
            }
        }
    }
    PENDREL_FUZZ_CHECK(!FixedColumnBytes(page, cut, 0xFFFFFFFFu, 1));
    PENDREL_FUZZ_CHECK(!FixedColumnBytes(page, cut, 4, 0xFFFFFFFFu));

    // The first columns and the last ones: a damaged count gives thousands of them.
    const std::size_t count = cut.variableColumnCount();
    for (std::size_t n = 0; n <= count + 1; n = n == 64 && count > 128 ? count - 64 : n + 1) {
        const auto value = VariableColumnValue(page, cut, n);
        if (!value) continue;
        PENDREL_FUZZ_CHECK(n >= 1 && n <= cut.variableColumnCount());
        // A zero-length value (an empty string) is a value too.
        PENDREL_FUZZ_CHECK(value->bytes.empty() || InsidePage(page, value->bytes));
        PENDREL_FUZZ_CHECK(value->complex == cut.variableColumn(n - 1).complex);
    }
}

// A row-compressed record: every value inside the page, within the cut's length, and
// what the page's CI record makes of it bounded by the anchor and dictionary.
void CheckCompressedCut(PageView page, std::uint16_t r, const CompressedRecordCut& cut,
                        const std::optional<PageCompressionInfo>& info) {
    PENDREL_FUZZ_CHECK(cut.offset == r && !cut.columns.empty());
    PENDREL_FUZZ_CHECK(static_cast<std::size_t>(r) + cut.length <= kPageSize);
    for (std::size_t k = 0; k < cut.columns.size(); ++k) {
        const CompressedColumn& column = cut.columns[k];
        PENDREL_FUZZ_CHECK(column.bytes.empty() || InsidePage(page, column.bytes));
        PENDREL_FUZZ_CHECK(column.bytes.empty() || column.bytes.data() + column.bytes.size() <= page.data() + r + cut.length);
        const auto value = ApplyPageCompression(info ? &*info : nullptr, column, k);
        if (value) PENDREL_FUZZ_CHECK(value->size() <= kPageSize);
    }
}

void CheckCompressionInfo(PageView page, const PageCompressionInfo& info) {
    if (info.anchor) {
        for (const CompressedColumn& column : info.anchor->columns) {
            PENDREL_FUZZ_CHECK(column.bytes.empty() || InsidePage(page, column.bytes));
        }
    }
    for (const auto& entry : info.dictionary) PENDREL_FUZZ_CHECK(entry.empty() || InsidePage(page, entry));
}

// The deleted records of the page, searched with the form of the record slot 0 names
// (so that inputs built from real pages meet the deeper checks) and a common form.
void CheckDeletedRecords(PageView page, std::size_t slots) {
    std::vector<RowForm> forms{RowForm{8, 2, 1}};
    if (slots > 0 && slotOffsetUsable(slotOffset(page, 0))) {
        const RowForm form = FormOfRecord(page, slotOffset(page, 0));
        if (form.columnCount != 0) forms.push_back(form);
    }
    const std::size_t slotArrayStart = kPageSize - 2 * std::min(slots, kSlotEntriesInPage);
    std::vector<std::pair<std::size_t, std::size_t>> named;
    for (std::size_t slot = 0; slot < std::min(slots, kSlotEntriesInPage); ++slot) {
        const std::uint16_t r = slotOffset(page, slot);
        if (slotOffsetUsable(r)) named.emplace_back(r, r + std::max<std::size_t>(RecordLength(page, r), 4));
    }
    std::size_t previousEnd = 0;
    for (const DeletedRecordSpot& spot : FindDeletedRecords(page, forms)) {
        PENDREL_FUZZ_CHECK(spot.length > 0 && spot.offset + std::size_t{spot.length} <= kPageSize);
        if (spot.kind == DeletedKind::Ghost) {
            PENDREL_FUZZ_CHECK(std::any_of(named.begin(), named.end(), [&](const auto& n) { return n.first == spot.offset; }));
            continue;
        }
        PENDREL_FUZZ_CHECK(spot.kind == DeletedKind::Unreferenced);
        const std::size_t start = spot.offset;
        const std::size_t end = start + spot.length;
        PENDREL_FUZZ_CHECK(start >= kPageHeaderSize && end <= slotArrayStart && start >= previousEnd);
        previousEnd = end;
        for (const auto& [from, to] : named) PENDREL_FUZZ_CHECK(end <= from || start >= to);
        PENDREL_FUZZ_CHECK(RecordLength(page, spot.offset) == spot.length);
        const RowForm form = FormOfRecord(page, spot.offset);
        PENDREL_FUZZ_CHECK(std::any_of(forms.begin(), forms.end(), [&](const RowForm& f) {
            return f.fixedEnd == form.fixedEnd && f.columnCount == form.columnCount && form.variableCount <= f.variableCount;
        }));
    }
    // A page given up: every record a slot names or the free space holds, once, in page order, all measurable.
    std::size_t previousOffset = 0;
    bool first = true;
    for (const DeletedRecordSpot& spot : FindRecordsOfGivenUpPage(page, forms)) {
        PENDREL_FUZZ_CHECK(spot.kind == DeletedKind::DeallocatedPage);
        PENDREL_FUZZ_CHECK(spot.length > 0 && spot.offset + std::size_t{spot.length} <= kPageSize);
        PENDREL_FUZZ_CHECK(RecordLength(page, spot.offset) == spot.length);
        PENDREL_FUZZ_CHECK(first || spot.offset > previousOffset);
        previousOffset = spot.offset;
        first = false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PageBuffer page{};
    std::copy_n(data, std::min(size, kPageSize), page.begin());
    const PageHeader header = PageHeader::read(page);
    if (header.tornBitsInEffect()) {
        const PageBuffer before = page;
        RestoreTornBits(page);
        // Only the two low bits of each sector's last byte may change, never sector 0.
        for (std::size_t i = 0; i < kPageSize; ++i) {
            const bool sectorEnd = i % 512 == 511 && i >= 512;
            PENDREL_FUZZ_CHECK(sectorEnd ? (page[i] & ~3u) == (before[i] & ~3u) : page[i] == before[i]);
        }
    }
    const PageView view(page);
    // The slot array as the page fetch reads it (any slot count below 8190), and every
    // raw slot value as an offset: the cut must refuse what does not fit without the
    // usability check in front.
    const std::size_t slots = header.slotCount < 8190 ? header.slotCount : 0;
    const std::optional<PageCompressionInfo> info = ReadPageCompressionInfo(view);
    if (info) CheckCompressionInfo(view, *info);
    // Each distinct offset is cut once: a damaged slot array repeating one offset thousands
    // of times says nothing new and would only multiply the work per input.
    std::vector<bool> cutAlready(0x10000, false);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        const std::uint16_t r = slotOffset(view, slot);
        if (slot >= kSlotEntriesInPage) PENDREL_FUZZ_CHECK(r == 0);
        if (cutAlready[r]) continue;
        cutAlready[r] = true;
        if (const auto cut = CutRecord(view, r)) CheckCut(view, r, *cut);
        if (const auto cut = CutCompressedRecord(view, r)) CheckCompressedCut(view, r, *cut, info);
    }
    CheckDeletedRecords(view, slots);
    // Offsets near and past the page end.
    for (const std::uint16_t r : {std::uint16_t{8186}, std::uint16_t{8189}, std::uint16_t{8191}, std::uint16_t{8192},
                                  std::uint16_t{0xFFFF}}) {
        if (const auto cut = CutRecord(view, r)) CheckCut(view, r, *cut);
        if (const auto cut = CutCompressedRecord(view, r)) CheckCompressedCut(view, r, *cut, info);
    }
    return 0;
}

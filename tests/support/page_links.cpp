#include "tests/support/page_links.h"

#include <algorithm>
#include <optional>

#include "engine/deleted_records.h"

#include "engine/record.h"
#include "tests/support/bytes.h"
#include "tests/support/forwarded_record.h"

namespace pendrel::testsupport {
namespace {

// Text-page record types and where their child entries lie.
constexpr std::uint16_t kInternalNode = 2;
constexpr std::uint16_t kLargeRoot = 4;
constexpr std::uint16_t kLargeRootYukon = 5;

}  // namespace

void relinkPagePointers(std::span<std::uint8_t, kPageSize> page,
                        const std::function<PageAddress(std::uint32_t)>& placeOf) {
    std::uint8_t* p = page.data();
    // The file id of a pointer sits right after its page id.
    const auto fix = [&](std::size_t pageAt) {
        const std::uint32_t target = loadLE<std::uint32_t>(p + pageAt);
        if (target == 0) return;
        const PageAddress placed = placeOf(target);
        storeLE<std::uint32_t>(p + pageAt, placed.page);
        storeLE<std::uint16_t>(p + pageAt + 4, placed.file);
    };
    fix(page_header::kPrevPage);
    fix(page_header::kNextPage);

    const PageHeader header = PageHeader::read(PageView(page));
    for (std::size_t slot = 0; slot < header.slotCount; ++slot) {
        const std::uint16_t r = slotOffset(PageView(page), slot);
        if (!slotOffsetUsable(r)) continue;
        if (header.type == page_type::kData && RecordType(p[r]) == record_type::kForwardingStub) {
            fix(r + 1);  // the row id of the row's new place
        } else if (header.type == page_type::kData) {
            // A ghost keeps the pointers of the row it was: it is cut as that row.
            PageBuffer asRow{};
            std::copy(page.begin(), page.end(), asRow.begin());
            if (RecordType(p[r]) == record_type::kGhostData) MarkAsPrimaryRecord(asRow, r);
            const std::optional<RecordCut> cut = CutRecord(PageView(asRow), r);
            if (!cut) continue;
            for (std::size_t k = 0; k < cut->variableColumnCount(); ++k) {
                const VariableColumn column = cut->variableColumn(k);
                if (!column.complex || column.end <= column.start) continue;
                const std::size_t at = r + column.start;
                const std::size_t length = column.end - column.start;
                if (length == kBackPointerSize) {
                    fix(at + 2);  // a forwarded record's way back to its stub: column id, page, file, slot
                } else if (length == 16) {
                    fix(at + 8);  // text pointer: timestamp, page, file, slot
                } else if (length >= 24 && (length - 12) % 12 == 0) {
                    // In-row root or row-overflow pointer: 12-byte entries (end, page, file, slot) from 12.
                    for (std::size_t entry = at + 12; entry + 12 <= at + length; entry += 12) fix(entry + 4);
                }
            }
        } else if (header.type == page_type::kTextMix || header.type == page_type::kTextTree) {
            const std::uint16_t type = loadLE<std::uint16_t>(p + r + 12);
            const std::uint16_t count = loadLE<std::uint16_t>(p + r + 16);
            if (type == kInternalNode) {
                for (std::size_t i = 0; i < count && r + 20 + 16 * (i + 1) <= kPageSize; ++i) fix(r + 20 + 16 * i + 8);
            } else if (type == kLargeRoot || type == kLargeRootYukon) {
                for (std::size_t i = 0; i < count && r + 24 + 12 * (i + 1) <= kPageSize; ++i) fix(r + 24 + 12 * i + 4);
            }
        }
    }
}

}  // namespace pendrel::testsupport

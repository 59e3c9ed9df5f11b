#include "tests/support/forwarded_record.h"

#include <optional>
#include <stdexcept>

#include "engine/record.h"
#include "tests/support/page_builder.h"

namespace pendrel::testsupport {
namespace {

constexpr std::uint16_t kBackPointerColumnId = 1024;

Bytes RowId(std::uint32_t page, std::uint16_t file, std::uint16_t slot) {
    Bytes id;
    appendLE<std::uint32_t>(id, page);
    appendLE<std::uint16_t>(id, file);
    appendLE<std::uint16_t>(id, slot);
    return id;
}

// The row's record with the back pointer added as its last variable column.
Bytes ForwardedRecord(PageView page, const RecordCut& cut, const Bytes& backPointer) {
    const std::size_t count = cut.variableColumnCount();
    if (count == 0) throw std::invalid_argument("the record has no variable column");
    const std::size_t offsets = cut.fixedEnd + 2 + cut.nullBitmap.size() + 2;  // the end-offset array
    const std::size_t end = cut.variableColumn(count - 1).end;
    Bytes record(page.begin() + cut.offset, page.begin() + cut.offset + end);
    record[0] = static_cast<std::uint8_t>((record[0] & ~0x0E) | (record_type::kForwarded << 1));
    storeLE<std::uint16_t>(record.data() + offsets - 2, static_cast<std::uint16_t>(count + 1));
    // One more end offset: every column's data moves two bytes on.
    for (std::size_t k = 0; k < count; ++k) {
        std::uint8_t* entry = record.data() + offsets + 2 * k;
        storeLE<std::uint16_t>(entry, static_cast<std::uint16_t>(loadLE<std::uint16_t>(entry) + 2));
    }
    const std::size_t at = offsets + 2 * count;
    Bytes entry;
    appendLE<std::uint16_t>(entry, static_cast<std::uint16_t>((end + 2 + backPointer.size()) | kVarComplexBit));
    record.insert(record.begin() + static_cast<std::ptrdiff_t>(at), entry.begin(), entry.end());
    record.insert(record.end(), backPointer.begin(), backPointer.end());
    return record;
}

}  // namespace

std::uint16_t forwardRow(MdfBuilder& file, std::uint32_t from, std::uint16_t slot, std::uint32_t to) {
    const std::uint16_t r = slotOffset(file.page(from), slot);
    const std::optional<RecordCut> cut = CutRecord(file.page(from), r);
    if (!cut) throw std::invalid_argument("no row in the slot");
    Bytes backPointer;
    appendLE<std::uint16_t>(backPointer, kBackPointerColumnId);
    const Bytes stubId = RowId(from, 1, slot);
    backPointer.insert(backPointer.end(), stubId.begin(), stubId.end());

    PageBuilder target(file.page(to));
    const std::uint16_t newSlot = target.addRecord(ForwardedRecord(file.page(from), *cut, backPointer));
    file.setPage(to, target);

    Bytes stub = {static_cast<std::uint8_t>(record_type::kForwardingStub << 1)};
    const Bytes newId = RowId(to, 1, newSlot);
    stub.insert(stub.end(), newId.begin(), newId.end());
    std::copy(stub.begin(), stub.end(), file.page(from).begin() + r);
    return newSlot;
}

}  // namespace pendrel::testsupport

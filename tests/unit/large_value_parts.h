#pragma once
// The records right below a large value's root, for tests that damage one part of a value.

#include <optional>
#include <span>
#include <vector>

#include "engine/record.h"
#include "tables/large_value_reader.h"
#include "tables/large_value_root.h"
#include "tables/large_value_tree.h"
#include "tests/support/bytes.h"
#include "tests/support/mdf_builder.h"

namespace pendrel::test {

// The in-record bytes of variable column `column` of the record in `slot` (a text
// pointer or an in-row root); none when the record cannot be cut.
inline testsupport::Bytes InRecordValue(PageView page, std::uint16_t slot, std::size_t column) {
    const std::optional<RecordCut> cut = CutRecord(page, slotOffset(page, slot));
    const auto value = cut ? VariableColumnValue(page, *cut, column) : std::nullopt;
    return value ? testsupport::Bytes(value->bytes.begin(), value->bytes.end()) : testsupport::Bytes{};
}

// The root's children for a text pointer, the entries' parts for an in-row root.
inline std::vector<LargeValueLocation> PartsOf(testsupport::MdfBuilder& mdf, std::span<const std::uint8_t> inRecord) {
    if (inRecord.size() == kLargeValuePointerSize) {
        const LargeValueLocation root = PointerLocation(inRecord);
        const auto record = ParseLargeValueRecord(mdf.page(root.page), root.slot);
        return record ? record->children : std::vector<LargeValueLocation>{};
    }
    std::vector<LargeValueLocation> parts;
    for (const InRowRootEntry& entry : InRowRootEntries(inRecord)) parts.push_back(entry.where);
    return parts;
}

}  // namespace pendrel::test

#include "export/row_format_batch.h"

#include <cstring>
#include <utility>

#include "export/column_value_type.h"

namespace pendrel {
namespace {

// A row above this is written at once rather than held back: a batch's memory stays
// bounded by its limits plus one such row.
constexpr std::size_t kMaxHeldRowBytes = std::size_t{256} << 10;

constexpr std::u16string_view kSeparator = u", ";

bool FormatsAlone(const ITEM& item, const ValueType& type) {
    if (item.isNull || item.placeholder != 0 || item.inFile == 0) return true;
    return item.inFile == kLargeValueInMemory && IsScriptTextType(type.typeId);
}

}  // namespace

bool RowFormatBatch::TryAdd(const ROWS& row, const std::vector<ValueType>& types, const std::vector<bool>& inserted) {
    std::size_t rowBytes = 0;
    for (std::size_t k = 0; k < row.size(); ++k) {
        if (k < types.size() && inserted[k] && !FormatsAlone(row[k], types[k])) return false;
        rowBytes += row[k].data.size();
    }
    if (rowBytes > kMaxHeldRowBytes) return false;
    std::size_t offset = bytes.size();
    bytes.resize(offset + rowBytes);
    for (const ITEM& item : row) {
        held.push_back({offset, item.length(), item.inFile, item.placeholder, item.isNull});
        if (!item.data.empty()) std::memcpy(bytes.data() + offset, item.data.data(), item.data.size());
        offset += item.data.size();
    }
    rowEnds.push_back(held.size());
    return true;
}

void RowFormatBatch::Reset() {
    // A batch that took one large row does not keep its room.
    if (bytes.capacity() > 2 * kMaxBytes) bytes = {};
    if (groups.capacity() > 8 * kMaxBytes) groups = {};
    bytes.clear();
    held.clear();
    rowEnds.clear();
    groups.clear();
    groupEnds.clear();
    problems.clear();
}

StatementGroupFrame::StatementGroupFrame(const std::vector<ColumnDef>& columns, InsertFrame frame)
    : insert(std::move(frame)) {
    types.reserve(columns.size());
    inserted.reserve(columns.size());
    for (const ColumnDef& column : columns) {
        types.push_back(ColumnValueType(column));
        inserted.push_back(IsInsertedColumn(column));
    }
}

void FormatStatementGroups(RowFormatBatch& batch, const StatementGroupFrame& frame) {
    batch.groups.clear();
    batch.groupEnds.clear();
    batch.problems.clear();
    // Room for the usual case at once (a literal takes about two units per stored byte),
    // rather than growing by steps through a table's first batches.
    const std::size_t frameUnits = frame.insert.head.size() + frame.insert.tail.size() + kGroupEnd.size();
    batch.groups.reserve(batch.Rows() * frameUnits + 2 * batch.bytes.size() + 4 * batch.held.size());
    ITEM spare;  // a value that takes the converters' longer way, in the form they take
    std::size_t first = 0;
    for (std::size_t r = 0; r < batch.Rows(); ++r) {
        const std::size_t end = batch.rowEnds[r];
        batch.groups += frame.insert.head;
        const std::size_t valuesBegin = batch.groups.size();
        for (std::size_t k = 0; first + k < end && k < frame.types.size(); ++k) {
            if (!frame.inserted[k]) continue;
            const RowFormatBatch::HeldValue& value = batch.held[first + k];
            const std::span<const std::uint8_t> bytes(batch.bytes.data() + value.offset, value.length);
            std::u16string problem = AppendScriptLiteral(batch.groups, bytes, value.inFile, value.placeholder,
                                                         value.isNull, frame.types[k], spare);
            if (!problem.empty()) batch.problems.push_back({r, k, std::move(problem)});
            batch.groups += kSeparator;
        }
        // A row's value list ends without its last separator.
        if (batch.groups.size() - valuesBegin >= kSeparator.size() && batch.groups.ends_with(kSeparator)) {
            batch.groups.resize(batch.groups.size() - kSeparator.size());
        }
        batch.groups += frame.insert.tail;
        batch.groups += kGroupEnd;
        batch.groupEnds.push_back(batch.groups.size());
        first = end;
    }
}

}  // namespace pendrel

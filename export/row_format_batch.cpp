#include "export/row_format_batch.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/small_copy.h"
#include "export/column_value_type.h"
#include "export/sql_quoting.h"
#include "export/table_definition.h"

namespace pendrel {
namespace {

// A row above this is written at once rather than held back: a batch's memory stays
// bounded by its limits plus one such row.
constexpr std::size_t kMaxHeldRowBytes = std::size_t{256} << 10;
// Values a batch takes room for at once; a batch of wide rows grows past it as needed.
constexpr std::size_t kHeldValuesRoom = 16384;

// A large binary value held in memory: loaded from a bulk file through a temporary table.
bool IsBulkValue(std::int32_t inFile, bool isNull, std::uint8_t placeholder, const ValueType& type) {
    return !isNull && placeholder == 0 && inFile == kLargeValueInMemory && !IsScriptTextType(type.typeId);
}

bool FormatsAway(const ITEM& item, const ValueType& type, bool bulkFiles) {
    if (item.isNull || item.placeholder != 0 || item.inFile == 0) return true;
    if (item.inFile != kLargeValueInMemory) return false;
    return IsScriptTextType(type.typeId) || bulkFiles;
}

// The texts of one row with bulk files, kept from row to row for their room.
struct BulkRowTexts {
    std::u16string head;  // the temporary tables and their loads
    std::u16string values;
    std::u16string sources;
};

}  // namespace

bool RowFormatBatch::TryAdd(const ROWS& row, const StatementGroupFrame& frame) {
    const bool bulkFiles = !frame.bulkFolder.empty();
    std::size_t rowBytes = 0;
    for (std::size_t k = 0; k < row.size(); ++k) {
        if (k < frame.types.size() && frame.inserted[k] && !FormatsAway(row[k], frame.types[k], bulkFiles)) return false;
        rowBytes += row[k].data.size();
    }
    if (rowBytes > kMaxHeldRowBytes) return false;
    // A batch's room is taken once, not grown row by row through its first use.
    if (bytes.capacity() < kMaxBytes) bytes.reserve(kMaxBytes + kMaxHeldRowBytes);
    const std::size_t heldRoom = std::min(kMaxRows * row.size(), kHeldValuesRoom);
    if (held.capacity() < heldRoom) held.reserve(heldRoom);
    std::size_t offset = bytes.size();
    bytes.resize(offset + rowBytes);
    for (const ITEM& item : row) {
        held.push_back({offset, item.length(), item.inFile, item.placeholder, item.isNull});
        CopyValueBytes(bytes.data() + offset, item.data.data(), item.data.size());
        offset += item.data.size();
    }
    rowEnds.push_back(held.size());
    return true;
}

void RowFormatBatch::Reset() {
    // A batch that took one large row does not keep its room.
    if (bytes.capacity() > 2 * kMaxBytes) bytes = {};
    if (groups.capacity() > 4 * kMaxBytes) groups = {};
    bytes.clear();
    held.clear();
    rowEnds.clear();
    groups.clear();
    groupEnds.clear();
    problems.clear();
    bulkRows.clear();
}

void RowFormatBatch::RemoveBulkFiles(std::size_t from) {
    for (RowBulkFiles& row : bulkRows) {
        if (row.row < from) continue;
        pendrel::RemoveBulkFiles(row.written);
        row.written.clear();
    }
}

StatementGroupFrame::StatementGroupFrame(const std::vector<ColumnDef>& columns, InsertFrame frame)
    : names(ScriptColumnNames(columns)), insert(std::move(frame)) {
    types.reserve(columns.size());
    inserted.reserve(columns.size());
    for (const ColumnDef& column : columns) {
        types.push_back(ColumnValueType(column));
        inserted.push_back(IsInsertedColumn(column));
    }
}

namespace {

// The row's literal values joined by ", " (trimmed) appended to out; the problems noted.
// With bulk, large binary values are written to bulk files and named by their temporary
// tables instead; false when a full disk abandoned the row.
bool AppendRowValues(RowFormatBatch& batch, const StatementGroupFrame& frame, std::size_t r, std::size_t first,
                     std::u16string& out, BulkRowTexts* bulk, RowBulkFiles* files, ITEM& spare) {
    const std::size_t end = batch.rowEnds[r];
    const std::size_t begin = out.size();
    for (std::size_t k = 0; first + k < end && k < frame.types.size(); ++k) {
        if (!frame.inserted[k]) continue;
        const RowFormatBatch::HeldValue& value = batch.held[first + k];
        const std::span<const std::uint8_t> bytes(batch.bytes.data() + value.offset, value.length);
        if (bulk != nullptr && IsBulkValue(value.inFile, value.isNull, value.placeholder, frame.types[k])) {
            BulkFileWrite written = WriteBulkFileIn(frame.bulkFolder, bytes);
            if (written.file.result == BulkFileResult::Written) files->written.push_back(written.file.path);
            const bool diskFull = written.file.result == BulkFileResult::DiskFull;
            const std::filesystem::path path = written.file.path;
            if (written.file.result != BulkFileResult::Written) files->failures.push_back(std::move(written));
            if (diskFull) {
                files->abandoned = true;
                return false;
            }
            // The load of a file that could not be written fails when the script runs; the row is kept.
            const std::u16string tempTable = BulkTempTableName(frame.names[k]);
            bulk->head += BulkCreateText(tempTable);
            bulk->head += BulkLoadText(tempTable, path);
            AppendListItem(bulk->sources, QuoteIdentifier(tempTable));
            AppendListItem(out, QuoteIdentifier(tempTable) + u".BulkData");
            continue;
        }
        const bool stored = !value.isNull && value.placeholder == 0 && value.inFile == 0;
        if (!stored || !AppendStoredLiteral(out, bytes, frame.types[k])) {
            std::u16string problem = AppendLiteralPastStoredStep(out, bytes, value.inFile, value.placeholder,
                                                                 value.isNull, frame.types[k], spare);
            if (!problem.empty()) batch.problems.push_back({r, k, std::move(problem)});
        }
        out += kListSeparator;
    }
    TrimList(out, begin);
    return true;
}

bool HasBulkValue(const RowFormatBatch& batch, const StatementGroupFrame& frame, std::size_t r, std::size_t first) {
    if (frame.bulkFolder.empty()) return false;
    for (std::size_t k = 0; first + k < batch.rowEnds[r] && k < frame.types.size(); ++k) {
        const RowFormatBatch::HeldValue& value = batch.held[first + k];
        if (frame.inserted[k] && IsBulkValue(value.inFile, value.isNull, value.placeholder, frame.types[k])) return true;
    }
    return false;
}

// Appends row r's statement group to the batch's groups; false when a full disk at one
// of its bulk files abandoned it (its files are removed, and it has no group).
bool FormatRow(RowFormatBatch& batch, const StatementGroupFrame& frame, std::size_t r, std::size_t first,
               BulkRowTexts& bulk, ITEM& spare) {
    if (!HasBulkValue(batch, frame, r, first)) {
        // The parts of a group without temporary tables, the values made in place.
        batch.groups += frame.insert.head;
        AppendRowValues(batch, frame, r, first, batch.groups, nullptr, nullptr, spare);
        batch.groups += frame.insert.tail;
        batch.groups += kGroupEnd;
        return true;
    }
    // The temporary tables open the group and their drop closes it, as on the save's thread.
    RowBulkFiles& files = batch.bulkRows.emplace_back(RowBulkFiles{r, {}, {}, false, 0});
    bulk.head.clear();
    bulk.values.clear();
    bulk.sources.clear();
    if (!AppendRowValues(batch, frame, r, first, bulk.values, &bulk, &files, spare)) {
        batch.RemoveBulkFiles(r);
        return false;
    }
    TrimList(bulk.sources);
    const StatementGroupParts group = MakeStatementGroupParts(bulk.head, frame.insert, bulk.values, bulk.sources);
    for (const std::u16string_view part : group.View()) batch.groups += part;
    files.dropUnits = group.dropUnits;
    return true;
}

}  // namespace

void FormatStatementGroups(RowFormatBatch& batch, const StatementGroupFrame& frame) {
    batch.groups.clear();
    batch.groupEnds.clear();
    batch.problems.clear();
    batch.bulkRows.clear();
    // Room for the usual case at once (a literal takes about two units per stored byte),
    // rather than growing by steps through a table's first batches.
    const std::size_t frameUnits = frame.insert.head.size() + frame.insert.tail.size() + kGroupEnd.size();
    batch.groups.reserve(batch.Rows() * frameUnits + 2 * batch.bytes.size() + 4 * batch.held.size());
    ITEM spare;  // a value that takes the converters' longer way, in the form they take
    BulkRowTexts bulk;
    std::size_t first = 0;
    bool abandoned = false;  // a full disk ended the batch: the later rows get no group
    for (std::size_t r = 0; r < batch.Rows(); ++r) {
        if (!abandoned) abandoned = !FormatRow(batch, frame, r, first, bulk, spare);
        batch.groupEnds.push_back(batch.groups.size());
        first = batch.rowEnds[r];
    }
}

}  // namespace pendrel

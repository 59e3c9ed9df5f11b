#include "tables/record_decoder_plan.h"

#include <algorithm>

#include "engine/sys_table_reader.h"

namespace pendrel {
namespace {

constexpr std::int64_t kFixedOffsetLimit = 8192;

const PhysicalColumn* FindPhysicalColumn(const CSysTableReader& layout, std::int64_t p) {
    if (p < 1) return nullptr;  // physical column ids are positive
    const auto& physical = layout.PhysicalColumns();
    const auto it = std::find_if(physical.begin(), physical.end(), [p](const PhysicalColumn& column) {
        return column.physicalColumnId == static_cast<std::uint32_t>(p);
    });
    return it == physical.end() ? nullptr : &*it;
}

// The running places of the columns that the layout does not place.
struct RunningCursors {
    std::uint64_t fixed = 4;  // first byte after the record header; wide, so that no layout makes it wrap
    std::int32_t variable = -1;
    std::uint8_t bitCounter = 0;

    // Where a column the layout does not place lies: a fixed-length type at the fixed
    // cursor, any other type at the variable cursor.
    std::int64_t place(std::uint32_t typeId) const {
        if (!IsFixedLengthType(typeId)) return variable;
        // The first bit column of a group of eight takes the byte at the fixed cursor and
        // moves the cursor past it; the group's later bit columns share that byte, one
        // byte behind the cursor, rather than the byte the cursor has moved on to.
        if (typeId == kBitTypeId && bitCounter != 0) return static_cast<std::int64_t>(fixed - 1);
        return static_cast<std::int64_t>(fixed);
    }

    void advance(const ColumnDef& column) {
        if (column.typeId == kBitTypeId) {
            if (bitCounter == 0) ++fixed;
            bitCounter = static_cast<std::uint8_t>((bitCounter + 1) % 8);
        } else if (IsFixedLengthType(column.typeId)) {
            fixed += column.length;
        } else {
            --variable;
        }
    }
};

std::size_t NullBitIndex(const ColumnLookup& found, const ColumnDef& column, std::size_t blockIndex) {
    if (found.nullBit > 0) return static_cast<std::size_t>(found.nullBit - 1);
    const std::int16_t p = found.positionMapEntry;
    if (p > 0) return static_cast<std::size_t>(p - 1);
    if (p == -1 && column.columnId > 0) return column.columnId - 1;
    return blockIndex;
}

}  // namespace

bool IsFixedLengthType(std::uint32_t typeId) {
    switch (typeId) {
        case 36:   // uniqueidentifier
        case 48:   // tinyint
        case 52:   // smallint
        case 56:   // int
        case 58:   // smalldatetime
        case 59:   // real
        case 60:   // money
        case 61:   // datetime
        case 62:   // float
        case 104:  // bit
        case 106:  // decimal
        case 108:  // numeric
        case 122:  // smallmoney
        case 127:  // bigint
        case 173:  // binary
        case 175:  // char
        case 189:  // timestamp
        case 239:  // nchar
            return true;
        default: return false;  // date and time types (40 to 43) included
    }
}

std::optional<ColumnLookup> LookUpColumn2000(std::uint32_t columnId, const CSysTableReader& layout) {
    const auto& columns = layout.Columns();
    const auto it = std::find_if(columns.begin(), columns.end(),
                                 [columnId](const ColumnDef& column) { return column.columnId == columnId; });
    const auto index = static_cast<std::size_t>(it - columns.begin());
    // A column without a position-map entry (a damaged layout file) cannot be placed.
    if (it == columns.end() || index >= layout.PositionMap().size()) return std::nullopt;
    const std::int16_t p = layout.PositionMap()[index];
    if (p == 0) return ColumnLookup{0, 0, 0};
    if (p < 0) return std::nullopt;
    // The 2000 catalog describes each column's storage in the column's own row.
    const PhysicalColumn* physical = FindPhysicalColumn(layout, columnId);
    if (physical == nullptr) return std::nullopt;
    return ColumnLookup{p, physical->offset, physical->bitPosition, physical->nullBit};
}

std::optional<ColumnLookup> LookUpColumn2005(std::uint32_t columnId, const CSysTableReader& layout) {
    const auto& positionMap = layout.PositionMap();
    const std::int16_t p = columnId >= 1 && columnId <= positionMap.size() ? positionMap[columnId - 1] : 0;
    if (p == 0 || p == -1) return ColumnLookup{p, 0, 0};
    const PhysicalColumn* physical = FindPhysicalColumn(layout, p);
    if (physical == nullptr) return ColumnLookup{p, 0, 0};
    return ColumnLookup{p, physical->offset, physical->bitPosition, physical->nullBit};
}

std::vector<ColumnPlan> PlanColumns(const CSysTableReader& layout, bool sql2000) {
    const auto& columns = layout.Columns();
    std::vector<ColumnPlan> plans;
    plans.reserve(columns.size());
    RunningCursors cursors;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const ColumnDef& column = columns[k];
        ColumnPlan& plan = plans.emplace_back();
        plan.typeId = column.typeId;
        plan.length = column.length;
        plan.precision = column.precision;
        plan.scale = column.scale;
        // Sparse columns and the column set take no place in the record, so they leave
        // the running cursors where they are.
        if (column.keep != 0 && column.sparse != SparseKind::None) {
            plan.source = column.sparse == SparseKind::Sparse ? ColumnSource::Sparse : ColumnSource::ColumnSet;
            plan.columnId = column.columnId;
            continue;
        }
        const std::optional<ColumnLookup> found =
            sql2000 ? LookUpColumn2000(column.columnId, layout) : LookUpColumn2005(column.columnId, layout);
        if (!found || column.keep == 0) continue;  // NotDecoded
        const std::int16_t p = found->positionMapEntry;
        if (p == 0) {
            plan.source = ColumnSource::Formula;
            continue;
        }
        const bool byCursor = p == -1 || found->offset == 0;
        const std::int64_t offset = byCursor ? cursors.place(column.typeId) : found->offset;
        // Bit position 0 is a stored position like any other; only a column that the
        // layout does not place counts its bit.
        plan.bitPosition = byCursor ? cursors.bitCounter : found->bitPosition;
        cursors.advance(column);
        plan.nullBit = NullBitIndex(*found, column, k);
        plan.nullBitFromCatalog = found->nullBit > 0;
        if (const PhysicalColumn* stored = FindPhysicalColumn(layout, sql2000 ? column.columnId : p)) {
            plan.earlierRows = EarlierRowsValueOf(stored->earlierRowsValue, column.typeId, column.length, column.scale);
        }
        if (offset >= 1) {
            plan.source = ColumnSource::Fixed;
            // Any offset from 8192 on lies outside every record alike.
            plan.fixedOffset = static_cast<std::uint32_t>(std::min<std::int64_t>(offset, kFixedOffsetLimit));
        } else {
            plan.source = ColumnSource::Variable;
            plan.variableNumber = static_cast<std::int32_t>(-offset);
        }
    }
    return plans;
}

}  // namespace pendrel

#include "tables/record_decoder_plan.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/sys_table_reader.h"

namespace pendrel {
namespace {

constexpr std::int64_t kFixedOffsetLimit = 8192;

// A layout's columns and physical columns by id, each the first of its id in the
// layout's order. A damaged catalog may give thousands of columns, and a search through
// all of them for each one took minutes a page: past a few, an index is made once per
// plan (a plan is made for every page, so a small layout is searched as it is).
class LayoutIndex {
public:
    explicit LayoutIndex(const CSysTableReader& layout)
        : layout_(layout),
          physical_(ById(layout.PhysicalColumns(), PhysicalId)),
          columns_(ById(layout.Columns(), ColumnId)) {}

    const PhysicalColumn* Physical(std::int64_t p) const {
        if (p < 1 || p > UINT32_MAX) return nullptr;  // physical column ids are positive
        const auto found = Find(layout_.PhysicalColumns(), physical_, PhysicalId, static_cast<std::uint32_t>(p));
        return found ? &layout_.PhysicalColumns()[*found] : nullptr;
    }
    // Where the column of this id is in the layout's columns.
    std::optional<std::size_t> Column(std::uint32_t columnId) const {
        return Find(layout_.Columns(), columns_, ColumnId, columnId);
    }

private:
    using Entries = std::vector<std::pair<std::uint32_t, std::size_t>>;  // id, index; by id, then index
    static constexpr std::size_t kSearchedInPlace = 32;

    static std::uint32_t PhysicalId(const PhysicalColumn& column) { return column.physicalColumnId; }
    static std::uint32_t ColumnId(const ColumnDef& column) { return column.columnId; }

    template <class Item>
    static Entries ById(const std::vector<Item>& items, std::uint32_t (*id)(const Item&)) {
        Entries entries;
        if (items.size() <= kSearchedInPlace) return entries;
        entries.reserve(items.size());
        for (std::size_t k = 0; k < items.size(); ++k) entries.emplace_back(id(items[k]), k);
        std::sort(entries.begin(), entries.end());
        return entries;
    }
    template <class Item>
    static std::optional<std::size_t> Find(const std::vector<Item>& items, const Entries& entries,
                                           std::uint32_t (*id)(const Item&), std::uint32_t wanted) {
        if (items.size() <= kSearchedInPlace) {
            for (std::size_t k = 0; k < items.size(); ++k) {
                if (id(items[k]) == wanted) return k;
            }
            return std::nullopt;
        }
        const auto it = std::lower_bound(entries.begin(), entries.end(), std::pair<std::uint32_t, std::size_t>(wanted, 0));
        if (it == entries.end() || it->first != wanted) return std::nullopt;
        return it->second;
    }

    const CSysTableReader& layout_;
    Entries physical_;
    Entries columns_;
};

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

namespace {

std::optional<ColumnLookup> LookUpColumn2000(std::uint32_t columnId, const CSysTableReader& layout,
                                             const LayoutIndex& index) {
    const std::optional<std::size_t> at = index.Column(columnId);
    // A column without a position-map entry (a damaged layout file) cannot be placed.
    if (!at || *at >= layout.PositionMap().size()) return std::nullopt;
    const std::int16_t p = layout.PositionMap()[*at];
    if (p == 0) return ColumnLookup{0, 0, 0};
    if (p < 0) return std::nullopt;
    // The 2000 catalog describes each column's storage in the column's own row.
    const PhysicalColumn* physical = index.Physical(columnId);
    if (physical == nullptr) return std::nullopt;
    return ColumnLookup{p, physical->offset, physical->bitPosition, physical->nullBit};
}

std::optional<ColumnLookup> LookUpColumn2005(std::uint32_t columnId, const CSysTableReader& layout,
                                             const LayoutIndex& index) {
    const auto& positionMap = layout.PositionMap();
    const std::int16_t p = columnId >= 1 && columnId <= positionMap.size() ? positionMap[columnId - 1] : 0;
    if (p == 0 || p == -1) return ColumnLookup{p, 0, 0};
    const PhysicalColumn* physical = index.Physical(p);
    if (physical == nullptr) return ColumnLookup{p, 0, 0};
    return ColumnLookup{p, physical->offset, physical->bitPosition, physical->nullBit};
}

}  // namespace

std::optional<ColumnLookup> LookUpColumn2000(std::uint32_t columnId, const CSysTableReader& layout) {
    return LookUpColumn2000(columnId, layout, LayoutIndex(layout));
}

std::optional<ColumnLookup> LookUpColumn2005(std::uint32_t columnId, const CSysTableReader& layout) {
    return LookUpColumn2005(columnId, layout, LayoutIndex(layout));
}

std::vector<ColumnPlan> PlanColumns(const CSysTableReader& layout, bool sql2000) {
    const auto& columns = layout.Columns();
    std::vector<ColumnPlan> plans;
    plans.reserve(columns.size());
    const LayoutIndex index(layout);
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
            sql2000 ? LookUpColumn2000(column.columnId, layout, index) : LookUpColumn2005(column.columnId, layout, index);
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
        if (const PhysicalColumn* stored = index.Physical(sql2000 ? column.columnId : p)) {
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

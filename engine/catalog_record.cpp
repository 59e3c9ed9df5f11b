#include "engine/catalog_record.h"

#include <optional>

#include "engine/record.h"
#include "engine/sys_table_reader.h"

namespace pendrel {
namespace {

struct CatalogPlace {
    std::int16_t offset = 0;       // >= 4 fixed offset; -n variable column n
    std::size_t nullBitIndex = 0;  // the column's bit in the null bitmap
};

// A catalog column is located through its position-map entry p (entry column id - 1)
// and the physical column whose id is p; its null bit is p - 1. Catalog layouts
// declare p = column id = physical id = k + 1 for column k.
std::optional<CatalogPlace> LocateColumn(const CSysTableReader& layout, const ColumnDef& column) {
    const auto& positionMap = layout.PositionMap();
    if (column.columnId < 1 || column.columnId > positionMap.size()) return std::nullopt;
    const std::int16_t p = positionMap[column.columnId - 1];
    if (p < 1) return std::nullopt;  // computed or placed by position: not a catalog layout
    for (const PhysicalColumn& physical : layout.PhysicalColumns()) {
        if (physical.physicalColumnId != static_cast<std::uint32_t>(p)) continue;
        if (physical.offset == 0) return std::nullopt;  // placed by position
        return CatalogPlace{physical.offset, static_cast<std::size_t>(p - 1)};
    }
    return std::nullopt;
}

ITEM CutColumn(PageView page, const RecordCut& cut, const CSysTableReader& layout, const ColumnDef& column) {
    if (column.keep == 0) return ITEM::notDecoded();
    const std::optional<CatalogPlace> place = LocateColumn(layout, column);
    if (!place) return ITEM::notDecoded();
    if (cut.isNull(place->nullBitIndex)) return ITEM::null();
    if (place->offset > 0) {
        // A fixed offset beyond the record's fixed part is still read where it points, as
        // long as the value lies inside the page.
        const auto bytes = FixedColumnBytes(page, cut, static_cast<std::uint32_t>(place->offset), column.length);
        return bytes ? ITEM::fromBytes(*bytes) : ITEM::null();
    }
    const auto n = static_cast<std::size_t>(-static_cast<int>(place->offset));
    const auto value = VariableColumnValue(page, cut, n);
    if (!value) return ITEM::null();
    return ITEM::fromBytes(value->bytes, value->complex ? 1 : 0);
}

}  // namespace

ROWS DecodeCatalogRecord(PageView page, std::uint16_t r, const CSysTableReader& layout) {
    const std::optional<RecordCut> cut = CutRecord(page, r);
    if (!cut) return {};
    ROWS row;
    row.reserve(layout.Columns().size());
    for (const ColumnDef& column : layout.Columns()) row.push_back(CutColumn(page, *cut, layout, column));
    return row;
}

}  // namespace pendrel

#include "tables/column_layout_colpars.h"

#include <algorithm>

namespace pendrel {
namespace {

// xtype of the common-language-runtime types (hierarchyid, geometry, geography).
constexpr std::uint8_t kClrType = 240;
// Position map entry of a rowset column position the rowset does not describe.
constexpr std::int16_t kNoStoredColumn = -1;
// Column status bits: a computed column, and one whose value is also stored.
constexpr std::uint32_t kStatusComputed = 0x10;
constexpr std::uint32_t kStatusPersisted = 0x200;

ComputedKind ComputedFromStatus(std::uint32_t status) {
    if ((status & kStatusComputed) == 0) return ComputedKind::None;
    return (status & kStatusPersisted) != 0 ? ComputedKind::Persisted : ComputedKind::Computed;
}

}  // namespace

bool WriteColParsLayouts(ColumnLayoutEnv& env, const ObjectRowsets& rowsets, const ColParsOptions& options) {
    const CSysTableReader& colpars = env.Reader(u"SysColPars");
    ColumnLayoutLists lists;

    auto addRow = [&](std::size_t row) {
        ColumnDef column;
        column.keep = 1;
        column.name = colpars.GetText(row, u"name", true);
        column.length = colpars.GetUInt16(row, u"length");
        column.columnId = static_cast<std::uint16_t>(colpars.GetInt32(row, u"colid"));
        column.typeId = colpars.GetByte(row, u"xtype");
        if (options.typeFromUtype && column.typeId == kClrType) {
            column.typeId = static_cast<std::uint16_t>(colpars.GetInt32(row, u"utype"));
        }
        column.precision = colpars.GetByte(row, u"prec");
        column.scale = colpars.GetByte(row, u"scale");
        column.collationId = static_cast<std::uint32_t>(colpars.GetInt32(row, u"collationid"));
        column.computed = ComputedFromStatus(static_cast<std::uint32_t>(colpars.GetInt32(row, u"status")));
        lists.highestColumnId = std::max(lists.highestColumnId, column.columnId);
        lists.columns.push_back(std::move(column));
        lists.identity.push_back(IdentityFromValue(colpars.GetColumnValue(row, u"idtval"), false));
    };

    auto writeObject = [&](std::int32_t objectId) {
        lists.positionMap.assign(lists.RowsetPositions(), kNoStoredColumn);
        const std::uint64_t rowset = rowsets.RowsetOf(objectId);
        if (rowset != 0) {
            lists.allocationUnitId = rowsets.InRowUnitOf(rowset);
            options.addStorage(rowset, lists);
        }
        const bool saved = SaveUserTableLayout(env.Files(), objectId, lists, env.errorText);
        lists.Clear();
        return saved;
    };

    return WalkObjectColumns(env, colpars, addRow, writeObject);
}

}  // namespace pendrel

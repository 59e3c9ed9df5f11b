// Column layouts from the 2008-and-later catalog: as in 2005, except that one catalog
// (SysRSCols) maps each rowset column to its stored column and says where that sits.
#include "tables/column_layout_colpars.h"

#include <unordered_map>
#include <utility>

namespace pendrel {
namespace {

// One SysRSCols row.
struct ST_RSColAttributes {
    std::int32_t rowsetColumnId = 0;
    std::int32_t storedColumnId = 0;
    std::uint8_t bitPosition = 0;
    std::int16_t offset = 0;
    std::uint16_t nullBit = 0;
    std::uint32_t status = 0;
};

// Status bit of a stored column that a DROP COLUMN left behind.
constexpr std::uint32_t kDroppedColumn = 0x2;

// SysSeObjValues class of a rowset column's value for the rows written before the
// column was added (2012 and later: ALTER TABLE ADD ... NOT NULL DEFAULT leaves the
// rows as they are and keeps the default here, keyed by rowset and rowset column).
constexpr std::uint8_t kRowsetColumnDefault = 1;

using RowsetColumnKey = std::pair<std::uint64_t, std::int64_t>;

struct RowsetColumnKeyHash {
    std::size_t operator()(const RowsetColumnKey& key) const {
        return std::hash<std::uint64_t>{}(key.first * 31u + static_cast<std::uint64_t>(key.second));
    }
};

// The first value each rowset column keeps for its earlier rows.
std::unordered_map<RowsetColumnKey, std::vector<std::uint8_t>, RowsetColumnKeyHash> EarlierRowsValues(
    ColumnLayoutEnv& env) {
    std::unordered_map<RowsetColumnKey, std::vector<std::uint8_t>, RowsetColumnKeyHash> values;
    const CSysTableReader& reader = env.Reader(u"SysSeObjValues");
    for (std::size_t row = 0, rows = reader.RowCount(); row < rows; ++row) {
        if (env.StopRequested()) break;
        if (reader.GetByte(row, u"valclass") != kRowsetColumnDefault || reader.GetInt32(row, u"valnum") != 0) continue;
        const std::optional<ColumnValue> value = reader.GetColumnValue(row, u"value");
        if (!value || ITEM::fromBytes(value->bytes()).isNullMarker()) continue;
        const RowsetColumnKey key{static_cast<std::uint64_t>(reader.GetInt64(row, u"id")), reader.GetInt64(row, u"subid")};
        values.try_emplace(key, value->bytes().begin(), value->bytes().end());
    }
    return values;
}

}  // namespace

bool RunColumnLayoutPass2008(ColumnLayoutEnv& env) {
    const ObjectRowsets rowsets = CollectObjectRowsets(env);
    const auto rowsetColumns = CollectRowsetLists<ST_RSColAttributes>(
        env, env.Reader(u"SysRSCols"), u"rsid", [](const ST_RSColAttributes& c) { return c.rowsetColumnId; },
        [](const CSysTableReader& r, std::size_t row) {
            return ST_RSColAttributes{r.GetInt32(row, u"rscolid"),
                                      r.GetInt32(row, u"hbcolid"),
                                      r.GetByte(row, u"bitpos"),
                                      static_cast<std::int16_t>(r.GetUInt16(row, u"offset")),
                                      r.GetUInt16(row, u"nullbit"),
                                      static_cast<std::uint32_t>(r.GetInt32(row, u"status"))};
        });

    const auto earlierRows = EarlierRowsValues(env);

    ColParsOptions options;
    options.typeFromUtype = true;
    options.addStorage = [&](std::uint64_t rowset, ColumnLayoutLists& lists) {
        const auto found = rowsetColumns.find(rowset);
        if (found == rowsetColumns.end()) return;
        for (const ST_RSColAttributes& c : found->second) {
            PhysicalColumn& stored = lists.physical.emplace_back(
                PhysicalColumn{c.offset, c.bitPosition, static_cast<std::uint32_t>(c.storedColumnId), c.nullBit});
            const auto earlier = earlierRows.find({rowset, c.rowsetColumnId});
            if (earlier != earlierRows.end()) stored.earlierRowsValue = earlier->second;
            // A dropped column keeps its stored place but names no column of the table.
            if ((c.status & kDroppedColumn) != 0) continue;
            lists.MapPosition(c.rowsetColumnId, c.storedColumnId);
            lists.rowsetColumnIds.push_back(c.rowsetColumnId);
        }
    };
    return WriteColParsLayouts(env, rowsets, options);
}

}  // namespace pendrel

#include "tables/column_layout_rowsets.h"

namespace pendrel {
namespace {

// Allocation unit type of in-row data.
constexpr std::uint8_t kInRowData = 1;

}  // namespace

std::uint64_t ObjectRowsets::RowsetOf(std::int32_t objectId) const {
    const auto it = rowsetOfObject.find(objectId);
    return it == rowsetOfObject.end() ? 0 : it->second;
}

std::uint64_t ObjectRowsets::InRowUnitOf(std::uint64_t rowsetId) const {
    const auto it = inRowUnitOfRowset.find(rowsetId);
    return it == inRowUnitOfRowset.end() ? 0 : it->second;
}

ObjectRowsets CollectObjectRowsets(ColumnLayoutEnv& env) {
    ObjectRowsets result;
    // The heap (index id 0) or the clustered index (1) holds a table's rows; of several
    // partitions the last one read is kept.
    const CSysTableReader& rowsets = env.Reader(u"SysRowSets");
    for (std::size_t row = 0, rows = rowsets.RowCount(); row < rows; ++row) {
        if (env.StopRequested()) break;
        const auto indexId = static_cast<std::uint32_t>(rowsets.GetInt32(row, u"idminor"));
        const std::int32_t objectId = rowsets.GetInt32(row, u"idmajor");
        if (indexId <= 1) result.rowsetOfObject[objectId] = static_cast<std::uint64_t>(rowsets.GetInt64(row, u"rowsetid"));
    }
    const CSysTableReader& units = env.Reader(u"SysAllocUnits");
    for (std::size_t row = 0, rows = units.RowCount(); row < rows; ++row) {
        if (env.StopRequested()) break;
        if (units.GetByte(row, u"type") != kInRowData) continue;
        const auto owner = static_cast<std::uint64_t>(units.GetInt64(row, u"ownerid"));
        result.inRowUnitOfRowset[owner] = static_cast<std::uint64_t>(units.GetInt64(row, u"auid"));
    }
    return result;
}

}  // namespace pendrel

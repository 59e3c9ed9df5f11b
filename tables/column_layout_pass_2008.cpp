// Column layouts from the 2008-and-later catalog: as in 2005, except that one catalog
// (SysRSCols) maps each rowset column to its stored column and says where that sits.
#include "tables/column_layout_colpars.h"

namespace pendrel {
namespace {

// One SysRSCols row.
struct ST_RSColAttributes {
    std::int32_t rowsetColumnId = 0;
    std::int32_t storedColumnId = 0;
    std::uint8_t bitPosition = 0;
    std::int16_t offset = 0;
};

}  // namespace

bool RunColumnLayoutPass2008(ColumnLayoutEnv& env) {
    const ObjectRowsets rowsets = CollectObjectRowsets(env);
    const auto rowsetColumns = CollectRowsetLists<ST_RSColAttributes>(
        env, env.Reader(u"SysRSCols"), u"rsid", [](const CSysTableReader& r, std::size_t row) {
            return ST_RSColAttributes{r.GetInt32(row, u"rscolid"), r.GetInt32(row, u"hbcolid"), r.GetByte(row, u"bitpos"),
                                      static_cast<std::int16_t>(r.GetUInt16(row, u"offset"))};
        });

    ColParsOptions options;
    options.typeFromUtype = true;
    options.addStorage = [&](std::uint64_t rowset, ColumnLayoutLists& lists) {
        const auto found = rowsetColumns.find(rowset);
        if (found == rowsetColumns.end()) return;
        for (const ST_RSColAttributes& c : found->second) {
            lists.physical.push_back({c.offset, c.bitPosition, static_cast<std::uint32_t>(c.storedColumnId)});
            lists.MapPosition(c.rowsetColumnId, c.storedColumnId);
        }
    };
    return WriteColParsLayouts(env, rowsets, options);
}

}  // namespace pendrel

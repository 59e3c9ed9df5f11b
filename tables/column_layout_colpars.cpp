#include "tables/column_layout_colpars.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

namespace pendrel {
namespace {

// xtype of the common-language-runtime types (hierarchyid, geometry, geography).
constexpr std::uint8_t kClrType = 240;
// User type ids start here; below are the server's own types.
constexpr std::int32_t kFirstUserTypeId = 257;
// Class of the schema rows in SysClsObjs.
constexpr std::uint8_t kSchemaClass = 50;
// Position map entry of a rowset column position the rowset does not describe.
constexpr std::int16_t kNoStoredColumn = -1;
// Column status bits: a computed column, and one whose value is also stored.
constexpr std::uint32_t kStatusComputed = 0x10;
constexpr std::uint32_t kStatusPersisted = 0x200;
// Column status bits of a sparse column and of a table's column set.
constexpr std::uint32_t kStatusSparse = 0x1000000;
constexpr std::uint32_t kStatusColumnSet = 0x2000000;

ComputedKind ComputedFromStatus(std::uint32_t status) {
    if ((status & kStatusComputed) == 0) return ComputedKind::None;
    return (status & kStatusPersisted) != 0 ? ComputedKind::Persisted : ComputedKind::Computed;
}

SparseKind SparseFromStatus(std::uint32_t status) {
    if ((status & kStatusColumnSet) != 0) return SparseKind::ColumnSet;
    return (status & kStatusSparse) != 0 ? SparseKind::Sparse : SparseKind::None;
}

// Schema and name of every user type, by its id, from the scalar-type catalog.
std::map<std::int32_t, std::pair<std::u16string, std::u16string>> UserTypeNames(const ColumnLayoutEnv& env) {
    std::map<std::uint32_t, std::u16string> schemas;
    const CSysTableReader& classes = env.Reader(u"SysClsObjs");
    for (std::size_t row = 0; row < classes.RowCount(); ++row) {
        if (classes.GetByte(row, u"class") != kSchemaClass) continue;
        schemas[static_cast<std::uint32_t>(classes.GetInt32(row, u"id"))] = classes.GetText(row, u"name", true);
    }
    std::map<std::int32_t, std::pair<std::u16string, std::u16string>> names;
    const CSysTableReader& types = env.Reader(u"SysScalarTypes");
    for (std::size_t row = 0; row < types.RowCount(); ++row) {
        const std::int32_t id = types.GetInt32(row, u"id");
        if (id < kFirstUserTypeId) continue;
        const auto schema = schemas.find(static_cast<std::uint32_t>(types.GetInt32(row, u"schid")));
        names[id] = {schema == schemas.end() ? std::u16string(u"dbo") : schema->second,
                     types.GetText(row, u"name", true)};
    }
    return names;
}

}  // namespace

bool WriteColParsLayouts(ColumnLayoutEnv& env, const ObjectRowsets& rowsets, const ColParsOptions& options) {
    const CSysTableReader& colpars = env.Reader(u"SysColPars");
    ColumnLayoutLists lists;
    const auto userTypes = UserTypeNames(env);

    auto addRow = [&](std::size_t row) {
        ColumnDef column;
        column.keep = 1;
        column.name = colpars.GetText(row, u"name", true);
        column.length = colpars.GetUInt16(row, u"length");
        column.columnId = static_cast<std::uint16_t>(colpars.GetInt32(row, u"colid"));
        column.typeId = colpars.GetByte(row, u"xtype");
        if (column.typeId == kClrType) {
            // A type of a user assembly keeps type id 240 and carries its name; from 2008
            // on, the server's own such types (hierarchyid, geometry, geography) take
            // their utype as type id.
            const std::int32_t userType = colpars.GetInt32(row, u"utype");
            if (const auto named = userTypes.find(userType); userType >= kFirstUserTypeId && named != userTypes.end()) {
                column.typeSchema = named->second.first;
                column.typeName = named->second.second;
            } else if (options.typeFromUtype && userType < kFirstUserTypeId) {
                column.typeId = static_cast<std::uint16_t>(userType);
            }
        }
        column.precision = colpars.GetByte(row, u"prec");
        column.scale = colpars.GetByte(row, u"scale");
        column.collationId = static_cast<std::uint32_t>(colpars.GetInt32(row, u"collationid"));
        const auto status = static_cast<std::uint32_t>(colpars.GetInt32(row, u"status"));
        column.computed = ComputedFromStatus(status);
        column.sparse = SparseFromStatus(status);
        lists.highestColumnId = std::max(lists.highestColumnId, column.columnId);
        lists.identity.push_back(IdentityFromValue(colpars.GetColumnValue(row, u"idtval"), column));
        lists.columns.push_back(std::move(column));
    };

    auto writeObject = [&](std::int32_t objectId) {
        lists.positionMap.assign(lists.RowsetPositions(), kNoStoredColumn);
        // A partitioned table has one rowset per partition. Every partition's units are
        // kept, so that the rows of each are read; the stored columns are taken from the
        // first rowset that describes any.
        const std::vector<std::uint64_t>& tableRowsets = rowsets.RowsetsOf(objectId);
        if (!tableRowsets.empty()) lists.allocationUnitId = rowsets.InRowUnitOf(tableRowsets.front());
        for (const std::uint64_t rowset : tableRowsets) {
            options.addStorage(rowset, lists);
            if (!lists.physical.empty()) break;
        }
        lists.units = rowsets.UnitsOf(objectId);
        lists.compression = rowsets.CompressionOf(objectId);
        if (ColumnSetIncomplete(lists, false)) env.rebuilt[static_cast<std::uint32_t>(objectId)].columnsIncomplete = true;
        const bool saved = SaveUserTableLayout(env.Files(), objectId, lists, env.errorText);
        lists.Clear();
        return saved;
    };

    return WalkObjectColumns(
        env, colpars, [&](std::size_t row) { return std::int64_t{colpars.GetInt32(row, u"colid")}; }, addRow,
        writeObject);
}

}  // namespace pendrel

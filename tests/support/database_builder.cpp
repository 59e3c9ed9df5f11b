#include "tests/support/database_builder.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "tests/support/bytes.h"
#include "tests/support/page_builder.h"
#include "tests/support/page_chain.h"
#include "tests/support/compressed_record.h"

namespace pendrel::testsupport {
namespace {

// Object parts of the allocation units and rowsets the writer hands out; all above the
// catalog's own header object ids.
constexpr std::uint32_t kFirstAllocationObject = 0x100;
constexpr std::uint32_t kFirstRowsetObject = 0x4000;
// Text pages of catalog values (long source texts).
constexpr std::uint32_t kCatalogLobObject = 0xF0;

std::uint64_t unitId(std::uint16_t indexId, std::uint32_t objectId) {
    return (static_cast<std::uint64_t>(indexId) << 48) | (static_cast<std::uint64_t>(objectId) << 16);
}

LobStore::Options catalogLobOptions(CatalogLayout layout) {
    LobStore::Options o;
    o.objectId = layout == CatalogLayout::Sql2000 ? 6 : kCatalogLobObject;
    o.indexId = layout == CatalogLayout::Sql2000 ? DatabaseBuilder::kTextIndexId2000 : DatabaseBuilder::kUserIndexId;
    return o;
}

}  // namespace

TablePlacement tablePlacementIds(CatalogLayout layout, const TableDef& table, std::size_t ordinal) {
    TablePlacement p;
    const auto n = static_cast<std::uint32_t>(ordinal);
    if (layout == CatalogLayout::Sql2000) {
        p.headerObjectId = static_cast<std::uint32_t>(table.objectId);
        p.headerIndexId = 0;
        p.textHeaderObjectId = p.headerObjectId;
        p.textHeaderIndexId = DatabaseBuilder::kTextIndexId2000;
        return p;
    }
    p.headerObjectId = kFirstAllocationObject + 2 * n;
    p.headerIndexId = DatabaseBuilder::kUserIndexId;
    p.textHeaderObjectId = p.headerObjectId + 1;
    p.textHeaderIndexId = DatabaseBuilder::kUserIndexId;
    p.rowsetId = unitId(DatabaseBuilder::kUserIndexId, kFirstRowsetObject + n);
    p.allocationUnitId = unitId(p.headerIndexId, p.headerObjectId);
    const bool hasLargeColumns = std::any_of(table.columns.begin(), table.columns.end(),
                                             [](const ColumnDef& c) { return isLargeValueType(c); });
    if (hasLargeColumns) p.lobAllocationUnitId = unitId(p.textHeaderIndexId, p.textHeaderObjectId);
    return p;
}

LobStore::Options tableLobOptions(const TablePlacement& placement, std::size_t ordinal) {
    LobStore::Options o;
    o.objectId = placement.textHeaderObjectId;
    o.indexId = placement.textHeaderIndexId;
    o.firstValueId = (static_cast<std::uint64_t>(ordinal) + 1) << 32;
    return o;
}

DatabaseBuilder::DatabaseBuilder() : DatabaseBuilder(Options{}) {}

DatabaseBuilder::DatabaseBuilder(Options options)
    : options_(options),
      catalog_(options.layout),
      catalogLobs_(mdf_, catalogLobOptions(options.layout)),
      emitter_(makeCatalogEmitter(catalog_, catalogLobs_)) {
    mdf_.setBootVersion(options_.bootVersion);
    catalog_.setMaxRecordsPerPage(options_.catalogRecordsPerPage);
    if (options_.standardRows) emitter_->standardRows();
}

DatabaseBuilder::~DatabaseBuilder() = default;

void DatabaseBuilder::requireNotBuilt() const {
    if (built_) throw std::logic_error("the database is already built");
}

void DatabaseBuilder::addSchema(std::int32_t id, const std::string& name) {
    requireNotBuilt();
    emitter_->schema(id, name);
}

void DatabaseBuilder::addUserType(const UserTypeDef& type) {
    requireNotBuilt();
    if (type.id < 257) throw std::invalid_argument("user type ids start at 257");
    emitter_->userType(type);
}

void DatabaseBuilder::addTable(TableDef table) {
    requireNotBuilt();
    const bool known = std::any_of(tables_.begin(), tables_.end(),
                                   [&](const TableEntry& t) { return t.def.objectId == table.objectId; });
    if (known) throw std::invalid_argument("table id " + std::to_string(table.objectId) + " used twice");
    recordLayout(table.columns);  // rejects columns the writer cannot place
    tables_.push_back({std::move(table), {}, {}});
}

void DatabaseBuilder::addPlacedTable(TableDef table, TablePlacement placement) {
    addTable(std::move(table));
    tables_.back().placement = std::move(placement);
    tables_.back().placed = true;
}

void DatabaseBuilder::addRow(std::int32_t tableId, UserRow row) {
    requireNotBuilt();
    TableEntry& t = entry(tableId);
    if (row.empty() || row.size() > t.def.columns.size()) throw std::invalid_argument("row has the wrong number of values");
    t.rows.push_back(std::move(row));
}

void DatabaseBuilder::addModule(const ModuleDef& module) {
    requireNotBuilt();
    emitter_->module(module);
}

void DatabaseBuilder::addKey(KeyDef key) {
    requireNotBuilt();
    const TableEntry& t = entry(key.tableId);
    for (const std::int32_t colid : key.columnIds) {
        if (colid < 1 || static_cast<std::size_t>(colid) > t.def.columns.size()) {
            throw std::invalid_argument("key " + key.name + " names a column the table does not have");
        }
    }
    if (key.clustered && std::any_of(keys_.begin(), keys_.end(), [&](const KeyDef& k) {
            return k.tableId == key.tableId && k.clustered;
        })) {
        throw std::invalid_argument("a table has at most one clustered key");
    }
    keys_.push_back(std::move(key));
}

void DatabaseBuilder::addForeignKey(const ForeignKeyDef& key) {
    requireNotBuilt();
    if (key.columnIds.size() != key.referencedColumnIds.size()) {
        throw std::invalid_argument("foreign key " + key.name + " pairs column lists of different lengths");
    }
    entry(key.tableId);
    entry(key.referencedTableId);
    emitter_->foreignKey(key);
}

void DatabaseBuilder::addDefault(const ModuleDef& def, std::int32_t columnId) {
    requireNotBuilt();
    entry(def.parentId).def.columns.at(static_cast<std::size_t>(columnId - 1)).defaultObject = def.objectId;
    emitter_->module(def);
}

void DatabaseBuilder::addCheck(const ModuleDef& check, std::int32_t columnId) {
    requireNotBuilt();
    if (columnId != 0) {
        entry(check.parentId).def.columns.at(static_cast<std::size_t>(columnId - 1)).checkObject = check.objectId;
    }
    emitter_->module(check);
}

void DatabaseBuilder::addDependency(std::int32_t referencing, std::int32_t referenced) {
    requireNotBuilt();
    if (options_.layout == CatalogLayout::Sql2000) {
        catalog_.add("SysDepends", {{"id", referencing}, {"depid", referenced}, {"number", 0}, {"depnumber", 0},
                                    {"status", 1}, {"deptype", 0}});
        return;
    }
    catalog_.add("SysMultiObjRefs", {{"class", 0}, {"depid", referencing}, {"depsubid", 0}, {"indepid", referenced},
                                     {"indepsubid", 0}, {"status", 0}});
}

void DatabaseBuilder::addNamedDependency(std::int32_t referencing, const std::string& schema, const std::string& name) {
    requireNotBuilt();
    if (options_.layout != CatalogLayout::Sql2008) throw std::invalid_argument("by-name references are 2008 and later");
    CatalogRow row{{"depclass", 1}, {"depid", referencing}, {"indepclass", 1}, {"indepname", utf16FromUtf8(name)},
                   {"number", 1}, {"status", 0}};
    if (!schema.empty()) row["indepschema"] = utf16FromUtf8(schema);
    catalog_.add("SysSoftObjRefs", std::move(row));
}

const TableDef& DatabaseBuilder::table(std::int32_t tableId) const { return entry(tableId).def; }

DatabaseBuilder::TableEntry& DatabaseBuilder::entry(std::int32_t tableId) {
    const auto& self = *this;
    return const_cast<TableEntry&>(self.entry(tableId));
}

const DatabaseBuilder::TableEntry& DatabaseBuilder::entry(std::int32_t tableId) const {
    const auto it = std::find_if(tables_.begin(), tables_.end(),
                                 [&](const TableEntry& t) { return t.def.objectId == tableId; });
    if (it == tables_.end()) throw std::invalid_argument("no table with id " + std::to_string(tableId));
    return *it;
}

const TablePlacement& DatabaseBuilder::placement(std::int32_t tableId) const {
    if (!built_) throw std::logic_error("placements are known after build()");
    return entry(tableId).placement;
}

void DatabaseBuilder::placeTable(TableEntry& t, std::size_t ordinal) {
    TablePlacement& p = t.placement;
    p = tablePlacementIds(options_.layout, t.def, ordinal);
    LobStore lobs(mdf_, tableLobOptions(p, ordinal));

    const RecordLayout layout = recordLayout(t.def.columns);
    std::vector<Bytes> records;
    records.reserve(t.rows.size());
    for (const UserRow& row : t.rows) {
        records.push_back(t.def.compression != 0 ? encodeCompressedUserRecord(t.def.columns, row)
                                                 : encodeUserRecord(t.def.columns, layout, row, &lobs));
    }
    lobs.flush();

    ChainSpec spec;
    spec.objectId = p.headerObjectId;
    spec.indexId = p.headerIndexId;
    spec.maxRecordsPerPage = options_.tableRecordsPerPage;
    p.dataPages = writeChain(mdf_, records, spec);
    p.textPages = lobs.pages();
    p.rowCount = t.rows.size();
}

void DatabaseBuilder::addIndex(IndexDef index) {
    requireNotBuilt();
    entry(index.tableId);
    indexes_.push_back(std::move(index));
}

MdfBuilder& DatabaseBuilder::build() {
    requireNotBuilt();
    built_ = true;
    catalogLobs_.flush();
    std::vector<std::uint32_t> written = catalogLobs_.pages();

    for (std::size_t i = 0; i < tables_.size(); ++i) {
        TableEntry& t = tables_[i];
        if (t.placed) continue;
        placeTable(t, i);
        written.insert(written.end(), t.placement.textPages.begin(), t.placement.textPages.end());
        written.insert(written.end(), t.placement.dataPages.begin(), t.placement.dataPages.end());
    }

    for (const TableEntry& t : tables_) {
        const auto clustered = std::find_if(keys_.begin(), keys_.end(), [&](const KeyDef& k) {
            return k.tableId == t.def.objectId && k.clustered;
        });
        emitter_->table(t.def, t.placement, clustered == keys_.end() ? nullptr : &*clustered);
        std::int16_t nextIndexId = 2;
        for (const KeyDef& k : keys_) {
            if (k.tableId != t.def.objectId) continue;
            emitter_->key(k, k.clustered ? std::int16_t{1} : nextIndexId++, t.def, t.placement);
        }
        std::vector<std::int32_t> clustering;
        if (clustered != keys_.end()) clustering = clustered->columnIds;
        for (const IndexDef& x : indexes_) {
            if (x.tableId != t.def.objectId) continue;
            emitter_->index(x, x.type == 1 ? std::int16_t{1} : nextIndexId++, t.def, clustering);
        }
    }

    catalogPages_ = catalog_.writeTo(mdf_);
    for (const auto& [name, pages] : catalogPages_) written.insert(written.end(), pages.begin(), pages.end());

    if (options_.tornPageProtection) {
        for (const std::uint32_t n : written) applyTornPageProtection(mdf_.page(n));
    }
    return mdf_;
}

}  // namespace pendrel::testsupport

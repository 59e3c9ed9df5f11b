// Catalog rows of the 2005 and 2008-and-later layouts. The two differ only in where
// a rowset's columns are described: SysRowSetcolumns with SysHobtcolumns (2005) or
// SysRSCols (2008 and later).
#include <algorithm>
#include <cctype>

#include "tests/support/bytes.h"
#include "tests/support/catalog_emitter.h"
#include "tests/support/catalog_writer.h"
#include "tests/support/lob_store.h"
#include "tests/support/system_types.h"

namespace pendrel::testsupport {
namespace {

constexpr std::int32_t kSysSchema = 4;
constexpr std::uint8_t kAllocInRow = 1;
constexpr std::uint8_t kAllocLob = 2;
// Status of a stored column that DROP COLUMN left behind.
constexpr std::int64_t kDroppedColumn = 2;
// Source texts longer than this many bytes leave the row.
constexpr std::size_t kInRowTextLimit = 4000;

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

Blob int32Blob(std::int32_t v) {
    Blob b;
    appendLE<std::int32_t>(b.bytes, v);
    return b;
}

class Emitter2005 final : public CatalogEmitter {
public:
    Emitter2005(CatalogWriter& catalog, LobStore& lobs) : w_(catalog), lobs_(lobs) {}

    void standardRows() override {
        schema(1, "dbo");
        schema(2, "guest");
        schema(3, "INFORMATION_SCHEMA");
        schema(kSysSchema, "sys");
        const struct {
            std::int32_t id;
            const char16_t* name;
            const char* type;
        } principals[] = {{0, u"public", "R"}, {1, u"dbo", "S"}, {2, u"guest", "S"}, {3, u"INFORMATION_SCHEMA", "S"},
                          {4, u"sys", "S"}};
        for (const auto& p : principals) {
            w_.add("SysOwners", {{"id", p.id}, {"name", p.name}, {"type", std::string(p.type)},
                                 {"status", 0}, {"created", emit::fixedTimestamp()}, {"modified", emit::fixedTimestamp()}});
        }
        for (const SystemType& t : systemTypes()) {
            if (!typeExistsIn(t, w_.layout())) continue;
            w_.add("SysScalarTypes", {{"id", t.id}, {"schid", kSysSchema}, {"name", utf16FromUtf8(t.name)},
                                      {"xtype", t.xtype}, {"length", t.length}, {"prec", t.precision},
                                      {"scale", t.scale}, {"collationid", t.collated ? kDefaultCollation : 0},
                                      {"status", 0}, {"created", emit::fixedTimestamp()},
                                      {"modified", emit::fixedTimestamp()}, {"dflt", 0}, {"chk", 0}});
        }
        for (const CatalogTableDecl& decl : catalogTables(w_.layout())) {
            w_.add("SysSchObjs", objectRow(static_cast<std::int32_t>(decl.headerObjectId), lower(decl.name), "S ",
                                           kSysSchema, 0));
        }
    }

    void schema(std::int32_t id, const std::string& name) override {
        w_.add("SysClsObjs", {{"class", 50}, {"id", id}, {"name", utf16FromUtf8(name)}, {"status", 0},
                              {"intprop", int32Blob(1)}, {"created", emit::fixedTimestamp()},
                              {"modified", emit::fixedTimestamp()}});
    }

    void userType(const UserTypeDef& t) override {
        ColumnDef asColumn(t.name, t.baseType, t.length);
        asColumn.withPrecision(t.precision, t.scale);
        w_.add("SysScalarTypes", {{"id", t.id}, {"schid", t.schemaId}, {"name", utf16FromUtf8(t.name)},
                                  {"xtype", t.baseType}, {"length", storedLength(asColumn)}, {"prec", t.precision},
                                  {"scale", t.scale},
                                  {"collationid", emit::isCharacterType(t.baseType) ? kDefaultCollation : 0},
                                  {"status", t.nullable ? 1 : 0}, {"created", emit::fixedTimestamp()},
                                  {"modified", emit::fixedTimestamp()}, {"dflt", 0}, {"chk", 0}});
    }

    void module(const ModuleDef& m) override {
        w_.add("SysSchObjs", objectRow(m.objectId, m.name, m.type, m.schemaId, m.parentId));
        if (m.text.empty()) return;
        const Bytes text = utf16le(utf16FromUtf8(m.text));
        Blob value = text.size() <= kInRowTextLimit ? Blob{text, false} : Blob{lobs_.storeWithInRowRoot(text), true};
        w_.add("SysObjValues", {{"valclass", 1}, {"objid", m.objectId}, {"subobjid", 0}, {"valnum", 0},
                                {"imageval", std::move(value)}});
    }

    void table(const TableDef& t, const TablePlacement& p, const KeyDef* clusteredKey) override {
        CatalogRow object = objectRow(t.objectId, t.name, "U ", t.schemaId, 0);
        object["intprop"] = static_cast<std::int64_t>(t.columns.size());
        w_.add("SysSchObjs", std::move(object));

        const RecordLayout layout = recordLayout(t.columns);
        for (std::size_t k = 0; k < t.columns.size(); ++k) {
            if (!t.columns[k].dropped) columnRow(t, k);
        }

        const auto rowsetId = static_cast<std::int64_t>(p.rowsetId);
        CatalogRow rowset = {{"rowsetid", rowsetId}, {"ownertype", 1}, {"idmajor", t.objectId},
                             {"idminor", clusteredKey != nullptr ? 1 : 0}, {"numpart", 1}, {"status", 0},
                             {"fgidfs", 1}, {"rcrows", static_cast<std::int64_t>(p.rowCount)}};
        if (w_.layout() == CatalogLayout::Sql2008) rowset["cmprlevel"] = static_cast<std::int64_t>(t.compression);
        w_.add("SysRowSets", std::move(rowset));
        allocationUnit(p.allocationUnitId, kAllocInRow, p.rowsetId, p.dataPages);
        if (p.lobAllocationUnitId != 0) allocationUnit(p.lobAllocationUnitId, kAllocLob, p.rowsetId, p.textPages);
        if (clusteredKey == nullptr) {
            w_.add("SysIdxStats", {{"id", t.objectId}, {"indid", 0}, {"status", 0}, {"intprop", 0}, {"fillfact", 0},
                                   {"type", 0}, {"tinyprop", 0}, {"dataspace", t.dataSpace}, {"lobds", 0}, {"rowset", rowsetId}});
        }

        for (std::size_t k = 0; k < t.columns.size(); ++k) {
            const ColumnDef& c = t.columns[k];
            const auto colid = static_cast<std::int32_t>(k + 1);
            const StoredColumn& s = layout.columns[k];
            const std::int16_t ordkey = keyOrdinal(clusteredKey, colid);
            const std::int64_t nullBit = nullBitOf(c, k);
            if (!c.storedInRecordPlace()) continue;  // the sparse vector is not described per column here
            if (w_.layout() == CatalogLayout::Sql2008) {
                w_.add("SysRSCols", {{"rsid", rowsetId}, {"rscolid", colid}, {"hbcolid", colid}, {"rcmodified", 0},
                                     {"ti", c.type}, {"cid", colid}, {"ordkey", ordkey},
                                     {"maxinrowlen", storedLength(c)}, {"status", c.dropped ? kDroppedColumn : 0},
                                     {"offset", static_cast<std::uint16_t>(s.offset)}, {"nullbit", nullBit},
                                     {"bitpos", s.bitPos}, {"dbfragid", 0}});
                if (c.earlierRowsValue) {
                    w_.add("SysSeObjValues", {{"valclass", 1}, {"id", rowsetId}, {"subid", colid}, {"valnum", 0},
                                              {"value", Blob{*c.earlierRowsValue}}});
                }
            } else {
                if (!c.dropped) {
                    w_.add("SysRowSetcolumns", {{"rowsetid", rowsetId}, {"rowsetcolid", colid}, {"hobtcolid", colid},
                                                {"status", 0}, {"rcmodified", 0}, {"maxinrowlen", storedLength(c)}});
                }
                w_.add("SysHobtcolumns", {{"hobtid", rowsetId}, {"hobtcolumnid", colid}, {"status", 0},
                                          {"ordkey", ordkey}, {"xtype", c.type}, {"length", storedLength(c)},
                                          {"prec", c.precision}, {"scale", c.scale},
                                          {"collationid", columnCollation(c)},
                                          {"offsetleaf", s.offset}, {"offsetint", s.offset},
                                          {"bitposleaf", s.bitPos}, {"bitposint", s.bitPos},
                                          {"nullbitleaf", nullBit}, {"nullbitint", nullBit}});
            }
        }
    }

    void key(const KeyDef& k, std::int16_t indexId, const TableDef& t, const TablePlacement& p) override {
        w_.add("SysSchObjs", objectRow(k.objectId, k.name, k.primary ? "PK" : "UQ", k.schemaId, t.objectId));
        w_.add("SysIdxStats", {{"id", t.objectId}, {"indid", indexId}, {"name", utf16FromUtf8(k.name)},
                               {"status", k.primary ? 0x12 : 0x08}, {"intprop", k.objectId}, {"fillfact", 0},
                               {"type", k.clustered ? 1 : 2}, {"tinyprop", 0}, {"dataspace", k.clustered ? t.dataSpace : 1}, {"lobds", 0},
                               {"rowset", k.clustered ? static_cast<std::int64_t>(p.rowsetId) : 0}});
        for (std::size_t i = 0; i < k.columnIds.size(); ++i) {
            const std::int32_t colid = k.columnIds[i];
            const bool descending = std::find(k.descendingColumnIds.begin(), k.descendingColumnIds.end(), colid) !=
                                    k.descendingColumnIds.end();
            w_.add("SysIsCols", {{"idmajor", t.objectId}, {"idminor", indexId},
                                 {"subid", static_cast<std::int64_t>(i + 1)}, {"status", descending ? 4 : 0},
                                 {"intprop", colid}, {"tinyprop1", static_cast<std::int64_t>(i + 1)},
                                 {"tinyprop2", 0}});
        }
    }

    // The index row, its columns (key ordinal in tinyprop1, 0 for an included column) and
    // its filter as a definition value of the table numbered with the index id.
    void index(const IndexDef& x, std::int16_t indexId, const TableDef& t, const std::vector<std::int32_t>&) override {
        std::int32_t status = 0x1 | (x.unique ? 0x8 : 0) | (x.ignoreDupKey ? 0x10 : 0) | (x.padIndex ? 0x10000 : 0) |
                              (x.filter.empty() ? 0 : 0x20000);
        if (x.statisticsOnly) status = 0x2;
        w_.add("SysIdxStats", {{"id", t.objectId}, {"indid", indexId}, {"name", utf16FromUtf8(x.name)},
                               {"status", status}, {"intprop", 0}, {"fillfact", x.fillFactor},
                               {"type", x.statisticsOnly ? 0 : x.type}, {"tinyprop", 0}, {"dataspace", x.dataSpace},
                               {"lobds", 0}, {"rowset", 0}});
        std::int64_t subid = 1;
        for (std::size_t i = 0; i < x.keyColumnIds.size(); ++i) {
            const std::int32_t colid = x.keyColumnIds[i];
            const bool descending = std::find(x.descendingColumnIds.begin(), x.descendingColumnIds.end(), colid) !=
                                    x.descendingColumnIds.end();
            w_.add("SysIsCols", {{"idmajor", t.objectId}, {"idminor", indexId}, {"subid", subid++},
                                 {"status", (x.statisticsOnly ? 0x1 : 0x3) | (descending ? 0x4 : 0)},
                                 {"intprop", colid}, {"tinyprop1", static_cast<std::int64_t>(i + 1)},
                                 {"tinyprop2", 0}});
        }
        for (const std::int32_t colid : x.includedColumnIds) {
            w_.add("SysIsCols", {{"idmajor", t.objectId}, {"idminor", indexId}, {"subid", subid++},
                                 {"status", 0x12}, {"intprop", colid}, {"tinyprop1", 0}, {"tinyprop2", 0}});
        }
        if (!x.filter.empty()) {
            w_.add("SysObjValues", {{"valclass", 1}, {"objid", t.objectId}, {"subobjid", indexId}, {"valnum", 0},
                                    {"imageval", Blob{utf16le(utf16FromUtf8(x.filter)), false}}});
        }
    }

    // The object row, and in SysSingleObjRefs the referenced table with its key index
    // (class 27) and per key column its referencing (28) and referenced (29) column.
    void foreignKey(const ForeignKeyDef& k) override {
        CatalogRow object = objectRow(k.objectId, k.name, "F ", k.schemaId, k.tableId);
        object["status"] = k.status;
        w_.add("SysSchObjs", std::move(object));
        w_.add("SysSingleObjRefs", {{"class", 27}, {"depid", k.objectId}, {"depsubid", 0},
                                    {"indepid", k.referencedTableId}, {"indepsubid", k.referencedIndexId},
                                    {"status", 0}});
        for (std::size_t i = 0; i < k.columnIds.size(); ++i) {
            const auto ordinal = static_cast<std::int64_t>(i + 1);
            w_.add("SysSingleObjRefs", {{"class", 28}, {"depid", k.objectId}, {"depsubid", ordinal},
                                        {"indepid", k.tableId}, {"indepsubid", k.columnIds[i]}, {"status", 0}});
            w_.add("SysSingleObjRefs", {{"class", 29}, {"depid", k.objectId}, {"depsubid", ordinal},
                                        {"indepid", k.referencedTableId}, {"indepsubid", k.referencedColumnIds[i]},
                                        {"status", 0}});
        }
    }

private:
    CatalogRow objectRow(std::int32_t id, std::string_view name, const std::string& type, std::int32_t schemaId,
                         std::int32_t parentId) const {
        return {{"id", id}, {"name", utf16FromUtf8(name)}, {"nsid", schemaId}, {"nsclass", 0}, {"status", 0},
                {"type", type}, {"pid", parentId}, {"pclass", 1}, {"intprop", 0},
                {"created", emit::fixedTimestamp()}, {"modified", emit::fixedTimestamp()}};
    }

    void columnRow(const TableDef& t, std::size_t k) {
        const ColumnDef& c = t.columns[k];
        CatalogRow row{{"id", t.objectId},
                       {"number", 0},
                       {"colid", static_cast<std::int64_t>(k + 1)},
                       {"name", utf16FromUtf8(c.name)},
                       {"xtype", c.type},
                       {"utype", c.userType != 0 ? c.userType : c.type},
                       {"length", storedLength(c)},
                       {"prec", c.precision},
                       {"scale", c.scale},
                       {"collationid", columnCollation(c)},
                       // Bit 1 marks a column that does not allow NULL, as real files show.
                       {"status", (c.nullable ? 0 : 1) | (c.identity ? 4 : 0) | columnKindStatus(c)},
                       {"maxinrow", storedLength(c)},
                       {"xmlns", 0},
                       {"dflt", c.defaultObject},
                       {"chk", c.checkObject}};
        if (c.identity) row["idtval"] = Blob{identityValue(c), false};
        w_.add("SysColPars", std::move(row));
        if (c.isComputed()) {
            // The formula: the column's value row of class 2.
            w_.add("SysObjValues", {{"valclass", 2}, {"objid", t.objectId}, {"subobjid", static_cast<std::int64_t>(k + 1)},
                                    {"valnum", 0}, {"imageval", Blob{utf16le(utf16FromUtf8(c.computedDefinition)), false}}});
        }
    }

    // Column status bits of a sparse column, a column set, a computed column and a stored one.
    static std::int32_t columnKindStatus(const ColumnDef& c) {
        if (c.sparse) return 0x1000000;
        if (c.columnSet) return 0x2000000;
        if (!c.isComputed()) return 0;
        return 0x10 | (c.persisted ? 0x200 : 0);
    }

    void allocationUnit(std::uint64_t auid, std::uint8_t type, std::uint64_t owner,
                        const std::vector<std::uint32_t>& pages) {
        const auto count = static_cast<std::int64_t>(pages.size());
        w_.add("SysAllocUnits", {{"auid", static_cast<std::int64_t>(auid)}, {"type", type},
                                 {"ownerid", static_cast<std::int64_t>(owner)}, {"status", 0}, {"fgid", 1},
                                 {"pgfirst", emit::firstPagePointer(pages)}, {"pgroot", emit::firstPagePointer(pages)},
                                 {"pgfirstiam", emit::firstPagePointer({})}, {"pcused", count},
                                 {"pcdata", count}, {"pcreserved", count}});
    }

    static std::int16_t keyOrdinal(const KeyDef* key, std::int32_t colid) {
        if (key == nullptr) return 0;
        const auto it = std::find(key->columnIds.begin(), key->columnIds.end(), colid);
        return it == key->columnIds.end() ? 0 : static_cast<std::int16_t>(it - key->columnIds.begin() + 1);
    }

    CatalogWriter& w_;
    LobStore& lobs_;
};

}  // namespace

std::unique_ptr<CatalogEmitter> makeCatalogEmitter2005(CatalogWriter& catalog, LobStore& catalogLobs) {
    return std::make_unique<Emitter2005>(catalog, catalogLobs);
}

}  // namespace pendrel::testsupport

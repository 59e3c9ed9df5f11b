// Catalog rows of the 2000 layout.
#include <algorithm>
#include <cctype>

#include "tests/support/bytes.h"
#include "tests/support/catalog_emitter.h"
#include "tests/support/catalog_writer.h"
#include "tests/support/system_types.h"
#include "tests/support/value_encoding.h"

namespace pendrel::testsupport {
namespace {

// Column status bits of the 2000 column catalog.
constexpr std::int32_t kColumnNullable = 0x08;
constexpr std::int32_t kColumnIdentity = 0x80;
constexpr std::int16_t kTextIndexId = 255;
// Column status (colstat) bit of a computed column.
constexpr std::int32_t kColstatComputed = 0x4;
// Characters of source text per comment row.
constexpr std::size_t kCommentChunk = 4000;
// Bytes of one key entry of an index row.
constexpr std::size_t kKeyEntrySize = 32;

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

class Emitter2000 final : public CatalogEmitter {
public:
    explicit Emitter2000(CatalogWriter& catalog) : w_(catalog) {}

    void standardRows() override {
        schema(0, "public");
        schema(1, "dbo");
        schema(2, "guest");
        schema(3, "INFORMATION_SCHEMA");
        schema(4, "system_function_schema");
        for (const SystemType& t : systemTypes()) {
            if (!typeExistsIn(t, CatalogLayout::Sql2000)) continue;
            w_.add("SysTypes", {{"name", utf16FromUtf8(t.name)}, {"xtype", t.xtype}, {"status", 0},
                                {"xusertype", t.id}, {"length", t.length}, {"xprec", t.precision},
                                {"xscale", t.scale}, {"tdefault", 0}, {"domain", 0}, {"uid", 4}});
        }
        for (const CatalogTableDecl& decl : catalogTables(CatalogLayout::Sql2000)) {
            w_.add("SysObjects", objectRow(static_cast<std::int32_t>(decl.headerObjectId), lower(decl.name), "S ", 1, 0));
        }
    }

    void schema(std::int32_t id, const std::string& name) override {
        w_.add("SysUsers", {{"uid", id}, {"status", 0}, {"name", utf16FromUtf8(name)}});
    }

    void userType(const UserTypeDef& t) override {
        ColumnDef asColumn(t.name, t.baseType, t.length);
        asColumn.withPrecision(t.precision, t.scale);
        w_.add("SysTypes", {{"name", utf16FromUtf8(t.name)}, {"xtype", t.baseType}, {"status", t.nullable ? 8 : 0},
                            {"xusertype", t.id}, {"length", storedLength(asColumn)}, {"xprec", t.precision},
                            {"xscale", t.scale}, {"tdefault", 0}, {"domain", 0}, {"uid", t.schemaId}});
    }

    void module(const ModuleDef& m) override {
        w_.add("SysObjects", objectRow(m.objectId, m.name, m.type, m.schemaId, m.parentId));
        const std::u16string text = utf16FromUtf8(m.text);
        for (std::size_t at = 0, piece = 1; at < text.size(); at += kCommentChunk, ++piece) {
            w_.add("SysComments", {{"id", m.objectId}, {"number", 1}, {"colid", static_cast<std::int64_t>(piece)},
                                   {"status", 0}, {"ctext", Blob{utf16le(text.substr(at, kCommentChunk)), false}}});
        }
    }

    void table(const TableDef& t, const TablePlacement& p, const KeyDef* clusteredKey) override {
        w_.add("SysObjects", objectRow(t.objectId, t.name, "U ", t.schemaId, 0));
        const RecordLayout layout = recordLayout(t.columns);
        for (std::size_t k = 0; k < t.columns.size(); ++k) {
            const ColumnDef& c = t.columns[k];
            if (c.dropped) continue;  // its column id stays unused
            const auto colid = static_cast<std::int64_t>(k + 1);
            CatalogRow row{{"name", utf16FromUtf8(c.name)},
                           {"id", t.objectId},
                           {"xtype", c.type},
                           {"xusertype", c.userType != 0 ? c.userType : c.type},
                           {"length", storedLength(c)},
                           {"xprec", c.precision},
                           {"xscale", c.scale},
                           {"colid", colid},
                           {"xoffset", layout.columns[k].offset},
                           {"bitpos", layout.columns[k].bitPos},
                           {"colstat", c.isComputed() ? kColstatComputed : 0},
                           {"collationid", columnCollation(c)},
                           {"cdefault", c.defaultObject},
                           {"domain", c.checkObject},
                           {"number", 0},
                           {"colorder", colid},
                           {"offset", layout.columns[k].offset},
                           {"status", (c.nullable ? kColumnNullable : 0) | (c.identity ? kColumnIdentity : 0)}};
            if (c.identity) row["autoval"] = Blob{identityValue(c), false};
            w_.add("SysColumns", std::move(row));
            if (c.isComputed()) {
                // The formula: a comment row of the table numbered with the column id.
                w_.add("SysComments", {{"id", t.objectId}, {"number", colid}, {"colid", 1}, {"status", 0},
                                       {"ctext", Blob{utf16le(utf16FromUtf8(c.computedDefinition)), false}}});
            }
        }
        if (clusteredKey == nullptr) {
            CatalogRow row = indexRow(t.objectId, 0, t.name, p, true);
            row["groupid"] = t.dataSpace;
            w_.add("SysIndexes", std::move(row));
        }
        if (!p.textPages.empty()) {
            // The text, ntext and image values of a table: the row of index id 255,
            // named "t" and the table's name, pointing at the first text page.
            TablePlacement text;
            text.dataPages = p.textPages;
            CatalogRow row = indexRow(t.objectId, kTextIndexId, "t" + t.name, text, true);
            row["groupid"] = t.dataSpace;
            w_.add("SysIndexes", std::move(row));
        }
    }

    void key(const KeyDef& k, std::int16_t indexId, const TableDef& t, const TablePlacement& p) override {
        w_.add("SysObjects", objectRow(k.objectId, k.name, k.primary ? "PK" : "UQ", k.schemaId, t.objectId));
        CatalogRow row = indexRow(t.objectId, indexId, k.name, p, k.clustered);
        row["groupid"] = k.clustered ? t.dataSpace : 1;
        addKeyList(row, t, k.columnIds, k.descendingColumnIds, {});
        w_.add("SysIndexes", std::move(row));
    }

    // The index row with its status bits; a nonclustered index's key list ends with the
    // row locator: the clustering key's columns, or column 0 on a heap, flagged 0x1.
    void index(const IndexDef& x, std::int16_t indexId, const TableDef& t,
               const std::vector<std::int32_t>& clusteringColumnIds) override {
        const bool clustered = x.type == 1;
        CatalogRow row = indexRow(t.objectId, indexId, x.name, TablePlacement{}, false);
        std::int32_t status = (x.ignoreDupKey ? 0x1 : 0) | (x.unique ? 0x2 : 0) | (clustered ? 0x10 : 0) |
                              (x.padIndex ? 0x100 : 0);
        if (x.statisticsOnly) status = 0x40 | 0x800000;
        row["status"] = status;
        row["groupid"] = x.dataSpace;
        row["OrigFillFactor"] = x.fillFactor;
        std::vector<std::int32_t> locator;
        if (!clustered) locator = clusteringColumnIds.empty() ? std::vector<std::int32_t>{0} : clusteringColumnIds;
        addKeyList(row, t, x.keyColumnIds, x.descendingColumnIds, locator);
        w_.add("SysIndexes", std::move(row));
    }

    // Key entries: type, length, column id at 16 and flags at 30 (1 for a descending
    // declared column, 1 for a row locator column).
    static void addKeyList(CatalogRow& row, const TableDef& t, const std::vector<std::int32_t>& columnIds,
                           const std::vector<std::int32_t>& descendingIds, const std::vector<std::int32_t>& locator) {
        Blob keys;
        auto addEntry = [&](std::int32_t colid, bool flagged) {
            Bytes entry(kKeyEntrySize, 0);
            if (colid > 0) {
                const ColumnDef& c = t.columns.at(static_cast<std::size_t>(colid - 1));
                entry[0] = c.type;
                putLE<std::int16_t>(entry, 2, storedLength(c));
            }
            putLE<std::int16_t>(entry, 16, static_cast<std::int16_t>(colid));
            putLE<std::int16_t>(entry, 30, flagged ? 1 : 0);
            appendBytes(keys.bytes, entry);
        };
        for (const std::int32_t colid : columnIds) {
            addEntry(colid, std::find(descendingIds.begin(), descendingIds.end(), colid) != descendingIds.end());
        }
        for (const std::int32_t colid : locator) addEntry(colid, true);
        row["keycnt"] = static_cast<std::int64_t>(columnIds.size() + locator.size());
        row["keys"] = std::move(keys);
    }

    // The object row and the SysReferences row, whose forkeys and refkeys list the key's
    // column ids as 16-bit values.
    void foreignKey(const ForeignKeyDef& k) override {
        w_.add("SysObjects", objectRow(k.objectId, k.name, "F ", k.schemaId, k.tableId));
        Blob forkeys, refkeys;
        for (std::size_t i = 0; i < k.columnIds.size(); ++i) {
            appendLE<std::int16_t>(forkeys.bytes, static_cast<std::int16_t>(k.columnIds[i]));
            appendLE<std::int16_t>(refkeys.bytes, static_cast<std::int16_t>(k.referencedColumnIds[i]));
        }
        w_.add("SysReferences", {{"constid", k.objectId}, {"fkeyid", k.tableId}, {"rkeyid", k.referencedTableId},
                                 {"rkeyindid", k.referencedIndexId},
                                 {"keycnt", static_cast<std::int64_t>(k.columnIds.size())},
                                 {"forkeys", std::move(forkeys)}, {"refkeys", std::move(refkeys)}});
    }

private:
    CatalogRow objectRow(std::int32_t id, std::string_view name, const std::string& type, std::int32_t uid,
                         std::int32_t parent) const {
        return {{"name", utf16FromUtf8(name)}, {"id", id},      {"xtype", type},
                {"uid", uid},                  {"parent_obj", parent}, {"crdate", emit::fixedTimestamp()}};
    }

    CatalogRow indexRow(std::int32_t tableId, std::int16_t indid, std::string_view name, const TablePlacement& p,
                        bool holdsData) const {
        const std::vector<std::uint32_t> none;
        const auto& pages = holdsData ? p.dataPages : none;
        return {{"id", tableId},
                {"first", emit::firstPagePointer(pages)},
                {"indid", indid},
                {"root", emit::firstPagePointer(pages)},
                {"dpages", static_cast<std::int64_t>(pages.size())},
                {"rowcnt", static_cast<std::int64_t>(p.rowCount)},
                {"FirstIAM", emit::firstPagePointer({})},
                {"name", utf16FromUtf8(name)}};
    }

    CatalogWriter& w_;
};

}  // namespace

std::unique_ptr<CatalogEmitter> makeCatalogEmitter2000(CatalogWriter& catalog) {
    return std::make_unique<Emitter2000>(catalog);
}

}  // namespace pendrel::testsupport

#include "export/foreign_key_script.h"

#include <algorithm>
#include <map>

#include "engine/catalog_sets.h"
#include "engine/le.h"
#include "engine/recovery_session.h"
#include "export/key_script.h"
#include "export/key_script_columns.h"
#include "export/sql_quoting.h"

namespace pendrel {
namespace {

// SysSingleObjRefs classes of a foreign key (2005 and later): the referenced table with
// its key index, and per key column (depsubid = ordinal) the referencing and the
// referenced column.
constexpr std::uint8_t kRefForeignKeyTable = 27;
constexpr std::uint8_t kRefForeignKeyColumn = 28;
constexpr std::uint8_t kRefReferencedColumn = 29;

// SysSchObjs status bits of a foreign key.
constexpr std::uint32_t kStatusDisabled = 0x80;
constexpr std::uint32_t kStatusNotForReplication = 0x200;
constexpr std::uint32_t kStatusNotTrusted = 0x400;
constexpr int kUpdateActionShift = 12;
constexpr int kDeleteActionShift = 14;

// SysReferences (2000): forkeys and refkeys hold up to 16 column ids of 16 bits.
constexpr std::size_t kMaxKeyColumns2000 = 16;

std::optional<ForeignKeyDefinition> Read2005(const CVantorSysTables& catalog, std::uint32_t id) {
    const CSysTableReader* refs = catalog.ByName(u"SysSingleObjRefs");
    if (refs == nullptr) return std::nullopt;
    ForeignKeyDefinition key;
    key.id = id;
    std::map<std::int32_t, std::uint32_t> columns, referenced;  // by ordinal
    bool found = false;
    for (std::size_t row = 0; row < refs->RowCount(); ++row) {
        if (static_cast<std::uint32_t>(refs->GetInt32(row, u"depid")) != id) continue;
        const std::uint8_t refClass = refs->GetByte(row, u"class");
        const std::int32_t ordinal = refs->GetInt32(row, u"depsubid");
        const auto table = static_cast<std::uint32_t>(refs->GetInt32(row, u"indepid"));
        const auto column = static_cast<std::uint32_t>(refs->GetInt32(row, u"indepsubid"));
        if (refClass == kRefForeignKeyTable) {
            key.referencedTableId = table;
            found = true;
        } else if (refClass == kRefForeignKeyColumn) {
            key.tableId = table;
            columns[ordinal] = column;
        } else if (refClass == kRefReferencedColumn) {
            if (key.referencedTableId == 0) key.referencedTableId = table;
            referenced[ordinal] = column;
        }
    }
    if (!found && columns.empty()) return std::nullopt;
    // Only ordinals present on both sides pair up; a damaged catalog may lose either.
    for (const auto& [ordinal, column] : columns) {
        const auto other = referenced.find(ordinal);
        if (other == referenced.end()) continue;
        key.columnIds.push_back(column);
        key.referencedColumnIds.push_back(other->second);
    }

    if (const CSysTableReader* objects = catalog.ByName(u"SysSchObjs")) {
        for (std::size_t row = 0; row < objects->RowCount(); ++row) {
            if (static_cast<std::uint32_t>(objects->GetInt32(row, u"id")) != id) continue;
            const auto status = static_cast<std::uint32_t>(objects->GetInt32(row, u"status"));
            if (key.tableId == 0) key.tableId = static_cast<std::uint32_t>(objects->GetInt32(row, u"pid"));
            key.disabled = (status & kStatusDisabled) != 0;
            key.notForReplication = (status & kStatusNotForReplication) != 0;
            key.notTrusted = (status & kStatusNotTrusted) != 0;
            key.onUpdate = static_cast<ReferentialAction>((status >> kUpdateActionShift) & 3);
            key.onDelete = static_cast<ReferentialAction>((status >> kDeleteActionShift) & 3);
            break;
        }
    }
    return key;
}

std::vector<std::uint32_t> ColumnIds2000(const std::optional<ColumnValue>& value, std::size_t count) {
    std::vector<std::uint32_t> ids;
    if (!value) return ids;
    const std::span<const std::uint8_t> bytes = value->bytes();
    count = std::min({count, kMaxKeyColumns2000, bytes.size() / 2});
    for (std::size_t k = 0; k < count; ++k) ids.push_back(u16le(bytes.data() + 2 * k));
    return ids;
}

std::optional<ForeignKeyDefinition> Read2000(const CVantorSysTables& catalog, std::uint32_t id) {
    const CSysTableReader* refs = catalog.ByName(u"SysReferences");
    if (refs == nullptr) return std::nullopt;
    for (std::size_t row = 0; row < refs->RowCount(); ++row) {
        if (static_cast<std::uint32_t>(refs->GetInt32(row, u"constid")) != id) continue;
        ForeignKeyDefinition key;
        key.id = id;
        key.tableId = static_cast<std::uint32_t>(refs->GetInt32(row, u"fkeyid"));
        key.referencedTableId = static_cast<std::uint32_t>(refs->GetInt32(row, u"rkeyid"));
        const auto count = static_cast<std::int16_t>(refs->GetUInt16(row, u"keycnt"));
        const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
        key.columnIds = ColumnIds2000(refs->GetColumnValue(row, u"forkeys"), n);
        key.referencedColumnIds = ColumnIds2000(refs->GetColumnValue(row, u"refkeys"), n);
        const std::size_t paired = std::min(key.columnIds.size(), key.referencedColumnIds.size());
        key.columnIds.resize(paired);
        key.referencedColumnIds.resize(paired);
        return key;
    }
    return std::nullopt;
}

std::u16string_view ActionText(ReferentialAction action) {
    switch (action) {
        case ReferentialAction::Cascade: return u"CASCADE";
        case ReferentialAction::SetNull: return u"SET NULL";
        case ReferentialAction::SetDefault: return u"SET DEFAULT";
        case ReferentialAction::NoAction: break;
    }
    return u"NO ACTION";
}

// "[a],[b]" of the table's columns in the given order; nothing when any is missing.
std::optional<std::u16string> ColumnList(const ColumnCatalog& columns, std::uint32_t tableId,
                                         const std::vector<std::uint32_t>& ids) {
    std::u16string list;
    for (const std::uint32_t id : ids) {
        std::optional<std::u16string> name;
        for (std::size_t row = 0; row < columns.RowCount() && !name; ++row) {
            if (columns.TableId(row) == tableId && columns.ColumnId(row) == id) name = columns.Column(row).name;
        }
        if (!name) return std::nullopt;
        if (!list.empty()) list += u",";
        list += QuoteIdentifier(*name);
    }
    return list;
}

std::optional<std::u16string> QualifiedNameOf(const CatalogResults& results, std::uint32_t id) {
    for (const CatalogObject& object : results.objects) {
        if (object.id == id) return results.QualifiedName(object);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> ForeignKeyIdOf(CVantorSQLParser& session, std::u16string_view keyName,
                                            std::optional<std::uint32_t> tableId) {
    const CatalogResults& results = session.Results();
    for (const CatalogObject& object : results.objects) {
        if (object.type != "F " || results.QualifiedName(object) != keyName) continue;
        if (!tableId || object.parent == *tableId) return object.id;
    }
    return std::nullopt;
}

}  // namespace

std::optional<ForeignKeyDefinition> ReadForeignKey(const CVantorSysTables& catalog, std::uint32_t foreignKeyId,
                                                   bool sql2000) {
    return sql2000 ? Read2000(catalog, foreignKeyId) : Read2005(catalog, foreignKeyId);
}

ForeignKeyScriptText ForeignKeyScript(CVantorSQLParser& session, std::u16string_view keyName,
                                      std::u16string_view tableName) {
    const bool sql2000 = session.IsSql2000();
    const std::u16string name = QuoteIdentifier(WithoutOwner(keyName));
    const std::u16string table = ScriptTableName(tableName, sql2000);
    auto incomplete = [&](std::u16string_view what) {
        return ForeignKeyScriptText{u"-- Foreign key " + name + u" of " + table + u" is not scripted: " +
                                        std::u16string(what) + u"\r\n",
                                    false};
    };

    const std::optional<std::uint32_t> id = ForeignKeyIdOf(session, keyName, session.LookupObjectId(tableName));
    const std::optional<ForeignKeyDefinition> key =
        id ? ReadForeignKey(session.Catalog(), *id, sql2000) : std::nullopt;
    if (!key) return incomplete(u"the catalog holds no reference row for it.");
    if (key->columnIds.empty()) return incomplete(u"the catalog names none of its columns.");
    const std::optional<std::u16string> referencedName = QualifiedNameOf(session.Results(), key->referencedTableId);
    if (!referencedName) return incomplete(u"the referenced table is not in the catalog.");

    const ColumnCatalog columns(session);
    const std::optional<std::u16string> own = ColumnList(columns, key->tableId, key->columnIds);
    const std::optional<std::u16string> referenced =
        ColumnList(columns, key->referencedTableId, key->referencedColumnIds);
    if (!own || !referenced) return incomplete(u"a key column is not in the column catalog.");

    std::u16string text = u"ALTER TABLE " + table + (key->notTrusted || key->disabled ? u" WITH NOCHECK" : u" WITH CHECK") +
                          u" ADD CONSTRAINT " + name + u" FOREIGN KEY (" + *own + u")\r\nREFERENCES " +
                          ScriptTableName(*referencedName, sql2000) + u" (" + *referenced + u")";
    if (key->onDelete != ReferentialAction::NoAction) text += u"\r\nON DELETE " + std::u16string(ActionText(key->onDelete));
    if (key->onUpdate != ReferentialAction::NoAction) text += u"\r\nON UPDATE " + std::u16string(ActionText(key->onUpdate));
    if (key->notForReplication) text += u"\r\nNOT FOR REPLICATION";
    text += u"\r\n";
    if (key->disabled) text += u"ALTER TABLE " + table + u" NOCHECK CONSTRAINT " + name + u"\r\n";
    return {std::move(text), true};
}

}  // namespace pendrel

#include "export/added_columns.h"

#include <algorithm>

#include "engine/recovery_session.h"
#include "export/computed_columns.h"
#include "export/object_order.h"
#include "export/object_script.h"
#include "export/schema_script.h"
#include "export/table_definition.h"

namespace pendrel {
namespace {

bool IsFunction(const CatalogObject& object) {
    return object.type == "FN" || object.type == "FS" || object.type == "IF" || object.type == "TF" ||
           object.type == "FT";
}

std::u16string Lower(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    }
    return out;
}

bool CallsFunction(const CatalogResults& results, std::u16string_view formula) {
    for (const ReferencedName& name : ReferencedNames(formula)) {
        if (name.schema.empty()) continue;  // a column of the table, or a built-in function
        const bool known = std::any_of(results.objects.begin(), results.objects.end(), [&](const CatalogObject& o) {
            return IsFunction(o) && Lower(o.name) == name.name && Lower(results.OwnerName(o.owner)) == name.schema;
        });
        if (known) return true;
    }
    return false;
}

CSysTableReader LayoutOf(CVantorSQLParser& session, std::uint32_t tableId) {
    CSysTableReader layout;
    layout.LoadColumnLayout(session.Files().ColumnLayoutPath(static_cast<std::int32_t>(tableId)));
    return layout;
}

}  // namespace

std::vector<bool> ColumnsAddedAfterFunctions(const CatalogResults& results, const std::vector<ColumnDef>& columns,
                                             const std::vector<std::optional<std::u16string>>& definitions) {
    std::vector<bool> added(columns.size(), false);
    for (std::size_t k = 0; k < columns.size() && k < definitions.size(); ++k) {
        added[k] = columns[k].computed != ComputedKind::None && definitions[k] && !definitions[k]->empty() &&
                   CallsFunction(results, *definitions[k]);
    }
    if (std::all_of(added.begin(), added.end(), [](bool b) { return b; })) added.assign(columns.size(), false);
    return added;
}

std::vector<bool> ColumnsAddedAfterFunctions(CVantorSQLParser& session, std::uint32_t tableId,
                                             const std::vector<ColumnDef>& columns) {
    return ColumnsAddedAfterFunctions(session.Results(), columns, ComputedColumnDefinitions(session, tableId, columns));
}

AddedColumns AddedColumnsOf(CVantorSQLParser& session, std::u16string_view tableName) {
    const std::optional<std::uint32_t> tableId = session.LookupObjectId(tableName);
    if (!tableId) return {};
    const CSysTableReader layout = LayoutOf(session, *tableId);
    const std::vector<ColumnDef>& columns = layout.Columns();
    const auto definitions = ComputedColumnDefinitions(session, *tableId, columns);
    const std::vector<bool> added = ColumnsAddedAfterFunctions(session.Results(), columns, definitions);
    const std::vector<std::u16string> names = ScriptColumnNames(columns);
    const std::u16string table = TableNameForScripts(SplitQualifiedName(tableName), session.IsSql2000()).name;
    AddedColumns result;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        if (!added[k]) continue;
        std::vector<std::u16string> unused;
        std::u16string line = ColumnDeclaration(columns[k], names[k], definitions[k], unused);
        while (line.ends_with(u' ')) line.pop_back();
        result.statement += u"ALTER TABLE " + table + u" ADD" + line + u"\r\n";
        result.formulas += *definitions[k] + u"\r\n";
    }
    return result;
}

void InsertAddedColumnItems(CVantorSQLParser& session, std::vector<SaveItem>& items) {
    std::vector<SaveItem> added;
    for (const SaveItem& item : items) {
        if (item.kind != ObjectKind::Table || item.deletedRows) continue;
        const std::optional<std::uint32_t> id = session.LookupObjectId(item.name);
        if (!id) continue;
        const CSysTableReader layout = LayoutOf(session, *id);
        const std::vector<bool> columns = ColumnsAddedAfterFunctions(session, *id, layout.Columns());
        if (std::none_of(columns.begin(), columns.end(), [](bool b) { return b; })) continue;
        SaveItem columnItem{item.name, ObjectKind::Other, item.name, std::u16string(), false};
        columnItem.addedColumns = true;
        added.push_back(std::move(columnItem));
    }
    if (added.empty()) return;
    // Before the first programmable object; after the tables, user types and anything else.
    auto at = std::find_if(items.begin(), items.end(), [](const SaveItem& item) { return item.kind == ObjectKind::Other; });
    if (at == items.end()) {
        at = std::find_if(items.begin(), items.end(), [](const SaveItem& item) {
            return item.kind != ObjectKind::Table && item.kind != ObjectKind::UserType;
        });
    }
    items.insert(at, added.begin(), added.end());
}

bool ExportAddedColumns(CVantorSQLParser& session, const SaveItem& item) {
    ObjectScriptTexts texts;
    texts.main = AddedColumnsOf(session, item.name).statement;
    if (texts.main.empty()) return true;
    while (texts.main.ends_with(u"\r\n")) texts.main.resize(texts.main.size() - 2);
    return SaveObjectScriptTexts(session, item.name, texts) == ObjectScriptOutcome::Done;
}

}  // namespace pendrel

#include "export/data_export_statement.h"

#include "export/sql_quoting.h"
#include "export/table_definition.h"

namespace pendrel {
namespace {

constexpr std::uint32_t kTimestamp = 189;
constexpr std::u16string_view kSeparator = u", ";

}  // namespace

bool IsInsertedColumn(const ColumnDef& column) {
    return column.typeId != kTimestamp && column.computed == ComputedKind::None &&
           column.sparse != SparseKind::ColumnSet;
}

void AppendListItem(std::u16string& list, std::u16string_view item) {
    list += item;
    list += kSeparator;
}

void TrimList(std::u16string& list) {
    if (list.ends_with(kSeparator)) list.resize(list.size() - kSeparator.size());
}

std::u16string InsertColumnList(const std::vector<ColumnDef>& columns) {
    const std::vector<std::u16string> names = ScriptColumnNames(columns);
    std::u16string list;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        if (IsInsertedColumn(columns[k])) AppendListItem(list, QuoteIdentifier(names[k]));
    }
    TrimList(list);
    return list;
}

void AppendInsertStatement(std::u16string& out, std::u16string_view target, std::u16string_view columnList,
                           std::u16string_view valueList, std::u16string_view sourceList, bool identityInsert) {
    if (identityInsert) {
        out += u"SET IDENTITY_INSERT ";
        out += target;
        out += u" ON";
    }
    out += u"\r\nINSERT INTO ";
    out += target;
    out += u"( ";
    out += columnList;
    out += u" )\r\nSELECT ";
    out += valueList;
    if (!sourceList.empty()) {
        out += u" FROM ";
        out += sourceList;
    }
    if (!identityInsert) return;
    out += u"\r\nSET IDENTITY_INSERT ";
    out += target;
    out += u" OFF";
}

std::u16string InsertStatement(std::u16string_view target, std::u16string_view columnList,
                               std::u16string_view valueList, std::u16string_view sourceList, bool identityInsert) {
    std::u16string statement;
    AppendInsertStatement(statement, target, columnList, valueList, sourceList, identityInsert);
    return statement;
}

std::u16string DropTemporaryTables(std::u16string_view sourceList) { return u"DROP TABLE " + std::u16string(sourceList); }

}  // namespace pendrel

#include "export/data_export_statement.h"

#include "convert/data_conversion_types.h"
#include "export/sql_quoting.h"
#include "export/table_definition.h"

namespace pendrel {
namespace {

constexpr std::uint32_t kTimestamp = 189;

}  // namespace

bool IsInsertedColumn(const ColumnDef& column) {
    return column.typeId != kTimestamp && column.computed == ComputedKind::None &&
           column.sparse != SparseKind::ColumnSet;
}

bool IsScriptTextType(std::uint32_t typeId) {
    return typeId == typeids::kXml || typeId == typeids::kText || typeId == typeids::kNText ||
           typeId == typeids::kNVarChar || typeId == typeids::kVarChar || typeId == typeids::kChar ||
           typeId == typeids::kNChar;
}

void AppendListItem(std::u16string& list, std::u16string_view item) {
    list += item;
    list += kListSeparator;
}

void TrimList(std::u16string& list, std::size_t from) {
    if (list.size() - from >= kListSeparator.size() && list.ends_with(kListSeparator)) {
        list.resize(list.size() - kListSeparator.size());
    }
}

StatementGroupParts MakeStatementGroupParts(std::u16string_view head, const InsertFrame& frame,
                                            std::u16string_view values, std::u16string_view sources) {
    StatementGroupParts group;
    const auto add = [&group](std::u16string_view part) { group.parts[group.count++] = part; };
    add(head);
    add(frame.head);
    add(values);
    if (!sources.empty()) {
        add(kFromText);
        add(sources);
    }
    add(frame.tail);
    add(kGroupEnd);
    if (!sources.empty()) {
        add(u"\r\n");
        add(kDropTableText);
        add(sources);
        group.dropUnits = 2 + kDropTableText.size() + sources.size();
    }
    return group;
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

InsertFrame MakeInsertFrame(std::u16string_view target, std::u16string_view columnList, bool identityInsert) {
    InsertFrame frame;
    if (identityInsert) {
        frame.head += u"SET IDENTITY_INSERT ";
        frame.head += target;
        frame.head += u" ON";
    }
    frame.head += u"\r\nINSERT INTO ";
    frame.head += target;
    frame.head += u"( ";
    frame.head += columnList;
    frame.head += u" )\r\nSELECT ";
    if (identityInsert) {
        frame.tail += u"\r\nSET IDENTITY_INSERT ";
        frame.tail += target;
        frame.tail += u" OFF";
    }
    return frame;
}

void AppendInsertStatement(std::u16string& out, const InsertFrame& frame, std::u16string_view valueList,
                           std::u16string_view sourceList) {
    out += frame.head;
    out += valueList;
    if (!sourceList.empty()) {
        out += kFromText;
        out += sourceList;
    }
    out += frame.tail;
}

std::u16string InsertStatement(std::u16string_view target, std::u16string_view columnList,
                               std::u16string_view valueList, std::u16string_view sourceList, bool identityInsert) {
    std::u16string statement;
    AppendInsertStatement(statement, MakeInsertFrame(target, columnList, identityInsert), valueList, sourceList);
    return statement;
}

std::u16string DropTemporaryTables(std::u16string_view sourceList) {
    std::u16string text(kDropTableText);
    text += sourceList;
    return text;
}

}  // namespace pendrel

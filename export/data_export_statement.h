#pragma once
// The texts of a table's data statements: the column list, the INSERT ... SELECT of
// one row, and the drop of the row's temporary tables.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sys_table_reader.h"

namespace pendrel {

// Whether a column's values are inserted: the server makes timestamp values and
// those of computed columns, stored or not, itself.
bool IsInsertedColumn(const ColumnDef& column);

// Whether a large value of the type is written as a literal (a text type) rather than
// loaded from a bulk file through a temporary table (the binary types).
bool IsScriptTextType(std::uint32_t typeId);

// "[name], " for every inserted column, unnamed columns under their Rec_Column##N
// names, the final ", " trimmed.
std::u16string InsertColumnList(const std::vector<ColumnDef>& columns);

// What separates the items of a list.
inline constexpr std::u16string_view kListSeparator = u", ";
// Appends item and ", " to a list; TrimList removes the final ", " of the list that
// begins at `from`.
void AppendListItem(std::u16string& list, std::u16string_view item);
void TrimList(std::u16string& list, std::size_t from = 0);

// The texts of a table's INSERT statement before its row's values and after them (and
// after the FROM of its temporary tables): the same for every row of the table.
struct InsertFrame {
    std::u16string head;
    std::u16string tail;
};
InsertFrame MakeInsertFrame(std::u16string_view target, std::u16string_view columnList, bool identityInsert);

// CR LF "INSERT INTO " target "( " columns " )" CR LF "SELECT " values, then " FROM "
// sources when there are any; with identityInsert the statement is enclosed in
// "SET IDENTITY_INSERT " target " ON" ... CR LF "SET IDENTITY_INSERT " target " OFF".
std::u16string InsertStatement(std::u16string_view target, std::u16string_view columnList,
                               std::u16string_view valueList, std::u16string_view sourceList, bool identityInsert);
// The same statement appended to out.
void AppendInsertStatement(std::u16string& out, const InsertFrame& frame, std::u16string_view valueList,
                           std::u16string_view sourceList);

// The " FROM " between a row's values and its temporary tables.
inline constexpr std::u16string_view kFromText = u" FROM ";

// "DROP TABLE " followed by the source list.
inline constexpr std::u16string_view kDropTableText = u"DROP TABLE ";

// The text after a row's INSERT, before the drop of its temporary tables.
inline constexpr std::u16string_view kGroupEnd = u"\r\nGO\r\n";

// The parts of one row's statement group, in order: its temporary tables and their
// loads (head), the INSERT of its values selecting from its temporary tables
// (sources), the GO and the drop of those tables. A group is written as one piece, so
// that a failure never leaves a load without its INSERT or a table without its drop.
struct StatementGroupParts {
    std::array<std::u16string_view, 10> parts;
    std::size_t count = 0;
    std::size_t dropUnits = 0;  // length of the closing drop, which the rollover leaves out

    std::span<const std::u16string_view> View() const { return std::span(parts.data(), count); }
};
StatementGroupParts MakeStatementGroupParts(std::u16string_view head, const InsertFrame& frame,
                                            std::u16string_view values, std::u16string_view sources);
std::u16string DropTemporaryTables(std::u16string_view sourceList);

}  // namespace pendrel

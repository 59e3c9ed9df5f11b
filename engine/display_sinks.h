#pragma once
// Where the session's display entries put what they show: the record list and
// the script pane. The desktop views and the command line implement them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pendrel {

// How a record list wants a table's values: as the desktop list shows them, or
// exactly, for the exchange formats (ISO 8601 dates, binary as 0x..., NULL apart
// from any text).
enum class CellStyle { Display, Exchange };

class IRecordListSink {
public:
    virtual ~IRecordListSink() = default;
    // Shows the record list in place of the script pane.
    virtual void ShowRecords() = 0;
    virtual void AddColumn(std::u16string_view heading) = 0;
    // One row of cell texts, in column order.
    virtual void AddRow(std::vector<std::u16string> cells) = 0;
    virtual std::size_t RowCount() const = 0;

    virtual CellStyle Style() const { return CellStyle::Display; }
    // One row of a user table, a NULL cell holding nothing; by default its cells
    // go to AddRow with NULL shown as "NULL".
    virtual void AddCells(std::vector<std::optional<std::u16string>> cells) {
        std::vector<std::u16string> texts;
        texts.reserve(cells.size());
        for (auto& cell : cells) texts.push_back(cell ? std::move(*cell) : std::u16string(u"NULL"));
        AddRow(std::move(texts));
    }
};

class IScriptPaneSink {
public:
    virtual ~IScriptPaneSink() = default;
    // Shows the script pane in place of the record list, holding the text.
    virtual void ShowScript(std::u16string_view text) = 0;
};

// Kinds of object that the display and export entries take.
enum class ObjectKind : int {
    Other = 0,        // view, procedure, function, trigger, default, rule
    PrimaryKey = 1,
    UniqueKey = 2,
    CheckConstraint = 3,
    TableDefault = 4,
    Index = 5,
    Table = 6,        // user or system table
    UserType = 7,
    ForeignKey = 8,
};

}  // namespace pendrel

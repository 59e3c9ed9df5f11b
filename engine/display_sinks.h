#pragma once
// Where the session's display entries put what they show: the record list and
// the script pane. The desktop views and the command line implement them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pendrel {

class IRecordListSink {
public:
    virtual ~IRecordListSink() = default;
    // Shows the record list in place of the script pane.
    virtual void ShowRecords() = 0;
    virtual void AddColumn(std::u16string_view heading) = 0;
    // One row of cell texts, in column order.
    virtual void AddRow(std::vector<std::u16string> cells) = 0;
    virtual std::size_t RowCount() const = 0;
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
};

}  // namespace pendrel

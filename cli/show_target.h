#pragma once
// Which object of the tree a name given to `pendrel-cli show` means.

#include <string>
#include <string_view>
#include <vector>

#include "engine/display_sinks.h"
#include "engine/object_tree.h"

namespace pendrel::cli {

struct ShowTarget {
    std::u16string name;  // the item's text, as the display entry takes it
    ObjectKind kind = ObjectKind::Other;
    std::u16string table;  // the owning table of a key, check or default
    std::u16string where;  // how list shows it: category, or TABLE/NAME

    friend bool operator==(const ShowTarget&, const ShowTarget&) = default;
};

// Every object the name can mean:
// - an item of a category, by its text: a table, view, procedure, function, trigger,
//   default, rule or user data type, exactly as list prints it;
// - a key, check or table default as TABLE/NAME, NAME with or without its owner
//   (dbo.Orders/dbo.PK_Orders or dbo.Orders/PK_Orders);
// - a key, check or table default by its own name alone (dbo.PK_Orders, or PK_Orders),
//   which is unambiguous only when no other table has one of that name.
std::vector<ShowTarget> FindShowTargets(const ObjectTree& tree, std::u16string_view name);

}  // namespace pendrel::cli

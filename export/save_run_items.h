#pragma once
// Which objects a save covers and the order in which the save run exports them.

#include <span>
#include <string>
#include <vector>

#include "engine/display_sinks.h"
#include "engine/object_tree.h"

namespace pendrel {

// One object of a save, as the object tree lists it.
struct SaveItem {
    std::u16string name;       // the item's text: owner "." name, or a user type's name
    ObjectKind kind = ObjectKind::Other;
    std::u16string tableName;  // the owning table of a key, constraint or table default
    std::u16string category;   // the category without its count, or the table's sub-item folder
    bool deletedRows = false;  // a table's deleted rows, saved on their own as "<table>_deleted"
    // The table's computed columns that call functions, added once the functions exist
    // (export/added_columns.h); kind Other, ordered among the programmable objects.
    bool addedColumns = false;
    // The records of a dropped or unknown object ("Dropped_<id>", kind Table), saved
    // as "dbo.Dropped_<id>_deleted" after every other object, as a save of every
    // table's deleted rows saves them.
    bool droppedObject = false;

    friend bool operator==(const SaveItem&, const SaveItem&) = default;
};

// The kind the export entry takes for an item of this category or sub-item folder.
ObjectKind KindOfCategory(std::u16string_view category);

// Every object the tree lists except the system tables, which belong to the server
// rather than to the database; in run order.
std::vector<SaveItem> AllSaveItems(const ObjectTree& tree);

// The objects whose item text equals one of the names, in run order. Naming a table
// also selects its keys, constraints and table defaults, as checking it in the tree
// checks them. Names that match no item are added to unknown.
std::vector<SaveItem> NamedSaveItems(const ObjectTree& tree, std::span<const std::u16string> names,
                                     std::vector<std::u16string>& unknown);

// Run order: tables with their data; user data types; defaults and rules,
// functions, views, procedures and triggers; then the keys, checks and table
// defaults, which alter tables that exist by then. Stable within each step.
void SortIntoRunOrder(std::vector<SaveItem>& items);

}  // namespace pendrel

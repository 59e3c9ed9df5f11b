#pragma once
// The object tree of a recovery: which objects appear, under which category,
// with which names, counts and sub-items. The desktop tree and the command line
// both show this model.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/catalog_results.h"

namespace pendrel {

// Image indices of the tree's items.
namespace tree_image {
inline constexpr int kRoot = 43;
inline constexpr int kFolder = 48;  // categories and a table's four sub-items
inline constexpr int kTable = 57;
inline constexpr int kUserType = 58;
inline constexpr int kView = 9;
inline constexpr int kProcedure = 4;
inline constexpr int kDefault = 14;
inline constexpr int kRule = 21;
inline constexpr int kTrigger = 24;
inline constexpr int kFunction = 7;
inline constexpr int kPrimaryKey = 0;
inline constexpr int kUniqueKey = 29;
inline constexpr int kForeignKey = 0;  // the key image
inline constexpr int kIndex = 29;      // the unique key's image
}  // namespace tree_image

struct TreeItem {
    std::u16string text;
    int image = 0;
    bool bold = false;
    std::uint32_t itemData = 0;  // a table's object id; 0 otherwise
    std::vector<TreeItem> children;

    TreeItem* findChild(std::u16string_view childText);
    const TreeItem* findChild(std::u16string_view childText) const;
};

struct ObjectTree {
    TreeItem root;
};

// Category texts before their counts are added.
inline constexpr std::u16string_view kCategoryTables = u"Tables";
inline constexpr std::u16string_view kCategoryUserTypes = u"User Data Types";
inline constexpr std::u16string_view kCategoryViews = u"Views";
inline constexpr std::u16string_view kCategoryProcedures = u"Stored Procedures";
inline constexpr std::u16string_view kCategoryDefaults = u"Defaults";
inline constexpr std::u16string_view kCategoryRules = u"Rules";
inline constexpr std::u16string_view kCategoryTriggers = u"Triggers";
inline constexpr std::u16string_view kCategoryFunctions = u"Functions";
inline constexpr std::u16string_view kCategorySystemTables = u"System Tables";

inline constexpr std::u16string_view kSubPrimaryKeys = u"Primary Keys";
inline constexpr std::u16string_view kSubUniqueKeys = u"Unique Keys";
inline constexpr std::u16string_view kSubConstraints = u"Constraints";
inline constexpr std::u16string_view kSubTableDefaults = u"Table Defaults";
// Only a table that holds foreign keys has this sub-item.
inline constexpr std::u16string_view kSubForeignKeys = u"Foreign Keys";
// Only a table that has indexes other than its keys' has this sub-item.
inline constexpr std::u16string_view kSubIndexes = u"Indexes";
// The desktop's item of a table's deleted rows, when they were searched for.
inline constexpr std::u16string_view kSubDeletedRecords = u"Deleted Records";

// Builds the tree of a recovery. shouldStop is asked before each object of the
// first pass; a true answer leaves the remaining objects out and finishes the rest.
ObjectTree BuildObjectTree(const CatalogResults& results, const std::u16string& sourcePath,
                           const std::function<bool()>& shouldStop = {});

// The category name of an item text: the text cut before its last "(".
std::u16string_view CategoryName(std::u16string_view itemText);

}  // namespace pendrel

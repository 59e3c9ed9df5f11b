#include "engine/object_tree.h"

#include <gtest/gtest.h>

namespace pendrel {
namespace {

std::vector<std::u16string> texts(const TreeItem& item) {
    std::vector<std::u16string> out;
    for (const TreeItem& child : item.children) out.push_back(child.text);
    return out;
}

const TreeItem& child(const TreeItem& item, std::u16string_view prefix) {
    for (const TreeItem& c : item.children) {
        if (c.text.starts_with(prefix)) return c;
    }
    ADD_FAILURE() << "no child starting with the prefix";
    return item;
}

CatalogResults sampleResults() {
    CatalogResults r;
    r.ownerNames = {{1, u"dbo"}, {5, u"sales"}};
    r.objects = {
        {u"Orders", "U ", 100, 1, 0},
        {u"customers", "U ", 101, 5, 0},
        {u"Archive", "U ", 102, 1, 0},
        {u"PK_Orders", "PK", 200, 1, 100},
        {u"UQ_Orders_No", "UQ", 201, 1, 100},
        {u"CK_Orders_Qty", "C ", 202, 1, 100},
        {u"DF_Orders_Qty", "D ", 203, 1, 100},
        {u"CK_Orphan", "C ", 204, 1, 999},   // parent not a listed table
        {u"CK_Loose", "C ", 205, 1, 0},      // no parent: a rule
        {u"trOrders", "TR", 206, 1, 100},     // triggers are listed with their parent
        {u"vOrders", "V ", 207, 1, 0},
        {u"aView", "V ", 208, 1, 0},
        {u"", "P ", 209, 1, 0},
        {u"", "FN", 210, 1, 0},
        {u"dtproperties", "U ", 211, 1, 0},
        {u"DTProperties", "U ", 212, 1, 0},
        {u"sysobjects", "S ", 213, 9, 0},    // owner without a name: dbo
        {u"Orders", "U ", 214, 1, 0},         // same display name: listed once
        {u"IT", "IT", 215, 1, 0},             // not a listed type
        {u"sp_shipped", "P ", 216, 1, 0, true},
        {u"sysshipped", "S ", 217, 1, 0, true},
    };
    r.rowCounts = {{100, 5}};
    r.userTypeNames = {u"Phone", u"Phone", u"Email"};
    return r;
}

TEST(ObjectTree, CategoriesCountsAndNames) {
    const ObjectTree tree = BuildObjectTree(sampleResults(), u"/data/x.mdf");
    EXPECT_EQ(tree.root.text, u"Sql MDF File(/data/x.mdf)");
    EXPECT_EQ(texts(tree.root), (std::vector<std::u16string>{u"Tables(4)", u"User Data Types(3)", u"Views(2)",
                                                            u"Stored Procedures(1)", u"Defaults(0)", u"Rules(1)",
                                                            u"Triggers(1)", u"Functions(1)", u"System Tables"}));
    // Sorted without regard to case; dtproperties left out only when spelt exactly.
    EXPECT_EQ(texts(child(tree.root, u"Tables")),
              (std::vector<std::u16string>{u"dbo.Archive", u"dbo.DTProperties", u"dbo.Orders", u"sales.customers"}));
    EXPECT_EQ(texts(child(tree.root, u"Views")), (std::vector<std::u16string>{u"dbo.vOrders", u"dbo.aView"}));
    EXPECT_EQ(texts(child(tree.root, u"Stored Procedures")), (std::vector<std::u16string>{u"dbo.Rec_Table##0"}));
    EXPECT_EQ(texts(child(tree.root, u"Functions")), (std::vector<std::u16string>{u"dbo.Rec_Table##1"}));
    EXPECT_EQ(texts(child(tree.root, u"Rules")), (std::vector<std::u16string>{u"dbo.CK_Loose"}));
    EXPECT_EQ(texts(child(tree.root, u"Triggers")), (std::vector<std::u16string>{u"dbo.trOrders"}));
    EXPECT_EQ(texts(child(tree.root, u"System Tables")), (std::vector<std::u16string>{u"dbo.sysobjects", u"dbo.sysshipped"}));
    EXPECT_EQ(texts(child(tree.root, u"User Data Types")), (std::vector<std::u16string>{u"Phone", u"Email"}));
}

TEST(ObjectTree, TablesCarryIdBoldnessAndSubItems) {
    const ObjectTree tree = BuildObjectTree(sampleResults(), u"x");
    const TreeItem& tables = child(tree.root, u"Tables");
    const TreeItem& orders = child(tables, u"dbo.Orders");
    EXPECT_EQ(orders.itemData, 100u);
    EXPECT_TRUE(orders.bold);
    EXPECT_FALSE(child(tables, u"dbo.Archive").bold);
    EXPECT_EQ(texts(orders), (std::vector<std::u16string>{u"Primary Keys", u"Unique Keys", u"Constraints", u"Table Defaults"}));
    EXPECT_EQ(texts(child(orders, u"Primary Keys")), (std::vector<std::u16string>{u"dbo.PK_Orders"}));
    EXPECT_EQ(child(orders, u"Primary Keys").children[0].image, tree_image::kPrimaryKey);
    EXPECT_EQ(texts(child(orders, u"Unique Keys")), (std::vector<std::u16string>{u"dbo.UQ_Orders_No"}));
    EXPECT_EQ(texts(child(orders, u"Constraints")), (std::vector<std::u16string>{u"dbo.CK_Orders_Qty"}));
    EXPECT_EQ(texts(child(orders, u"Table Defaults")), (std::vector<std::u16string>{u"dbo.DF_Orders_Qty"}));
    EXPECT_TRUE(child(tables, u"dbo.Archive").children[0].children.empty());
}

TEST(ObjectTree, StopLeavesTheRestOutButFinishesCounts) {
    int asked = 0;
    const ObjectTree tree = BuildObjectTree(sampleResults(), u"x", [&] { return ++asked > 2; });
    EXPECT_EQ(texts(tree.root)[0], u"Tables(2)");
    EXPECT_EQ(texts(tree.root)[1], u"User Data Types(3)");
    // The second pass still places the keys of the tables that made it.
    const TreeItem& orders = child(child(tree.root, u"Tables"), u"dbo.Orders");
    EXPECT_EQ(child(orders, u"Primary Keys").children.size(), 1u);
}

TEST(ObjectTree, CategoryNameCutsBeforeTheLastParenthesis) {
    EXPECT_EQ(CategoryName(u"Tables(12)"), u"Tables");
    EXPECT_EQ(CategoryName(u"System Tables"), u"System Tables");
    EXPECT_EQ(CategoryName(u"a(b)(3)"), u"a(b)");
}

}  // namespace
}  // namespace pendrel

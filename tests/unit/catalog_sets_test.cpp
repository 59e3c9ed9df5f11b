#include "engine/catalog_sets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pendrel {
namespace {

struct SetCase {
    std::string name;
    std::unique_ptr<CVantorSysTables> (*make)();
    std::vector<std::u16string> slotNames;
    std::vector<std::uint32_t> objectIds;
};

std::vector<SetCase> Sets() {
    const std::vector<std::u16string> names2005 = {
        u"SysSchObjs",   u"SysColPars",     u"SysIdxStats", u"SysRowSets",       u"SysRowSetcolumns",
        u"SysHobtcolumns", u"SysAllocUnits", u"SysIsCols",   u"SysScalarTypes",   u"SysXprops",
        u"SysObjValues", u"SysSingleObjRefs", u"SysOwners",  u"SysClsObjs", u"SysMultiObjRefs"};
    const std::vector<std::uint32_t> ids2005 = {34, 41, 54, 5, 4, 13, 7, 55, 50, 49, 60, 74, 27, 64, 75};
    auto names2008 = names2005;
    names2008.push_back(u"SysRSCols");
    names2008.push_back(u"SysSeObjValues");
    names2008.push_back(u"SysSoftObjRefs");
    auto ids2008 = ids2005;
    ids2008.push_back(3);
    ids2008.push_back(9);
    ids2008.push_back(98);
    return {
        {"2000", [] { return std::unique_ptr<CVantorSysTables>(new CVantorSysTables2000); },
         {u"SysObjects", u"SysColumns", u"SysIndexes", u"SysTypes", u"SysProperties", u"SysUsers", u"SysComments",
          u"SysReferences", u"SysDepends"},
         {1, 3, 2, 4, 11, 10, 6, 14, 12}},
        {"2005", [] { return std::unique_ptr<CVantorSysTables>(new CVantorSysTables2005); }, names2005, ids2005},
        {"2008", [] { return std::unique_ptr<CVantorSysTables>(new CVantorSysTables2008); }, names2008, ids2008},
    };
}

TEST(CatalogSets, SlotsHoldDeclaredEmptyReadersInOrder) {
    for (const SetCase& c : Sets()) {
        const auto set = c.make();
        ASSERT_EQ(set->SlotCount(), c.slotNames.size()) << c.name;
        for (std::size_t slot = 1; slot <= set->SlotCount(); ++slot) {
            const CSysTableReader& reader = *set->Slot(slot);
            EXPECT_EQ(reader.Name(), c.slotNames[slot - 1]) << c.name << " slot " << slot;
            EXPECT_EQ(set->HeaderObjectId(slot), c.objectIds[slot - 1]) << c.name << " slot " << slot;
            EXPECT_EQ(set->ByName(c.slotNames[slot - 1]), &reader);
            EXPECT_EQ(reader.RowCount(), 0u);
            EXPECT_TRUE(reader.PageList().empty());
            ASSERT_FALSE(reader.Columns().empty());
            ASSERT_EQ(reader.PhysicalColumns().size(), reader.Columns().size());
            ASSERT_EQ(reader.PositionMap().size(), 49u);
            for (std::size_t k = 0; k < reader.Columns().size(); ++k) {
                EXPECT_EQ(reader.Columns()[k].columnId, k + 1);
                EXPECT_EQ(reader.Columns()[k].precision, 0);
                EXPECT_EQ(reader.PhysicalColumns()[k].physicalColumnId, k + 1);
                EXPECT_EQ(reader.PhysicalColumns()[k].bitPosition, 0);
                EXPECT_TRUE(reader.PhysicalColumns()[k].offset >= 4 || reader.PhysicalColumns()[k].offset < 0);
            }
            for (std::size_t i = 0; i < 49; ++i) EXPECT_EQ(reader.PositionMap()[i], static_cast<std::int16_t>(i + 1));
        }
        EXPECT_EQ(set->Slot(0), nullptr);
        EXPECT_EQ(set->Slot(set->SlotCount() + 1), nullptr);
    }
}

TEST(CatalogSets, DeclarationsFollowTheCatalogTables) {
    const CVantorSysTables2000 set2000;
    const CSysTableReader& sysColumns = *set2000.ByName(u"SysColumns");
    ASSERT_EQ(sysColumns.Columns().size(), 22u);
    EXPECT_EQ(sysColumns.Columns()[17], (ColumnDef{165, 8000, u"autoval", 18, 0, 0, 1}));
    EXPECT_EQ(sysColumns.PhysicalColumns()[17].offset, -2);
    EXPECT_EQ(sysColumns.Columns()[18], (ColumnDef{52, 2, u"offset", 19, 0, 0, 0}));
    EXPECT_EQ(sysColumns.PhysicalColumns()[18].offset, 36);

    const CVantorSysTables2008 set2008;
    const CSysTableReader& owners = *set2008.ByName(u"SysOwners");
    EXPECT_EQ(owners.PhysicalColumns()[5].offset, -4);  // "dfltsch", variable column 4
    EXPECT_EQ(set2008.Slot(16)->Columns().back(), (ColumnDef{56, 4, u"dbfragid", 14, 0, 0, 1}));
    EXPECT_EQ(set2008.SlotOfObjectId(3), 16u);
    EXPECT_EQ(set2000.SlotOfObjectId(3), 2u);
    EXPECT_EQ(set2008.SlotOfObjectId(1), 0u);
    EXPECT_EQ(set2008.ByName(u"SysObjects"), nullptr);
}

}  // namespace
}  // namespace pendrel

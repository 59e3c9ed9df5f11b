#include <gtest/gtest.h>

#include "engine/sys_table_reader.h"
#include "scratch_dir.h"

namespace pendrel {
namespace {

using test::ReadAll;
using test::ScratchDir;
using test::WriteAll;

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

CSysTableReader TinyLayout() {
    CSysTableReader reader;
    const ColumnDef column{56, 4, u"id", 1, 10, 2, 1};
    const std::int16_t positionMap[] = {1, -1};
    reader.DeclareColumns(u"usertable", std::span(&column, 1), positionMap);
    reader.SetPhysicalColumns({{-1, 3, 1, 2}});
    reader.SetIdentityPairs({{"5", "-7"}});
    reader.SetAllocationUnitId(0x0102030405060708ull);
    reader.SetAllocationUnits({{0x0102030405060708ull, 1}, {0x0A, 2}});
    return reader;
}

TEST(ColumnLayoutFile, TinyLayoutHasTheExactByteLayout) {
    ScratchDir dir;
    const auto path = dir / "ColumnInfo_1_Temp";
    std::string error;
    ASSERT_TRUE(TinyLayout().SaveColumnLayout(path, error));

    std::vector<std::uint8_t> expected;
    PutU32(expected, 4), PutU32(expected, 56);                      // type ids
    PutU32(expected, 4), PutU32(expected, 4);                       // lengths
    PutU32(expected, 4), PutU32(expected, 1);                       // column ids
    PutU32(expected, 4), expected.insert(expected.end(), {1, 0, 0xFF, 0xFF});  // position map
    PutU32(expected, 1), expected.push_back(10);                    // precisions
    PutU32(expected, 1), expected.push_back(2);                     // scales
    PutU32(expected, 4), PutU32(expected, 1);                       // keep flags
    PutU32(expected, 256);                                          // names
    std::vector<std::uint8_t> slot(256, 0);
    slot[0] = 'i', slot[2] = 'd';
    expected.insert(expected.end(), slot.begin(), slot.end());
    PutU32(expected, 2), expected.insert(expected.end(), {0xFF, 0xFF});  // offsets
    PutU32(expected, 1), expected.push_back(3);                          // bit positions
    PutU32(expected, 4), PutU32(expected, 1);                            // physical ids
    PutU32(expected, 4), PutU32(expected, 5);                            // seeds
    PutU32(expected, 4), PutU32(expected, 0xFFFFFFF9);                   // increments
    expected.insert(expected.end(), {8, 7, 6, 5, 4, 3, 2, 1});           // allocation unit id
    PutU32(expected, 2), expected.insert(expected.end(), {2, 0});        // null bits
    std::vector<std::uint8_t> seed(40, 0), increment(40, 0);
    seed[0] = '5', increment[0] = '-', increment[1] = '7';
    PutU32(expected, 40), expected.insert(expected.end(), seed.begin(), seed.end());            // seed texts
    PutU32(expected, 40), expected.insert(expected.end(), increment.begin(), increment.end());  // increment texts
    PutU32(expected, 16), expected.insert(expected.end(), {8, 7, 6, 5, 4, 3, 2, 1, 10, 0, 0, 0, 0, 0, 0, 0});
    PutU32(expected, 2), expected.insert(expected.end(), {1, 2});        // unit types
    PutU32(expected, 4), PutU32(expected, 0);                            // collation ids
    PutU32(expected, 1), expected.push_back(0);                          // computed kinds
    PutU32(expected, 1), expected.push_back(0);                          // data compression
    PutU32(expected, 1), expected.push_back(0);                          // sparse kinds
    PutU32(expected, 0);                                                 // no values for earlier rows
    PutU32(expected, 0);                                                 // no user assembly type names
    EXPECT_EQ(ReadAll(path), expected);
}

TEST(ColumnLayoutFile, SaveLoadSaveGivesTheSameBytes) {
    ScratchDir dir;
    CSysTableReader original = TinyLayout();
    const std::u16string longName(200, u'x');
    const std::u16string fullSlot = std::u16string(127, u'y') + u'\u0416';  // 128 characters, no terminator
    const std::vector<ColumnDef> more = {{231, 512, longName, 2, 0, 0, 0, 0, ComputedKind::Persisted},
                                         {175, 10, fullSlot, 3, 0, 0, 1, 53280, ComputedKind::None, SparseKind::Sparse}};
    original.DeclareColumns(u"usertable", more, std::vector<std::int16_t>{});
    original.SetPhysicalColumns({{-1, 3, 1, 1}, {4, 0, 2, 7, std::vector<std::uint8_t>{56, 1, 5, 0, 0, 0}},
                                 {-2, 0, 3, 0, std::vector<std::uint8_t>{}}});
    original.SetIdentityPairs({{"5", "-7"}, {"123456789012345678901234567890", "1"}, {}});

    std::string error;
    ASSERT_TRUE(original.SaveColumnLayout(dir / "first", error));
    CSysTableReader loaded;
    ASSERT_TRUE(loaded.LoadColumnLayout(dir / "first"));
    ASSERT_TRUE(loaded.SaveColumnLayout(dir / "second", error));
    EXPECT_EQ(ReadAll(dir / "first"), ReadAll(dir / "second"));

    ASSERT_EQ(loaded.Columns().size(), 3u);
    EXPECT_EQ(loaded.Columns()[0], original.Columns()[0]);
    EXPECT_EQ(loaded.Columns()[1].name, longName.substr(0, 128));
    EXPECT_EQ(loaded.Columns()[2].name, fullSlot);
    EXPECT_EQ(loaded.Columns()[1].computed, ComputedKind::Persisted);
    EXPECT_EQ(loaded.Columns()[2].collationId, 53280u);
    EXPECT_EQ(loaded.Columns()[2].sparse, SparseKind::Sparse);
    EXPECT_EQ(loaded.PositionMap(), original.PositionMap());
    EXPECT_EQ(loaded.PhysicalColumns(), original.PhysicalColumns());
    EXPECT_EQ(loaded.IdentityPairs(), original.IdentityPairs());
    EXPECT_EQ(loaded.AllocationUnitId(), original.AllocationUnitId());
    EXPECT_EQ(loaded.AllocationUnits(), original.AllocationUnits());
}

TEST(ColumnLayoutFile, ZeroColumnLayout) {
    ScratchDir dir;
    CSysTableReader empty;
    empty.SetAllocationUnitId(42);
    std::string error;
    ASSERT_TRUE(empty.SaveColumnLayout(dir / "layout", error));
    std::vector<std::uint8_t> expected(13 * 4, 0);
    expected.insert(expected.end(), {42, 0, 0, 0, 0, 0, 0, 0});
    expected.resize(expected.size() + 7 * 4, 0);  // the later blocks, empty
    expected.insert(expected.end(), {1, 0, 0, 0, 0});  // but for the table's data compression
    expected.resize(expected.size() + 4, 0);           // no sparse kinds
    expected.resize(expected.size() + 4, 0);           // no values for earlier rows
    expected.resize(expected.size() + 4, 0);           // no user assembly type names
    EXPECT_EQ(ReadAll(dir / "layout"), expected);

    CSysTableReader loaded;
    ASSERT_TRUE(loaded.LoadColumnLayout(dir / "layout"));
    EXPECT_TRUE(loaded.Columns().empty());
    EXPECT_EQ(loaded.AllocationUnitId(), 42u);
}

// A file written before the collation, computed-kind, compression and sparse-kind blocks
// existed ends with the unit id: its columns load with no collation and as plain columns,
// the table uncompressed. A kind or compression the file cannot hold reads as none.
TEST(ColumnLayoutFile, OlderFilesAndOddKindsLoad) {
    ScratchDir dir;
    const auto path = dir / "layout";
    CSysTableReader layout = TinyLayout();
    const ColumnDef computed{167, 20, u"full", 2, 0, 0, 1, 53280, ComputedKind::Computed, SparseKind::ColumnSet};
    layout.DeclareColumns(u"usertable", std::span(&computed, 1), std::vector<std::int16_t>{});
    layout.SetDataCompression(DataCompression::Page);
    std::string error;
    ASSERT_TRUE(layout.SaveColumnLayout(path, error));
    std::vector<std::uint8_t> whole = ReadAll(path);
    const std::size_t laterBlocks = (4 + 2 * 4) + (4 + 2 * 1) + (4 + 1) + (4 + 2 * 1) + 4 + 4;

    WriteAll(path, std::vector<std::uint8_t>(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(laterBlocks)));
    CSysTableReader older;
    ASSERT_TRUE(older.LoadColumnLayout(path));
    ASSERT_EQ(older.Columns().size(), 2u);
    EXPECT_EQ(older.Columns()[1].collationId, 0u);
    EXPECT_EQ(older.Columns()[1].computed, ComputedKind::None);
    EXPECT_EQ(older.AllocationUnitId(), 0x0102030405060708ull);
    EXPECT_EQ(older.Compression(), DataCompression::None);
    EXPECT_EQ(older.Columns()[1].sparse, SparseKind::None);

    whole[whole.size() - 20] = 7;  // the last computed kind, before the compression block
    whole[whole.size() - 15] = 3;  // the compression, before the sparse kinds
    whole[whole.size() - 9] = 9;   // the last sparse kind, before the two empty blocks
    WriteAll(path, whole);
    CSysTableReader odd;
    ASSERT_TRUE(odd.LoadColumnLayout(path));
    ASSERT_EQ(odd.Columns().size(), 2u);
    EXPECT_EQ(odd.Columns()[1].collationId, 53280u);
    EXPECT_EQ(odd.Columns()[1].computed, ComputedKind::None);
    EXPECT_EQ(odd.Compression(), DataCompression::None);
    EXPECT_EQ(odd.Columns()[1].sparse, SparseKind::None);
}

// The schema and name of a user assembly's type are kept for the columns that have one;
// a file cut inside the block loads the columns before the cut with their names.
TEST(ColumnLayoutFile, UserAssemblyTypeNamesRoundTrip) {
    ScratchDir dir;
    const auto path = dir / "layout";
    CSysTableReader layout = TinyLayout();
    ColumnDef point{240, 16, u"where", 2, 0, 0, 1};
    point.typeSchema = u"geo";
    point.typeName = u"Po]nt";
    const ColumnDef plain{56, 4, u"n", 3, 0, 0, 1};
    ColumnDef lost{240, 16, u"lost", 4, 0, 0, 1};
    lost.typeSchema = u"dbo";
    lost.typeName = u"Gone";
    const ColumnDef columns[] = {point, plain, lost};
    layout.DeclareColumns(u"usertable", std::span(columns), std::vector<std::int16_t>{});
    std::string error;
    ASSERT_TRUE(layout.SaveColumnLayout(path, error));
    CSysTableReader loaded;
    ASSERT_TRUE(loaded.LoadColumnLayout(path));
    EXPECT_EQ(loaded.Columns(), layout.Columns());

    std::vector<std::uint8_t> whole = ReadAll(path);
    whole.resize(whole.size() - 3);  // into the last name
    WriteAll(path, whole);
    CSysTableReader cut;
    ASSERT_TRUE(cut.LoadColumnLayout(path));
    ASSERT_EQ(cut.Columns().size(), 4u);
    EXPECT_EQ(cut.Columns()[1].typeName, u"Po]nt");
    EXPECT_EQ(cut.Columns()[1].typeSchema, u"geo");
    EXPECT_TRUE(cut.Columns()[3].typeName.empty());
}

TEST(ColumnLayoutFile, DamagedFilesLoadOnlyWhatTheyHold) {
    ScratchDir dir;
    const auto path = dir / "layout";
    std::string error;
    ASSERT_TRUE(TinyLayout().SaveColumnLayout(path, error));
    const std::vector<std::uint8_t> whole = ReadAll(path);

    // Every truncation loads without reading past the file, and never more than it holds.
    std::size_t unitIdEnd = 0;  // where the first thirteen blocks and the unit id end
    for (std::size_t n = 0; n < whole.size(); ++n) {
        WriteAll(path, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
        CSysTableReader loaded;
        ASSERT_TRUE(loaded.LoadColumnLayout(path)) << n;
        EXPECT_LE(loaded.Columns().size(), 1u) << n;
        EXPECT_LE(loaded.AllocationUnits().size(), 2u) << n;
        EXPECT_LE(loaded.IdentityPairs().size(), 1u) << n;
        if (loaded.AllocationUnitId() != 0 && unitIdEnd == 0) unitIdEnd = n;
        if (unitIdEnd == 0) {
            EXPECT_EQ(loaded.AllocationUnitId(), 0u) << n;
        }
    }
    // A file that ends right after the unit id is an older file: its 32-bit identity words count.
    ASSERT_GT(unitIdEnd, 0u);
    WriteAll(path, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(unitIdEnd)));
    CSysTableReader older;
    ASSERT_TRUE(older.LoadColumnLayout(path));
    EXPECT_EQ(older.IdentityPairs(), (std::vector<IdentityPair>{{"5", "-7"}}));
    EXPECT_EQ(older.PhysicalColumns(), (std::vector<PhysicalColumn>{{-1, 3, 1, 0}}));
    EXPECT_TRUE(older.AllocationUnits().empty());
    EXPECT_TRUE(older.HoldsRowsOfUnit(0x0102030405060708ull));

    // A byte count far beyond the file, and an odd byte count.
    WriteAll(path, {0xFF, 0xFF, 0xFF, 0x7F, 56, 0, 0, 0, 1, 0});
    CSysTableReader huge;
    ASSERT_TRUE(huge.LoadColumnLayout(path));
    ASSERT_EQ(huge.Columns().size(), 1u);
    EXPECT_EQ(huge.Columns()[0].typeId, 56u);

    EXPECT_FALSE(CSysTableReader().LoadColumnLayout(dir / "missing"));
    EXPECT_FALSE(TinyLayout().SaveColumnLayout(dir / "missing" / "layout", error));
}

}  // namespace
}  // namespace pendrel

// The record decoder with user-table layouts: the two column lookups, the running
// cursors, bit columns, computed columns, variable values and complex values.
#include "tables/record_decoder.h"
#include "tables/record_decoder_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "convert/utf.h"
#include "engine/recovery_session.h"
#include "engine/sys_table_reader.h"
#include "large_value_test_session.h"
#include "record_builder.h"
#include "tests/support/lob_store.h"
#include "tests/support/mdf_builder.h"
#include "tests/support/page_builder.h"

namespace pendrel {
namespace {

using test::EncodeRecord;
using test::PageWith;
using test::TestRecord;
using test::TestVarColumn;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kInt = 56, kSmallInt = 52, kBit = 104, kVarBinary = 165, kVarChar = 167;

struct Col {
    std::uint32_t typeId = kInt;
    std::uint32_t length = 4;
    std::uint32_t columnId = 0;
    std::int32_t keep = 1;
};

CSysTableReader Layout(const std::vector<Col>& columns, const std::vector<std::int16_t>& positionMap,
                       std::vector<PhysicalColumn> physical) {
    std::vector<ColumnDef> defs;
    for (const Col& c : columns) {
        ColumnDef def;
        def.typeId = c.typeId;
        def.length = c.length;
        def.columnId = c.columnId;
        def.keep = c.keep;
        def.name = u"c" + FromUtf8(std::to_string(c.columnId));
        defs.push_back(def);
    }
    CSysTableReader layout;
    layout.DeclareColumns(u"usertable", defs, positionMap);
    layout.SetPhysicalColumns(std::move(physical));
    return layout;
}

ROWS Decode(const CSysTableReader& layout, const TestRecord& record, SqlVersion version) {
    CVantorSQLParser session;
    session.version = version;
    const PageBuffer page = PageWith(EncodeRecord(record), 200);
    ROWS row;
    DecodeRecord(session, 200, PageView(page), layout, row);
    return row;
}

ITEM Value(Bytes bytes) { return ITEM::fromBytes(bytes); }
ITEM Byte(std::uint8_t b) { return Value({b}); }
ITEM Int(std::int32_t v) {
    Bytes bytes(4);
    storeLE<std::int32_t>(bytes.data(), v);
    return Value(bytes);
}
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string Describe(const ITEM& item) {
    std::string out = "[" + std::to_string(item.inFile) + "," + std::to_string(item.placeholder) + "]";
    for (const std::uint8_t b : item.data) out += " " + std::to_string(b);
    return out;
}

void ExpectRow(const ROWS& row, const std::vector<ITEM>& expected, const std::string& name) {
    ASSERT_EQ(row.size(), expected.size()) << name;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(row[k], expected[k]) << name << ", column " << k << ": " << Describe(row[k]);
    }
}

std::vector<std::int16_t> Sequence(std::int16_t from, std::size_t count) {
    std::vector<std::int16_t> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<std::int16_t>(from + static_cast<std::int16_t>(i));
    return values;
}

// Ten bit columns in two bytes, then an int. The ninth bit column is read as bit 0 of
// the second byte: from its stored bit position when the layout places it, from the
// bit counter (wrapped to 0) when the cursors do.
TEST(DecodeRecord, TenBitColumnsShareTwoBytes) {
    std::vector<Col> columns;
    for (std::uint32_t id = 1; id <= 10; ++id) columns.push_back({kBit, 1, id});
    columns.push_back({kInt, 4, 11});
    std::vector<PhysicalColumn> placed, unplaced;
    for (std::uint32_t id = 1; id <= 10; ++id) {
        const auto offset = static_cast<std::int16_t>(id <= 8 ? 4 : 5);
        placed.push_back({offset, static_cast<std::uint8_t>((id - 1) % 8), id});
        unplaced.push_back({0, 0, id});
    }
    placed.push_back({6, 0, 11});
    unplaced.push_back({0, 0, 11});
    const std::vector<std::int16_t> byId = Sequence(1, 11);
    const std::vector<std::int16_t> noRowsetColumns(11, -1);

    const struct {
        std::string name;
        SqlVersion version;
        CSysTableReader layout;
    } cases[] = {
        {"2000, layout places every column", SqlVersion::Sql2000, Layout(columns, byId, placed)},
        {"2005, layout places every column", SqlVersion::Sql2005, Layout(columns, byId, placed)},
        {"2000, physical offsets 0: the cursors place them", SqlVersion::Sql2000, Layout(columns, byId, unplaced)},
        {"2005, no rowset columns: the cursors place them", SqlVersion::Sql2008,
         Layout(columns, noRowsetColumns, {})},
    };
    TestRecord record;
    record.fixed = {0xA4, 0x03, 0x44, 0x33, 0x22, 0x11};  // bits 2, 5, 7; bits 0, 1; the int
    record.columnCount = 11;
    record.nullColumns = std::vector<int>{};
    std::vector<ITEM> expected;
    for (int k = 0; k < 8; ++k) expected.push_back(Byte(static_cast<std::uint8_t>(0xA4 & (1 << k))));
    expected.push_back(Byte(1));
    expected.push_back(Byte(2));
    expected.push_back(Int(0x11223344));
    for (const auto& c : cases) ExpectRow(Decode(c.layout, record, c.version), expected, c.name);
}

// A 2005 column without a rowset column (position map entry -1) is read at the running
// cursor of its type, and its null bit is its column id minus 1.
TEST(DecodeRecord, ColumnWithoutRowsetColumnTakesTheCursorAndItsColumnIdsNullBit) {
    // Block order: id 1 placed at 4, id 3 (smallint) and id 2 (varchar) placed by the cursors.
    const CSysTableReader layout =
        Layout({{kInt, 4, 1}, {kSmallInt, 2, 3}, {kVarChar, 20, 2}}, {1, -1, -1}, {{4, 0, 1}});
    const struct {
        std::string name;
        std::vector<int> nullBits;
        std::vector<ITEM> expected;
    } cases[] = {
        {"no null", {}, {Int(7), Value({0x34, 0x12}), Value(Text("ab"))}},
        {"bit 2: column id 3", {2}, {Int(7), ITEM::null(), Value(Text("ab"))}},
        {"bit 1: column id 2, not block position 1", {1}, {Int(7), Value({0x34, 0x12}), ITEM::null()}},
        {"bit 0: position map entry 1", {0}, {ITEM::null(), Value({0x34, 0x12}), Value(Text("ab"))}},
    };
    for (const auto& c : cases) {
        TestRecord record;
        record.fixed = {7, 0, 0, 0, 0x34, 0x12};
        record.columnCount = 3;
        record.nullColumns = c.nullBits;
        record.vars = std::vector<TestVarColumn>{{Text("ab"), false}};
        ExpectRow(Decode(layout, record, SqlVersion::Sql2005), c.expected, c.name);
    }
}

// The first column looked up in various ways; the second is always placed by the
// fixed cursor, which a column that is not decoded does not move.
TEST(DecodeRecord, LookupOutcomes) {
    const struct {
        std::string name;
        SqlVersion version;
        std::int16_t firstEntry;  // position map entry of column id 1
        std::int32_t keep;
        std::size_t mapSize;
        ITEM first;
        ITEM second;
    } cases[] = {
        {"2000, colorder names physical column 1", SqlVersion::Sql2000, 1, 1, 2, Int(10), Int(20)},
        {"2000, colorder other than the column id: its own physical column", SqlVersion::Sql2000, 9, 1, 2, Int(10),
         Int(20)},
        {"2000, colorder -1", SqlVersion::Sql2000, -1, 1, 2, ITEM::notDecoded(), Int(10)},
        {"2000, colorder 0: computed", SqlVersion::Sql2000, 0, 1, 2, ITEM::formula(), Int(10)},
        {"2000, keep flag 0", SqlVersion::Sql2000, 1, 0, 2, ITEM::notDecoded(), Int(10)},
        {"2005, entry names physical column 1", SqlVersion::Sql2008, 1, 1, 2, Int(10), Int(20)},
        {"2005, entry names no physical column: cursor", SqlVersion::Sql2008, 9, 1, 2, Int(10), Int(20)},
        {"2005, entry -1: cursor", SqlVersion::Sql2008, -1, 1, 2, Int(10), Int(20)},
        {"2005, entry 0: computed", SqlVersion::Sql2008, 0, 1, 2, ITEM::formula(), Int(10)},
        {"2005, column id beyond the position map: computed", SqlVersion::Sql2008, 1, 1, 0, ITEM::formula(),
         Int(10)},
        {"2005, keep flag 0", SqlVersion::Sql2008, 1, 0, 2, ITEM::notDecoded(), Int(10)},
    };
    TestRecord record;
    record.fixed = {10, 0, 0, 0, 20, 0, 0, 0};
    record.columnCount = 2;
    record.nullColumns = std::vector<int>{};
    for (const auto& c : cases) {
        // Column id 2: colorder 2 naming a physical column at offset 0 (2000), entry -1 (2005).
        const std::int16_t secondEntry = c.version == SqlVersion::Sql2000 ? 2 : -1;
        std::vector<std::int16_t> map = {c.firstEntry, secondEntry};
        map.resize(c.mapSize);
        const CSysTableReader layout =
            Layout({{kInt, 4, 1, c.keep}, {kInt, 4, 2}}, map, {{4, 0, 1}, {0, 0, 2}});
        // With no position map the second column is computed as well.
        const ITEM second = c.mapSize == 0 ? ITEM::formula() : c.second;
        ExpectRow(Decode(layout, record, c.version), {c.first, second}, c.name);
    }
}

// Columns and their physical columns are found by id whatever order the catalog lists
// them in, and of a repeated id the first one counts (a damaged catalog may give both).
TEST(DecodeRecord, PhysicalColumnsAreFoundByIdInAnyOrderTheFirstOfARepeatedId) {
    for (const bool sql2000 : {true, false}) {
        SCOPED_TRACE(sql2000 ? "2000" : "2005");
        const CSysTableReader layout = Layout({{kInt, 4, 3}, {kInt, 4, 1}, {kInt, 4, 2}, {kInt, 4, 7}}, {2, 1, 3, 9},
                                              {{12, 0, 3}, {4, 0, 1}, {8, 0, 2}, {20, 0, 1}, {16, 0, 3}});
        const std::vector<ColumnPlan> plan = PlanColumns(layout, sql2000);
        ASSERT_EQ(plan.size(), 4u);
        // 2000: each column's own physical entry; 2005: the one its id's position-map entry names.
        const std::uint32_t expected[] = {12, sql2000 ? 4u : 8u, sql2000 ? 8u : 4u};
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(plan[k].source, ColumnSource::Fixed) << k;
            EXPECT_EQ(plan[k].fixedOffset, expected[k]) << k;
        }
        // Column id 7: 2000 finds no physical column of its own; 2005 no map entry (computed).
        EXPECT_EQ(plan[3].source, sql2000 ? ColumnSource::NotDecoded : ColumnSource::Formula);

        // A layout of many columns is searched through an index: the same rules.
        constexpr std::uint32_t kMany = 100;
        std::vector<Col> many;
        std::vector<std::int16_t> map;
        std::vector<PhysicalColumn> physical;
        for (std::uint32_t id = kMany; id >= 1; --id) many.push_back({kInt, 4, id});
        for (std::uint32_t id = 1; id <= kMany; ++id) map.push_back(static_cast<std::int16_t>(id));
        for (std::uint32_t id = kMany; id >= 1; --id) physical.push_back({static_cast<std::int16_t>(4 * id), 0, id});
        for (std::uint32_t id = 1; id <= kMany; ++id) physical.push_back({7000, 0, id});  // repeated ids, later
        const std::vector<ColumnPlan> manyPlan = PlanColumns(Layout(many, map, physical), sql2000);
        ASSERT_EQ(manyPlan.size(), kMany);
        for (std::uint32_t k = 0; k < kMany; ++k) {
            EXPECT_EQ(manyPlan[k].source, ColumnSource::Fixed) << k;
            EXPECT_EQ(manyPlan[k].fixedOffset, 4 * (kMany - k)) << k;
        }
    }
}

TEST(DecodeRecord, ComputedColumnWhateverTheRecordHolds) {
    const CSysTableReader layout = Layout({{kInt, 4, 1}, {kInt, 4, 2}}, {0, 1}, {{4, 0, 1}});
    const struct {
        std::string name;
        TestRecord record;
    } cases[] = {
        {"value present", {{5, 0, 0, 0}, 2, std::vector<int>{}, std::nullopt}},
        {"its null bit set", {{5, 0, 0, 0}, 2, std::vector<int>{0, 1}, std::nullopt}},
        {"no null bitmap, one column", {{5, 0, 0, 0}, 1, std::nullopt, std::nullopt}},
    };
    for (const SqlVersion version : {SqlVersion::Sql2000, SqlVersion::Sql2008}) {
        for (const auto& c : cases) {
            const ROWS row = Decode(layout, c.record, version);
            ASSERT_EQ(row.size(), 2u) << c.name;
            EXPECT_EQ(row[0], ITEM::formula()) << c.name;
        }
    }
}

// Column 1 is variable column 1; column 2 is variable column 3 by the layout (variable
// column 2 belongs to a dropped column). A record that stops before a column's variable
// entry left it out as a trailing zero-length value: with its null bit clear it is an
// empty value, never another column's bytes and never NULL.
TEST(DecodeRecord, VariableValues) {
    const CSysTableReader layout =
        Layout({{kVarChar, 20, 1}, {kVarBinary, 40, 2}}, {1, 2}, {{-1, 0, 1}, {-3, 0, 2}});
    const ITEM empty = ITEM::fromBytes({});
    const struct {
        std::string name;
        std::optional<std::vector<TestVarColumn>> vars;
        std::vector<int> nullBits;
        std::vector<ITEM> expected;
    } cases[] = {
        {"three variable columns", std::vector<TestVarColumn>{{Text("ab")}, {Text("cd")}, {Text("ef")}}, {},
         {Value(Text("ab")), Value(Text("ef"))}},
        {"the third left out: empty, not the dropped column's value",
         std::vector<TestVarColumn>{{Text("ab")}, {Text("cd")}}, {}, {Value(Text("ab")), empty}},
        {"the third left out with its null bit set", std::vector<TestVarColumn>{{Text("ab")}, {Text("cd")}}, {1},
         {Value(Text("ab")), ITEM::null()}},
        {"only the first", std::vector<TestVarColumn>{{Text("ab")}}, {}, {Value(Text("ab")), empty}},
        {"zero-length value", std::vector<TestVarColumn>{{{}}, {Text("cd")}, {Text("ef")}}, {},
         {empty, Value(Text("ef"))}},
        {"zero-length value with its null bit set", std::vector<TestVarColumn>{{{}}, {Text("cd")}, {Text("ef")}}, {0},
         {ITEM::null(), Value(Text("ef"))}},
        {"no variable part", std::nullopt, {}, {empty, empty}},
        {"complex value in the preview keeps its bytes",
         std::vector<TestVarColumn>{{Text("ptr"), false}, {{}}, {Text("root"), true}}, {},
         {Value(Text("ptr")), ITEM::fromBytes(Text("root"), 1)}},
    };
    for (const auto& c : cases) {
        TestRecord record;
        record.columnCount = 2;
        record.nullColumns = c.nullBits;
        record.vars = c.vars;
        ExpectRow(Decode(layout, record, SqlVersion::Sql2008), c.expected, c.name);
    }
}

// The catalog's null bit and bit position hold after ALTER TABLE: stored column ids no
// longer follow the null bitmap, and bit columns no longer follow a running count.
// Table (after dropping b1 and re-adding columns): id int (stored 1, null bit 1),
// flag bit (stored 5, bit 3 of byte 8, null bit 2), note varchar (stored 6, variable 2,
// null bit 3), code smallint (stored 7, offset 9, null bit 6).
TEST(DecodeRecord, NullBitsAndBitPositionsComeFromTheCatalog) {
    const std::vector<Col> columns = {{kInt, 4, 1}, {kBit, 1, 2}, {kVarChar, 20, 3}, {kSmallInt, 2, 4}};
    const std::vector<PhysicalColumn> physical = {{4, 0, 1, 1}, {8, 3, 5, 2}, {-2, 0, 6, 3}, {9, 0, 7, 6}};
    const struct {
        std::string name;
        std::vector<int> nullBits;
        std::vector<ITEM> expected;
    } cases[] = {
        {"no null", {}, {Int(7), Byte(8), Value(Text("xy")), Value({0x34, 0x12})}},
        {"null bit 5 (the stored id of flag minus 1) set: nothing is NULL", {4},
         {Int(7), Byte(8), Value(Text("xy")), Value({0x34, 0x12})}},
        {"null bit 2: flag", {1}, {Int(7), ITEM::null(), Value(Text("xy")), Value({0x34, 0x12})}},
        {"null bits 3 and 6: note and code", {2, 5}, {Int(7), Byte(8), ITEM::null(), ITEM::null()}},
    };
    for (const SqlVersion version : {SqlVersion::Sql2005, SqlVersion::Sql2008}) {
        for (const auto& c : cases) {
            TestRecord record;
            record.fixed = {7, 0, 0, 0, 0x08, 0x34, 0x12};  // offset 8: bit 3 set; offset 9: the smallint
            record.columnCount = 6;
            record.nullColumns = c.nullBits;
            record.vars = std::vector<TestVarColumn>{{Text("dropped")}, {Text("xy")}};
            ExpectRow(Decode(Layout(columns, {1, 5, 6, 7}, physical), record, version), c.expected, c.name);
        }
    }
}

// Columns added after a row was written: the record's column count stops before their
// null bits. Such a row reads them as NULL, a fixed, a bit or a variable column alike;
// a row written after the ALTER TABLE holds them.
TEST(DecodeRecord, ColumnsAddedAfterTheRowAreNull) {
    const std::vector<Col> columns = {{kInt, 4, 1}, {kVarChar, 20, 2}, {kInt, 4, 3}, {kBit, 1, 4}, {kVarChar, 20, 5}};
    const std::vector<PhysicalColumn> physical = {{4, 0, 1, 1}, {-1, 0, 2, 2}, {8, 0, 3, 3}, {12, 0, 4, 4},
                                                  {-2, 0, 5, 5}};
    const CSysTableReader layout = Layout(columns, {1, 2, 3, 4, 5}, physical);

    TestRecord old;
    old.fixed = {7, 0, 0, 0};
    old.columnCount = 2;
    old.nullColumns = std::vector<int>{};
    old.vars = std::vector<TestVarColumn>{{Text("ab")}};
    ExpectRow(Decode(layout, old, SqlVersion::Sql2008),
              {Int(7), Value(Text("ab")), ITEM::null(), ITEM::null(), ITEM::null()}, "row from before");

    TestRecord current;
    current.fixed = {7, 0, 0, 0, 9, 0, 0, 0, 1};
    current.columnCount = 5;
    current.nullColumns = std::vector<int>{};
    current.vars = std::vector<TestVarColumn>{{Text("ab")}};
    ExpectRow(Decode(layout, current, SqlVersion::Sql2008),
              {Int(7), Value(Text("ab")), Int(9), Byte(1), ITEM::fromBytes({})}, "row from after");
}

// A value the record should hold but cannot give is NULL and counted against its column;
// so is every value of a column the layout does not place.
TEST(DecodeRecord, UndecodableValuesAreCountedPerColumn) {
    const CSysTableReader layout = Layout({{kInt, 4, 1}, {kInt, 4, 2}, {kVarChar, 20, 3}, {kInt, 4, 4, 0}},
                                          {1, 2, 3, 4}, {{4, 0, 1, 1}, {60, 0, 2, 2}, {-1, 0, 3, 3}, {8, 0, 4, 4}});
    TestRecord record;
    record.fixed = {7, 0, 0, 0, 8, 0, 0, 0};
    record.columnCount = 4;
    record.nullColumns = std::vector<int>{};
    record.vars = std::vector<TestVarColumn>{{Text("ab")}};
    Bytes bytes = EncodeRecord(record);
    // The variable column's end offset entry (after F 12, C, one bitmap byte and the count)
    // says it ends before it starts.
    storeLE<std::uint16_t>(bytes.data() + 17, 5);
    CVantorSQLParser session;
    session.version = SqlVersion::Sql2008;
    const PageBuffer page = PageWith(bytes, 200);
    DecodeTally tally;
    tally.Reset(4);
    ROWS row;
    DecodeRecord(session, 200, PageView(page), PlanColumns(layout, false), row, &tally);
    ExpectRow(row, {Int(7), ITEM::null(), ITEM::null(), ITEM::notDecoded()}, "values");
    EXPECT_EQ(tally.undecodedValues, (std::vector<std::size_t>{0, 1, 1, 1}));
    std::vector<ColumnDef> defs = layout.Columns();
    EXPECT_EQ(DescribeDecodeTally(tally, defs),
              (std::vector<std::u16string>{u"Column [c2]: 1 value could not be decoded and was written as NULL.",
                                           u"Column [c3]: 1 value could not be decoded and was written as NULL.",
                                           u"Column [c4]: 1 value could not be decoded and was written as NULL."}));
}

// ---- Complex values through the page fetch ----

using testsupport::LobStore;
using testsupport::MdfBuilder;
using testsupport::PageBuilder;

class CollectRows : public IPageRowConsumer {
public:
    bool OnRow(std::uint32_t, std::size_t, ROWS& row) override {
        rows.push_back(row);
        return true;
    }
    std::vector<ROWS> rows;
};

Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 13 + seed) % 253);
    return bytes;
}

// One row of image, varbinary(max), text, ntext and nvarchar(max) values stored out
// of row, and a varbinary value kept in the record.
struct ComplexTable {
    static constexpr std::uint32_t kImage = 34, kText = 35, kNText = 99, kNVarChar = 231;
    static constexpr std::size_t kStoredOutOfRow = 5;
    MdfBuilder mdf;
    std::uint32_t dataPage = 0;
    std::vector<Bytes> values = {Pattern(20000, 1), Pattern(17000, 2), Pattern(9000, 3), Pattern(30, 4),
                                 Pattern(12000, 5)};
    std::vector<Bytes> inRecord;
    CSysTableReader layout = Layout({{kImage, 16, 1}, {kVarBinary, 0xFFFF, 2}, {kText, 16, 3}, {kNText, 16, 4},
                                     {kNVarChar, 0xFFFF, 5}, {kVarBinary, 8, 6}},
                                    Sequence(1, 6),
                                    {{-1, 0, 1}, {-2, 0, 2}, {-3, 0, 3}, {-4, 0, 4}, {-5, 0, 5}, {-6, 0, 6}});

    ComplexTable() {
        LobStore store(mdf, {});
        inRecord = {store.storeWithTextPointer(values[0]), store.storeWithInRowRoot(values[1]),
                    store.storeWithTextPointer(values[2]), store.storeWithTextPointer(values[3]),
                    store.storeWithInRowRoot(values[4]), {1, 2, 3}};
        store.flush();
        TestRecord record;
        record.columnCount = 6;
        record.nullColumns = std::vector<int>{};
        record.vars = std::vector<TestVarColumn>{};
        for (std::size_t k = 0; k < inRecord.size(); ++k) record.vars->push_back({inRecord[k], k < kStoredOutOfRow});
        PageBuilder page(page_type::kData);
        page.addRecord(EncodeRecord(record));
        dataPage = mdf.allocatePage();
        page.pageId(dataPage);
        mdf.setPage(dataPage, page);
    }
};

// The preview fetches text, ntext and nvarchar values, the export every complex value:
// a text pointer through the large-value reader, an in-row root through its entries.
// Fetched values are held in memory, or, with no room for them there, in scratch files.
TEST(DecodeRecord, PreviewFetchesTextValuesAndExportFetchesEveryComplexValue) {
    ComplexTable table;
    for (const bool inMemory : {false, true}) {
        for (const bool exporting : {false, true}) {
            test::LargeValueSession files(table.mdf);
            files.session.exporting = exporting;
            if (!inMemory) files.session.largeValueMemory = LargeValueMemory(0, 0);
            CollectRows rows;
            files.session.ReadTablePage(table.dataPage, table.layout, 0, 0, &rows);
            ASSERT_EQ(rows.rows.size(), 1u);
            const ROWS& row = rows.rows[0];
            ASSERT_EQ(row.size(), 6u);
            for (std::size_t k = 0; k < ComplexTable::kStoredOutOfRow; ++k) {
                const bool fetched = exporting || k >= 2;  // text, ntext and nvarchar always
                const std::string name = std::string(inMemory ? "in memory, " : "in files, ") +
                                         (exporting ? "export, column " : "preview, column ") + std::to_string(k);
                EXPECT_EQ(row[k].placeholder, 0) << name;
                if (!fetched) {
                    EXPECT_EQ(row[k].inFile, kLargeValueInFile) << name;
                    EXPECT_EQ(row[k].data, table.inRecord[k]) << name;
                    continue;
                }
                if (inMemory) {
                    EXPECT_EQ(row[k].inFile, kLargeValueInMemory) << name;
                    EXPECT_EQ(row[k].data, table.values[k]) << name;
                    continue;
                }
                EXPECT_EQ(row[k].inFile, kLargeValueInFile) << name;
                const std::filesystem::path file(ToUtf8(row[k].text()));
                EXPECT_EQ(file.parent_path(), files.ScratchFolder()) << name;
                EXPECT_EQ(test::ReadAll(file), table.values[k]) << name;
            }
            EXPECT_EQ(row[5], ITEM::fromBytes(table.inRecord[5])) << exporting;
            if (inMemory) {
                EXPECT_TRUE(files.ScratchFiles().empty());
            }
        }
    }
}

// A value is held in memory when its length is within the value bound and the room the
// row's earlier values in memory leave under the row bound; otherwise in a scratch file.
TEST(DecodeRecord, FetchedValuesTakeMemoryUpToTheValueAndRowBounds) {
    ComplexTable table;  // values of 20000, 17000, 9000, 30 and 12000 bytes
    constexpr bool M = true, F = false;
    const struct {
        std::size_t valueBytes, rowBytes;
        std::vector<bool> inMemory;
    } cases[] = {
        {0, 0, {F, F, F, F, F}},
        {15000, 20000, {F, F, M, M, F}},
        {20000, 45000, {M, M, F, M, F}},
        {20000, 58030, {M, M, M, M, M}},  // the row bound exactly
    };
    for (const auto& c : cases) {
        test::LargeValueSession files(table.mdf);
        files.session.exporting = true;
        files.session.largeValueMemory = LargeValueMemory(c.valueBytes, c.rowBytes);
        CollectRows rows;
        files.session.ReadTablePage(table.dataPage, table.layout, 0, 0, &rows);
        ASSERT_EQ(rows.rows.size(), 1u);
        const ROWS& row = rows.rows[0];
        ASSERT_EQ(row.size(), 6u);
        for (std::size_t k = 0; k < ComplexTable::kStoredOutOfRow; ++k) {
            const std::string name = std::to_string(c.valueBytes) + "/" + std::to_string(c.rowBytes) + ", column " +
                                     std::to_string(k);
            if (c.inMemory[k]) {
                EXPECT_EQ(row[k].inFile, kLargeValueInMemory) << name;
                EXPECT_EQ(row[k].data, table.values[k]) << name;
            } else {
                ASSERT_EQ(row[k].inFile, kLargeValueInFile) << name;
                EXPECT_EQ(test::ReadAll(std::filesystem::path(ToUtf8(row[k].text()))), table.values[k]) << name;
            }
        }
    }
}

// A damaged slot array naming one record from several slots gives its row once, in
// the order of the first slot that names it.
TEST(ReadTablePage, ARecordNamedByManySlotsGivesOneRow) {
    CSysTableReader layout = Layout({{kInt, 4, 1}}, {-1}, {{4, 0, 1}});
    PageBuilder page(page_type::kData);
    std::vector<std::uint16_t> offsets;
    for (const std::uint8_t v : {10, 20}) {
        TestRecord record;
        record.fixed = {v, 0, 0, 0};
        record.columnCount = 1;
        record.nullColumns = std::vector<int>{};
        const std::uint16_t slot = page.addRecord(EncodeRecord(record));
        offsets.push_back(loadLE<std::uint16_t>(page.bytes().data() + kPageSize - 2 - 2 * slot));
    }
    for (std::uint16_t k = 2; k < 40; ++k) page.slot(k, offsets[k % 2 == 0 ? 1 : 0]);
    MdfBuilder mdf;
    const std::uint32_t dataPage = mdf.allocatePage();
    page.pageId(dataPage);
    mdf.setPage(dataPage, page);
    test::LargeValueSession files(mdf);
    CollectRows rows;
    files.session.ReadTablePage(dataPage, layout, 0, 0, &rows);
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0][0], Int(10));
    EXPECT_EQ(rows.rows[1][0], Int(20));
}

// The page fetch decodes every record into the same row. Each row must read as a fresh
// decode would: NULLs after long values, a short record after a long one, a complex
// value's mark gone in the next row, a refused record between two good ones (no row,
// counted), and the next page's rows after the last of the page before.
// Columns: id int (offset 4), name varchar (variable 1), blob varbinary (variable 2),
// extra int (offset 8); each placed by the catalog with its own null bit.
TEST(ReadTablePage, EveryRowReadsOnlyItsOwnRecord) {
    CSysTableReader layout = Layout({{kInt, 4, 1}, {kVarChar, 20, 2}, {kVarBinary, 40, 3}, {kInt, 4, 4}},
                                    {1, 2, 3, 4}, {{4, 0, 1, 1}, {-1, 0, 2, 2}, {-2, 0, 3, 3}, {8, 0, 4, 4}});
    const auto record = [](Bytes fixed, std::uint16_t columns, std::vector<int> nulls,
                           std::optional<std::vector<TestVarColumn>> vars) {
        TestRecord r;
        r.fixed = std::move(fixed);
        r.columnCount = columns;
        r.nullColumns = std::move(nulls);
        r.vars = std::move(vars);
        return EncodeRecord(r);
    };
    const Bytes longName = Text("a name of nineteen.");
    const Bytes root = Pattern(36, 7);
    const Bytes full = record({1, 0, 0, 0, 5, 0, 0, 0}, 4, {}, std::vector<TestVarColumn>{{longName}, {root, true}});
    const Bytes allNull = record({2, 0, 0, 0, 0, 0, 0, 0}, 4, {1, 2, 3}, std::nullopt);
    Bytes refused = record({9, 9, 9, 9, 9, 9, 9, 9}, 4, {}, std::vector<TestVarColumn>{{Text("zz")}, {Text("zz")}});
    refused[1] = 0x01;  // status byte B: the record claims to be a row but cannot be cut
    // Written before blob and extra were added: its column count stops at name.
    const Bytes shortRecord = record({3, 0, 0, 0}, 2, {}, std::nullopt);
    const Bytes plain = record({4, 0, 0, 0, 9, 0, 0, 0}, 4, {}, std::vector<TestVarColumn>{{Text("n")}, {Text("bb")}});

    MdfBuilder mdf;
    const std::vector<std::vector<Bytes>> pages = {{full, allNull, refused, shortRecord}, {plain, allNull}};
    std::vector<std::uint32_t> pageNumbers;
    for (const std::vector<Bytes>& records : pages) {
        PageBuilder page(page_type::kData);
        for (const Bytes& bytes : records) page.addRecord(bytes);
        pageNumbers.push_back(mdf.allocatePage());
        page.pageId(pageNumbers.back());
        mdf.setPage(pageNumbers.back(), page);
    }
    test::LargeValueSession files(mdf);
    CollectRows rows;
    std::size_t decoded = 0, refusedRecords = 0;
    for (const std::uint32_t page : pageNumbers) {
        const CVantorSQLParser::PageLinks links = files.session.ReadTablePage(page, layout, 0, 0, &rows);
        decoded += links.rowsDecoded;
        refusedRecords += links.recordsRefused;
    }
    EXPECT_EQ(decoded, 5u);
    EXPECT_EQ(refusedRecords, 1u);
    const ITEM null = ITEM::null();
    const std::vector<std::vector<ITEM>> expected = {
        {Int(1), Value(longName), ITEM::fromBytes(root, 1), Int(5)},
        {Int(2), null, null, null},
        {Int(3), ITEM::fromBytes({}), null, null},
        {Int(4), Value(Text("n")), Value(Text("bb")), Int(9)},
        {Int(2), null, null, null},
    };
    ASSERT_EQ(rows.rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ExpectRow(rows.rows[i], expected[i], "row " + std::to_string(i));
}

TEST(DecodeRecord, ComplexValueWithoutATemporaryFolderBecomesAnEmptyPath) {
    ComplexTable table;
    test::LargeValueSession files(table.mdf);
    files.session.owner = nullptr;
    files.session.exporting = true;
    CollectRows rows;
    files.session.ReadTablePage(table.dataPage, table.layout, 0, 0, &rows);
    ASSERT_EQ(rows.rows.size(), 1u);
    for (std::size_t k = 0; k < ComplexTable::kStoredOutOfRow; ++k) {
        EXPECT_TRUE(rows.rows[0][k].data.empty()) << k;
        EXPECT_EQ(rows.rows[0][k].inFile, 1) << k;
    }
}

}  // namespace
}  // namespace pendrel

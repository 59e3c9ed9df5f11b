// Row- and page-compressed records and vardecimal values. No corpus file holds a
// compressed table, so every fixture here is built by the test-support writer
// (tests/support/compressed_record.*) from the public descriptions of the
// column-descriptor format, the compression-information record and the vardecimal form.
// A compressed value must decode to the very bytes the same value has uncompressed, so
// that its shown text and its script literal are those of an uncompressed table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/data_conversion.h"
#include "convert/utf.h"
#include "engine/recovery_session.h"
#include "engine/sys_table_reader.h"
#include "export/table_definition.h"
#include "record_builder.h"
#include "scratch_dir.h"
#include "tables/record_decoder.h"
#include "tables/unicode_compression.h"
#include "tables/vardecimal.h"
#include "tests/support/compressed_record.h"
#include "tests/support/field_values.h"
#include "tests/support/page_builder.h"
#include "tests/support/value_encoding.h"

namespace pendrel {
namespace {

namespace ts = testsupport;
namespace sqltype = ts::sqltype;
namespace val = ts::val;
using ts::CdField;
using Bytes = std::vector<std::uint8_t>;

// The 2008-and-later layout of the columns: column id, stored column id and null bit k + 1.
CSysTableReader LayoutOf(const std::vector<ts::ColumnDef>& columns) {
    std::vector<ColumnDef> defs;
    std::vector<std::int16_t> positionMap;
    std::vector<PhysicalColumn> physical;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        ColumnDef def;
        def.typeId = columns[k].type;
        def.length = static_cast<std::uint32_t>(ts::storedLength(columns[k]));
        def.precision = columns[k].precision;
        def.scale = columns[k].scale;
        def.columnId = static_cast<std::uint32_t>(k + 1);
        def.name = FromUtf8(columns[k].name);
        defs.push_back(def);
        positionMap.push_back(static_cast<std::int16_t>(k + 1));
        physical.push_back({static_cast<std::int16_t>(-static_cast<int>(k) - 1), 0, static_cast<std::uint32_t>(k + 1),
                            static_cast<std::uint16_t>(k + 1)});
    }
    CSysTableReader layout;
    layout.DeclareColumns(u"usertable", defs, positionMap);
    layout.SetPhysicalColumns(std::move(physical));
    return layout;
}

struct Decoded {
    std::vector<ROWS> rows;  // one per record, in slot order
    DecodeTally tally;
};

Decoded DecodePage(const CSysTableReader& layout, const PageBuffer& page,
                   DataCompression compression = DataCompression::Row) {
    CVantorSQLParser session;
    session.version = SqlVersion::Sql2008;
    Decoded out;
    out.tally.Reset(layout.Columns().size());
    const std::vector<ColumnPlan> plan = PlanColumns(layout, false);
    const PageView view(page);
    ROWS row;  // decoded into again for every record, as the page fetch does
    for (std::size_t slot = 0; slot < PageHeader::read(view).slotCount; ++slot) {
        DecodeRecord(session, slotOffset(view, slot), view, plan, row, &out.tally, compression);
        out.rows.push_back(row);
    }
    return out;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::u16string Text(const ITEM& item, const ts::ColumnDef& column, bool display) {
    return CDataConversion::ConvertToText(item, column.type, column.scale, display);
}

// Every type family, each value compared with the same value stored uncompressed.
TEST(CompressedRecord, EveryTypeFamilyDecodesToItsUncompressedBytes) {
    struct Case {
        ts::ColumnDef column;
        ts::FieldValue value;
        std::string exact;  // the script text, where it is short enough to state
    };
    const std::vector<Case> cases = {
        {{"ti0", sqltype::kTinyInt}, val::tinyint(0), "0"},
        {{"ti", sqltype::kTinyInt}, val::tinyint(255), "255"},
        {{"si", sqltype::kSmallInt}, val::smallint(-2), "-2"},
        {{"si_min", sqltype::kSmallInt}, val::smallint(-32768), "-32768"},
        {{"i0", sqltype::kInt}, val::int32(0), "0"},
        {{"i1", sqltype::kInt}, val::int32(1), "1"},
        {{"im1", sqltype::kInt}, val::int32(-1), "-1"},
        {{"i128", sqltype::kInt}, val::int32(128), "128"},
        {{"imax", sqltype::kInt}, val::int32(2147483647), "2147483647"},
        {{"imin", sqltype::kInt}, val::int32(-2147483647 - 1), "-2147483648"},
        {{"bi", sqltype::kBigInt}, val::bigint(-9000000000000000000LL), "-9000000000000000000"},
        {{"m", sqltype::kMoney}, val::money(123456), ""},
        {{"sm", sqltype::kSmallMoney}, val::smallmoney(-15000), ""},
        {ts::ColumnDef("d", sqltype::kDecimal).withPrecision(10, 2), val::decimal("123.45", 10, 2), "123.45"},
        {ts::ColumnDef("dn", sqltype::kDecimal).withPrecision(10, 2), val::decimal("-0.01", 10, 2), "-0.01"},
        {ts::ColumnDef("d0", sqltype::kNumeric).withPrecision(9, 3), val::decimal("0.000", 9, 3), ""},
        {ts::ColumnDef("dbig", sqltype::kDecimal).withPrecision(38, 3), val::decimal("12345678901234567890123456.789", 38, 3), ""},
        {{"r", sqltype::kReal}, val::real(1.5f), ""},
        {{"f", sqltype::kFloat}, val::float64(-2.25), ""},
        {{"fpi", sqltype::kFloat}, val::float64(3.141592653589793), ""},
        {{"dt", sqltype::kDateTime}, val::datetime(2024, 2, 29, 16, 30, 5, 123), ""},
        {{"dtold", sqltype::kDateTime}, val::datetime(1753, 1, 1), ""},
        {{"sdt", sqltype::kSmallDateTime}, val::smalldatetime(2001, 7, 4, 12, 1), ""},
        {{"da", sqltype::kDate}, val::date(2020, 1, 1), ""},
        {ts::ColumnDef("t", sqltype::kTime).withPrecision(16, 7), val::raw(ts::encode::time(13, 5, 7, 1234567, 7)), ""},
        {ts::ColumnDef("t0", sqltype::kTime).withPrecision(8, 0), val::raw(ts::encode::time(0, 0, 0, 0, 0)), ""},
        {ts::ColumnDef("dt2", sqltype::kDateTime2).withPrecision(27, 7), val::raw(Concat(ts::encode::time(23, 59, 59, 9999999, 7), ts::encode::date(9999, 12, 31))), ""},
        {ts::ColumnDef("dto", sqltype::kDateTimeOffset).withPrecision(34, 7),
         val::raw(Concat(Concat(ts::encode::time(1, 2, 3, 4, 7), ts::encode::date(2000, 6, 15)), Bytes{0xD4, 0xFE})), ""},
        {{"b1", sqltype::kBit}, val::bit(true), ""},
        {{"b0", sqltype::kBit}, val::bit(false), ""},
        {{"c", sqltype::kChar, 6}, val::chars("ab", 6), "ab    "},
        {{"cblank", sqltype::kChar, 3}, val::chars("", 3), "   "},
        {{"bin", sqltype::kBinary, 4}, val::raw({1, 2, 0, 0}), ""},
        {{"nc", sqltype::kNChar, 10}, val::nchars("abc", 5), "abc  "},
        {{"nvodd", sqltype::kNVarChar, 40}, val::nvarchar("odd"), "odd"},
        {{"nveven", sqltype::kNVarChar, 40}, val::nvarchar("even"), "even"},
        {{"nvwide", sqltype::kNVarChar, 40}, val::nvarchar("Größe"), "Größe"},
        {{"vc", sqltype::kVarChar, 10}, val::varchar("x'y"), "x'y"},
        {{"vcempty", sqltype::kVarChar, 10}, val::varchar(""), ""},
        {{"vclong", sqltype::kVarChar, 100}, val::varchar("longer than eight bytes"), "longer than eight bytes"},
        {{"vb", sqltype::kVarBinary, 20}, val::raw({0, 0, 9}), ""},
        {{"n", sqltype::kInt}, val::null(), "NULL"},
    };
    std::vector<ts::ColumnDef> columns;
    ts::UserRow row;
    for (const Case& c : cases) {
        columns.push_back(c.column);
        row.push_back(c.value);
    }
    ts::PageBuilder page;
    page.addRecord(ts::encodeCompressedUserRecord(columns, row));
    const Decoded decoded = DecodePage(LayoutOf(columns), page.bytes());
    ASSERT_EQ(decoded.rows.size(), 1u);
    ASSERT_EQ(decoded.rows[0].size(), cases.size());
    EXPECT_TRUE(decoded.tally.Empty());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].column.name);
        const ITEM& item = decoded.rows[0][k];
        if (std::holds_alternative<ts::SqlNull>(cases[k].value)) {
            EXPECT_TRUE(item.isNull);
            continue;
        }
        const Bytes& plain = std::get<Bytes>(cases[k].value);
        EXPECT_EQ(item.data, plain);
        const ITEM reference = ITEM::fromBytes(plain);
        for (const bool display : {true, false}) {
            EXPECT_EQ(ToUtf8(Text(item, cases[k].column, display)), ToUtf8(Text(reference, cases[k].column, display)));
        }
        if (!cases[k].exact.empty()) {
            EXPECT_EQ(ToUtf8(Text(item, cases[k].column, false)), cases[k].exact);
        }
    }
}

// Columns beyond the first cluster of 30 and a record with fewer columns than the table.
TEST(CompressedRecord, ManyColumnsAndColumnsAddedAfterTheRow) {
    std::vector<ts::ColumnDef> columns;
    ts::UserRow full, older;
    for (int k = 0; k < 70; ++k) {
        columns.emplace_back("c" + std::to_string(k), k % 3 == 0 ? sqltype::kVarChar : sqltype::kInt, 20);
        full.push_back(k % 3 == 0 ? val::varchar(std::string(static_cast<std::size_t>(k % 12), 'v')) : val::int32(k * 1000));
        if (k < 40) older.push_back(full.back());
    }
    ts::PageBuilder page;
    page.addRecord(ts::encodeCompressedUserRecord(columns, full));
    page.addRecord(ts::encodeCompressedUserRecord(columns, older));
    const Decoded decoded = DecodePage(LayoutOf(columns), page.bytes());
    ASSERT_EQ(decoded.rows.size(), 2u);
    for (std::size_t k = 0; k < columns.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(decoded.rows[0][k].data, std::get<Bytes>(full[k]));
        if (k < 40) {
            EXPECT_EQ(decoded.rows[1][k].data, std::get<Bytes>(full[k]));
        } else {
            EXPECT_TRUE(decoded.rows[1][k].isNull);
        }
    }
    EXPECT_TRUE(decoded.tally.Empty());
}

// A value stored outside the record keeps its pointer bytes as a complex value.
TEST(CompressedRecord, PointerInTheLongRegionStaysAComplexValue) {
    const std::vector<ts::ColumnDef> columns = {{"id", sqltype::kInt}, {"blob", sqltype::kVarBinary, -1}};
    Bytes root(24);
    for (std::size_t i = 0; i < root.size(); ++i) root[i] = static_cast<std::uint8_t>(i + 1);
    ts::PageBuilder page;
    page.addRecord(ts::encodeCompressedRecord({CdField::value(ts::compressedInteger(7)), CdField::pointer(root)}));
    const Decoded decoded = DecodePage(LayoutOf(columns), page.bytes());
    ASSERT_EQ(decoded.rows.size(), 1u);
    ASSERT_EQ(decoded.rows[0].size(), 2u);
    EXPECT_EQ(decoded.rows[0][0].data, (Bytes{7, 0, 0, 0}));
    EXPECT_EQ(decoded.rows[0][1].inFile, 1);
    EXPECT_EQ(decoded.rows[0][1].data, root);
}

// A page-compressed page: anchor prefixes per column and dictionary symbols, in any mix.
TEST(CompressedRecord, PageCompressionAppliesDictionaryAndAnchorPrefixes) {
    const std::vector<ts::ColumnDef> columns = {{"name", sqltype::kVarChar, 30}, {"n", sqltype::kInt}, {"city", sqltype::kVarChar, 30}};
    const Bytes anchorName = {'A', 'n', 't', 'o', 'n', 'i'};
    // name: prefixed by the anchor; n: no anchor (NULL), values as row compression stores them;
    // city: an anchor that is empty.
    const std::vector<CdField> anchor = {CdField::value(anchorName), CdField::null(), CdField::empty()};
    auto prefixed = [](std::uint8_t shared, std::string suffix) {
        Bytes b(suffix.size() + 1, shared);
        for (std::size_t i = 0; i < suffix.size(); ++i) b[i + 1] = static_cast<std::uint8_t>(suffix[i]);
        return b;
    };
    const std::vector<Bytes> dictionary = {prefixed(6, "etta"), ts::compressedInteger(-300), prefixed(0, "Oslo")};
    const Bytes ci = ts::compressionInfoRecord(anchor, dictionary);

    ts::PageBuilder page;
    page.bytesAt(kPageHeaderSize, ci);
    const auto firstRecord = static_cast<std::uint16_t>(kPageHeaderSize + ci.size());
    page.addRecordAt(firstRecord, ts::encodeCompressedRecord({CdField::value(prefixed(6, "a")), CdField::symbol(1),
                                                             CdField::symbol(2)}));
    page.addRecord(ts::encodeCompressedRecord({CdField::symbol(0), CdField::value(ts::compressedInteger(5)),
                                              CdField::value(prefixed(0, "Bergen"))}));
    page.addRecord(ts::encodeCompressedRecord({CdField::value(prefixed(3, "hony")), CdField::null(), CdField::empty()}));
    page.addRecord(ts::encodeCompressedRecord({CdField::value(prefixed(6, "")), CdField::empty(), CdField::null()}));

    const Decoded decoded = DecodePage(LayoutOf(columns), page.bytes(), DataCompression::Page);
    ASSERT_EQ(decoded.rows.size(), 4u);
    auto text = [&](std::size_t row, std::size_t k) { return ToUtf8(Text(decoded.rows[row][k], columns[k], false)); };
    const std::vector<std::vector<std::string>> expected = {
        {"Antonia", "-300", "Oslo"}, {"Antonietta", "5", "Bergen"}, {"Anthony", "NULL", ""}, {"Antoni", "0", "NULL"}};
    for (std::size_t row = 0; row < expected.size(); ++row) {
        for (std::size_t k = 0; k < columns.size(); ++k) EXPECT_EQ(text(row, k), expected[row][k]) << row << "," << k;
    }
    EXPECT_TRUE(decoded.rows[2][2].isEmptyValue());
    EXPECT_TRUE(decoded.tally.Empty());
}

// Damage: values that cannot be read are NULL and counted per column; records whose
// structures do not fit are refused whole.
TEST(CompressedRecord, DamageIsCountedNeverGuessed) {
    const std::vector<ts::ColumnDef> columns = {{"a", sqltype::kInt}, {"b", sqltype::kSmallInt}, {"c", sqltype::kVarChar, 10}};
    struct Case {
        const char* name;
        std::vector<CdField> fields;
        std::vector<std::size_t> undecoded;  // per column
        bool refused;
    };
    CdField reserved;
    reserved.kind = CdField::Kind::Descriptor;
    reserved.descriptor = 13;
    const std::vector<Case> cases = {
        {"reserved descriptor", {CdField::value({0x81}), reserved, CdField::value({'x'})}, {0, 1, 0}, true},
        {"symbol without a CI record", {CdField::symbol(0), CdField::null(), CdField::null()}, {1, 0, 0}, false},
        {"smallint of three bytes", {CdField::null(), CdField::value({0x80, 0, 1}), CdField::null()}, {0, 1, 0}, false},
        {"bit-true on an int", {CdField::bitTrue(), CdField::null(), CdField::null()}, {1, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ts::PageBuilder page;
        page.addRecord(ts::encodeCompressedRecord(c.fields));
        const Decoded decoded = DecodePage(LayoutOf(columns), page.bytes());
        ASSERT_EQ(decoded.rows.size(), 1u);
        ASSERT_EQ(decoded.rows[0].size(), columns.size());
        EXPECT_EQ(decoded.tally.undecodedValues, c.undecoded);
        for (std::size_t k = 0; k < columns.size(); ++k) {
            if (c.undecoded[k] != 0) {
                EXPECT_TRUE(decoded.rows[0][k].isNull);
            }
        }
    }

    // The same record in a table the catalog does not mark compressed is no row.
    {
        ts::PageBuilder plain;
        plain.addRecord(ts::encodeCompressedRecord({CdField::value({0x81}), CdField::null(), CdField::null()}));
        const Decoded decoded = DecodePage(LayoutOf(columns), plain.bytes(), DataCompression::None);
        ASSERT_EQ(decoded.rows.size(), 1u);
        EXPECT_TRUE(decoded.rows[0].empty());
    }

    // Cut short by the page end: the record is refused, not read past the page.
    const Bytes record = ts::encodeCompressedRecord({CdField::value({0x81}), CdField::value({0x80, 0x02}),
                                                    CdField::value(Bytes(20, 'z'))});
    ts::PageBuilder page;
    const auto at = static_cast<std::uint16_t>(kPageSize - record.size() + 4);
    page.bytesAt(at, std::span<const std::uint8_t>(record).first(kPageSize - at));
    page.slot(0, at);
    const Decoded decoded = DecodePage(LayoutOf(columns), page.bytes());
    ASSERT_EQ(decoded.rows.size(), 1u);
    EXPECT_TRUE(decoded.rows[0].empty());
}

TEST(UnicodeCompression, WindowsQuotesAndUnicodeMode) {
    struct Case {
        Bytes bytes;
        std::u16string text;
    };
    const std::vector<Case> cases = {
        {{'A', 0x11, 0x96}, u"AÖ"},                          // change to window 1 (U+00C0)
        {{0x0F, 0x30, 0x42, 0xE0, 'C'}, u"あC"},             // Unicode mode, back to window 0
        {{0x19, 0x08, 0xD1}, u"ё"},                         // define window 1 at U+0400
        {{0x03, 0x20, 'z'}, u"\u0120z"},                    // quote from static window 2 (U+0100)
        {{0x0E, 0x20, 0xAC}, u"€"},                         // quote one UTF-16 unit
        {{0x0B, 0x00, 0x00, 0x80}, u"\U00010000"},          // extended window: a surrogate pair
    };
    for (const Case& c : cases) {
        const auto text = DecodeScsu(c.bytes);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.text);
    }
    for (const Bytes& bad : {Bytes{0x0C}, Bytes{0x0E, 0x20}, Bytes{0x18, 0x00}}) EXPECT_FALSE(DecodeScsu(bad).has_value());
}

TEST(VarDecimal, PublicExampleAndLimits) {
    // 0xC0 0x19: exponent 0, digits 100: 1.00.
    const auto one = VarDecimalToDecimal(Bytes{0xC0, 0x19}, 2, 5);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(*one, (Bytes{1, 100, 0, 0, 0}));
    EXPECT_EQ(*VarDecimalToDecimal({}, 2, 5), (Bytes{1, 0, 0, 0, 0}));
    EXPECT_FALSE(VarDecimalToDecimal(Bytes{0xBE, 0x40, 0x40}, 0, 5).has_value());  // 0.0101: more digits than scale 0
    EXPECT_FALSE(VarDecimalToDecimal(Bytes{0xC0, 0xFF, 0xC0}, 0, 5).has_value());  // a group above 999
    EXPECT_FALSE(VarDecimalToDecimal(Bytes{0xD0, 0x40}, 0, 5).has_value());        // 10^16 overflows 4 bytes
}

}  // namespace
}  // namespace pendrel

namespace pendrel {
namespace {

// A table in the vardecimal storage format keeps its decimals among the variable columns;
// the fixture is built from the public description of the vardecimal form.
TEST(VarDecimal, VariableDecimalColumnsDecodeAndAreNotedInTheScript) {
    const std::vector<ts::ColumnDef> columns = {ts::ColumnDef("Id", sqltype::kInt),
                                                ts::ColumnDef("Amount", sqltype::kDecimal).withPrecision(10, 2),
                                                ts::ColumnDef("Big", sqltype::kNumeric).withPrecision(38, 0)};
    CSysTableReader layout = LayoutOf(columns);
    std::vector<PhysicalColumn> physical = layout.PhysicalColumns();
    physical[0].offset = 4;  // the int stays in the fixed part
    physical[1].offset = -1;
    physical[2].offset = -2;
    layout.SetPhysicalColumns(physical);

    struct Case {
        ts::FieldValue amount, big;
        bool bigLeftOut;  // the trailing variable column is not stored
    };
    const std::vector<Case> cases = {
        {val::decimal("-12345678.90", 10, 2), val::decimal("99999999999999999999999999999999999999", 38, 0), false},
        {val::decimal("0.05", 10, 2), val::decimal("0", 38, 0), true},
        {val::decimal("100.00", 10, 2), val::decimal("-1000000", 38, 0), false},
    };
    ts::PageBuilder page;
    for (const Case& c : cases) {
        test::TestRecord record;
        record.fixed = {7, 0, 0, 0};
        record.columnCount = 3;
        record.nullColumns = std::vector<int>{};
        record.vars = std::vector<test::TestVarColumn>{{ts::varDecimal(std::get<Bytes>(c.amount), 2), false}};
        if (!c.bigLeftOut) record.vars->push_back({ts::varDecimal(std::get<Bytes>(c.big), 0), false});
        page.addRecord(test::EncodeRecord(record));
    }
    const Decoded decoded = DecodePage(layout, page.bytes(), DataCompression::None);
    ASSERT_EQ(decoded.rows.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_EQ(decoded.rows[i].size(), 3u);
        EXPECT_EQ(decoded.rows[i][1].data, std::get<Bytes>(cases[i].amount)) << i;
        EXPECT_EQ(decoded.rows[i][2].data, std::get<Bytes>(cases[i].big)) << i;
    }
    EXPECT_EQ(ToUtf8(Text(decoded.rows[0][1], columns[1], false)), "-12345678.90");
    EXPECT_TRUE(decoded.tally.Empty());

    const std::u16string script = TableDefinitionText(layout, ScriptTableName{u"", u"[dbo].[T]"}, false);
    EXPECT_EQ(script.rfind(u"-- Stored in the vardecimal storage format", 0), 0u) << ToUtf8(script);
    EXPECT_EQ(script.find(u"DATA_COMPRESSION"), std::u16string::npos);
    physical[1].offset = 8;
    physical[2].offset = 13;
    layout.SetPhysicalColumns(physical);
    EXPECT_EQ(TableDefinitionText(layout, ScriptTableName{u"", u"[dbo].[T]"}, false).find(u"vardecimal"),
              std::u16string::npos);
}

// The compression travels with the layout file that the advanced scan reads back.
TEST(CompressedRecord, LayoutFileKeepsTheCompression) {
    test::ScratchDir dir;
    for (const DataCompression level : {DataCompression::None, DataCompression::Row, DataCompression::Page}) {
        CSysTableReader layout = LayoutOf({ts::ColumnDef("a", sqltype::kInt)});
        layout.SetDataCompression(level);
        std::string error;
        ASSERT_TRUE(layout.SaveColumnLayout(dir / "layout", error)) << error;
        CSysTableReader loaded;
        ASSERT_TRUE(loaded.LoadColumnLayout(dir / "layout"));
        EXPECT_EQ(loaded.Compression(), level);
        EXPECT_EQ(loaded.Columns(), layout.Columns());
    }
}

}  // namespace
}  // namespace pendrel

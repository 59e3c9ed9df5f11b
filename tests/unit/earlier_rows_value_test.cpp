// Columns added NOT NULL with a default after rows were written (2012 and later): the
// rows stay as they were and the catalog keeps the default, per rowset column, in
// SysSeObjValues as a sql_variant. No corpus file has such a column; the fixtures are
// built from public descriptions of the feature (the rowset column's has_default and
// default_value, a sql_variant, that the server shows for it) and of the sql_variant
// layout.
#include <gtest/gtest.h>

#include <algorithm>

#include "export_harness.h"
#include "tables/earlier_rows_value.h"
#include "tests/support/field_values.h"

namespace pendrel {
namespace {

using testsupport::Bytes;
using testsupport::CatalogLayout;
using testsupport::DatabaseBuilder;
using testsupport::TableDef;
using Column = testsupport::ColumnDef;
namespace sqltype = testsupport::sqltype;
namespace val = testsupport::val;

// sql_variant of a fixed-width base type: base type, version 1, the value.
Bytes Variant(std::uint8_t baseType, Bytes value) {
    Bytes v{baseType, 1};
    testsupport::appendBytes(v, value);
    return v;
}

// sql_variant of a string base type: maximum length and collation before the value.
Bytes StringVariant(std::uint8_t baseType, std::uint16_t maxLength, Bytes value) {
    Bytes v{baseType, 1};
    testsupport::appendLE<std::uint16_t>(v, maxLength);
    testsupport::appendLE<std::int32_t>(v, testsupport::kDefaultCollation);
    testsupport::appendBytes(v, value);
    return v;
}

Bytes DecimalVariant(std::uint8_t precision, std::uint8_t scale, Bytes value) {
    Bytes v{sqltype::kDecimal, 1, precision, scale};
    testsupport::appendBytes(v, value);
    return v;
}

TEST(EarlierRowsValue, TheCatalogVariantBecomesTheColumnsStoredValue) {
    using Kind = EarlierRowsValue::Kind;
    struct Case {
        const char* name;
        std::optional<Bytes> variant;
        std::uint32_t typeId;
        std::uint32_t length;
        std::uint8_t scale;
        Kind kind;
        Bytes bytes;
    };
    const Case cases[] = {
        {"no value kept: NULL", std::nullopt, sqltype::kInt, 4, 0, Kind::Null, {}},
        {"int", Variant(sqltype::kInt, {5, 0, 0, 0}), sqltype::kInt, 4, 0, Kind::Value, {5, 0, 0, 0}},
        {"bit", Variant(sqltype::kBit, {1}), sqltype::kBit, 1, 0, Kind::Value, {1}},
        {"varchar into char(6), padded", StringVariant(sqltype::kVarChar, 6, {'B', 'E'}), sqltype::kChar, 6, 0,
         Kind::Value, {'B', 'E', ' ', ' ', ' ', ' '}},
        {"nvarchar", StringVariant(sqltype::kNVarChar, 20, {0xFC, 0}), sqltype::kNVarChar, 20, 0, Kind::Value,
         {0xFC, 0}},
        {"empty varchar", StringVariant(sqltype::kVarChar, 10, {}), sqltype::kVarChar, 10, 0, Kind::Value, {}},
        {"varbinary(max)", Variant(sqltype::kVarBinary, {8, 0, 0xAB, 0xCD}), sqltype::kVarBinary, 0xFFFF, 0,
         Kind::Value, {0xAB, 0xCD}},
        {"decimal(5,2) widened to decimal(19,2)", DecimalVariant(5, 2, {1, 0xE2, 0x04, 0, 0}), sqltype::kDecimal, 9, 2,
         Kind::Value, {1, 0xE2, 0x04, 0, 0, 0, 0, 0, 0}},
        {"decimal of another scale", DecimalVariant(5, 1, {1, 0x7D, 0, 0, 0}), sqltype::kDecimal, 5, 2,
         Kind::Unreadable, {}},
        {"datetime2 of its scale", Bytes{sqltype::kDateTime2, 1, 3, 1, 2, 3, 4, 5, 6, 7}, sqltype::kDateTime2, 7, 3,
         Kind::Value, {1, 2, 3, 4, 5, 6, 7}},
        {"another type", StringVariant(sqltype::kVarChar, 4, {'5'}), sqltype::kInt, 4, 0, Kind::Unreadable, {}},
        {"a value too long for char(2)", StringVariant(sqltype::kChar, 3, {'a', 'b', 'c'}), sqltype::kChar, 2, 0,
         Kind::Unreadable, {}},
        {"an int of three bytes", Variant(sqltype::kInt, {5, 0, 0}), sqltype::kInt, 4, 0, Kind::Unreadable, {}},
        {"version other than 1", Bytes{sqltype::kInt, 0, 5, 0, 0, 0}, sqltype::kInt, 4, 0, Kind::Unreadable, {}},
        {"an unknown base type", Bytes{0xF1, 1, 0}, sqltype::kInt, 4, 0, Kind::Unreadable, {}},
        {"header cut short", Bytes{sqltype::kNVarChar, 1, 20}, sqltype::kNVarChar, 20, 0, Kind::Unreadable, {}},
    };
    for (const Case& c : cases) {
        const EarlierRowsValue got = EarlierRowsValueOf(c.variant, c.typeId, c.length, c.scale);
        EXPECT_EQ(got.kind, c.kind) << c.name;
        EXPECT_EQ(got.bytes, c.bytes) << c.name;
    }
}

bool Logged(const std::vector<std::string>& lines, std::string_view part) {
    return std::any_of(lines.begin(), lines.end(), [part](const std::string& l) { return l.find(part) != std::string::npos; });
}

// A 2012 file whose table got five columns after its first row: four NOT NULL with a
// default the catalog keeps (one of them a value that does not suit its column) and
// one nullable without. The earlier row reads the defaults, in both scans, through the
// INSERT literals; the unsuitable one is NULL, counted and logged per column, never
// silent; the later row reads its own values.
TEST(EarlierRowsValue, RowsFromBeforeAnAddedColumnReadItsDefaultInBothScans) {
    for (const ScanMode mode : {ScanMode::Standard, ScanMode::Advanced}) {
        SCOPED_TRACE(mode == ScanMode::Standard ? "standard scan" : "advanced scan");
        test::ScratchDir dir;
        DatabaseBuilder::Options options;
        options.layout = CatalogLayout::Sql2008;
        options.bootVersion = 706;
        DatabaseBuilder db(options);
        db.addTable(TableDef(
            101, "T",
            {Column("Id", sqltype::kInt).notNull(), Column("Name", sqltype::kVarChar, 10),
             Column("Flag", sqltype::kInt).addedWithDefault(Variant(sqltype::kInt, {5, 0, 0, 0})),
             Column("Label", sqltype::kChar, 6).addedWithDefault(StringVariant(sqltype::kVarChar, 6, {'B', 'E', 'F'})),
             Column("Note", sqltype::kNVarChar, 20).addedWithDefault(StringVariant(sqltype::kNVarChar, 20, {0xFC, 0})),
             Column("Price", sqltype::kDecimal).withPrecision(9, 2).addedWithDefault(
                 DecimalVariant(5, 2, {1, 0xE2, 0x04, 0, 0})),
             Column("Odd", sqltype::kInt).addedWithDefault(StringVariant(sqltype::kVarChar, 4, {'5'})),
             Column("Extra", sqltype::kInt)}));
        db.addRow(101, {val::int32(1), val::varchar("a")});
        db.addRow(101, {val::int32(2), val::varchar("b"), val::int32(7), val::chars("XYZ", 6), val::nvarchar("n"),
                        val::decimal("3.25", 9, 2), val::int32(8), val::int32(9)});
        db.build();
        test::ExportSession run(dir, db, SqlVersion::Sql2008, mode);
        ASSERT_TRUE(run.parsed());
        run.Save(run.BatchTarget());

        const std::u16string data = test::ScriptText(run.savingFolder() / "Data0.sql");
        const std::u16string insert =
            u"INSERT INTO [dbo].[T]( [Id], [Name], [Flag], [Label], [Note], [Price], [Odd], [Extra] )\r\nSELECT ";
        EXPECT_NE(data.find(insert + u"1, 'a', 5, 'BEF   ', N'\u00FC', 12.50, NULL, NULL"), std::u16string::npos)
            << ToUtf8(data);
        EXPECT_NE(data.find(insert + u"2, 'b', 7, 'XYZ   ', N'n', 3.25, 8, 9"), std::u16string::npos) << ToUtf8(data);
        EXPECT_TRUE(Logged(run.LogLines(), "Column [Odd]: 1 value could not be decoded and was written as NULL."));
        EXPECT_TRUE(Logged(run.LogLines(), "values not decodable 1"));
    }
}

}  // namespace
}  // namespace pendrel

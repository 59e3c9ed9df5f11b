// The literal each stored value becomes in a data script (ScriptLiteral), and the
// exchange text of show's csv, tsv and json formats: NULL only for a stored NULL,
// language-neutral dates that load back to the same tick, floats that read back to
// the same double, N'...' for 8-bit text that is not ASCII, sql_variant as a CAST of
// its base value, and xml read from its stored binary form.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "convert/binary_xml.h"
#include "convert/data_conversion.h"
#include "convert/data_conversion_time.h"
#include "convert/utf.h"
#include "tests/unit/scratch_dir.h"

namespace pendrel {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace t = typeids;

template <typename T>
Bytes Le(T value, std::size_t width = sizeof(T)) {
    Bytes bytes(width);
    auto bits = static_cast<std::uint64_t>(value);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(bits & 0xFF);
        bits >>= 8;
    }
    return bytes;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

template <typename T>
Bytes Ieee(T value) {
    Bytes bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

Bytes Utf16(std::u16string_view text) { return ITEM::fromText(text).data; }

constexpr std::int32_t kJan31_2005From1900 = 731976 - 693595;
constexpr std::uint32_t kJan31_2005 = 731976;

struct LiteralCase {
    const char* name;
    ITEM value;
    ValueType type;
    std::u16string literal;
    bool problem = false;  // the value is reported as not decoded exactly
};

void PrintTo(const LiteralCase& c, std::ostream* os) { *os << c.name; }

ITEM Value(Bytes bytes) { return ITEM::fromBytes(bytes); }

const LiteralCase kCases[] = {
    // NULL is only the null flag; a zero-length value is an empty literal.
    {"NullInt", ITEM::null(), {t::kInt}, u"NULL"},
    {"NullVarChar", ITEM::null(), {t::kVarChar}, u"NULL"},
    {"EmptyVarChar", Value({}), {t::kVarChar}, u"''"},
    {"EmptyChar", Value({}), {t::kChar}, u"''"},
    {"EmptyText", Value({}), {t::kText}, u"''"},
    {"EmptyNVarChar", Value({}), {t::kNVarChar}, u"N''"},
    {"EmptyNText", Value({}), {t::kNText}, u"N''"},
    {"EmptyVarBinary", Value({}), {t::kVarBinary}, u"0x"},
    {"EmptyImage", Value({}), {t::kImage}, u"0x"},
    {"EmptyXml", Value({}), {t::kXml}, u"N''"},
    {"EmptyIntIsReported", Value({}), {t::kInt}, u"NULL", true},
    {"VarCharSpellingNull", Value({'N', 'U', 'L', 'L'}), {t::kVarChar}, u"'NULL'"},
    {"VarCharSpellingTheMarker", Value({'<', 'N', 'U', 'L', 'L', '>'}), {t::kVarChar}, u"'<NULL>'"},
    {"NVarCharHoldingTheMarker", Value(Utf16(u"<NULL>")), {t::kNVarChar}, u"N'<NULL>'"},
    {"Binary12HoldingTheMarker", Value(Utf16(u"<NULL>")), {t::kBinary}, u"0x3C004E0055004C004C003E00"},
    {"NotDecodedColumn", ITEM::notDecoded(), {t::kInt}, u"NULL"},
    {"ComputedColumnMarker", ITEM::formula(), {t::kNVarChar}, u"N'Formula based data'"},

    // Numbers.
    {"Int", Value(Le<std::int32_t>(-42)), {t::kInt}, u"-42"},
    {"Bit", Value({2}), {t::kBit}, u"1"},
    {"Money", Value(Le<std::int64_t>(-1)), {t::kMoney}, u"-0.0001"},
    {"Decimal", Value({1, 0x39, 0x30, 0, 0}), {t::kDecimal, 2}, u"123.45"},
    {"FloatPi", Value(Ieee(3.141592653589793)), {t::kFloat}, u"3.141592653589793"},
    {"FloatTiny", Value(Ieee(1e-7)), {t::kFloat}, u"1e-07"},
    {"FloatHuge", Value(Ieee(1.5e300)), {t::kFloat}, u"1.5e+300"},
    {"FloatLargestFinite", Value(Ieee(std::numeric_limits<double>::max())), {t::kFloat}, u"1.7976931348623157e+308"},
    {"RealThird", Value(Ieee(1.0f / 3.0f)), {t::kReal}, u"0.33333334"},
    {"TinyIntIsUnsigned", Value({0xFF}), {t::kTinyInt}, u"255"},
    {"SmallIntLowest", Value(Le<std::int16_t>(-32768)), {t::kSmallInt}, u"-32768"},
    {"BigIntLowest", Value(Le(std::numeric_limits<std::int64_t>::min())), {t::kBigInt}, u"-9223372036854775808"},
    {"IntOfThreeBytesIsReported", Value({1, 2, 3}), {t::kInt}, u"NULL", true},
    {"BitClear", Value({0}), {t::kBit}, u"0"},
    {"MoneyLowest", Value(Le(std::numeric_limits<std::int64_t>::min())), {t::kMoney}, u"-922337203685477.5808"},
    {"SmallMoneyHighest", Value(Le(std::numeric_limits<std::int32_t>::max())), {t::kSmallMoney}, u"214748.3647"},
    {"MoneyOfTwoBytesIsReported", Value({1, 2}), {t::kMoney}, u"NULL", true},
    {"DecimalZeroKeepsItsScale", Value({1, 0, 0, 0, 0}), {t::kDecimal, 2}, u"0.00"},
    {"DecimalBelowOne", Value({0, 5, 0, 0, 0}), {t::kDecimal, 3}, u"-0.005"},
    {"DecimalScaleZero", Value({1, 7, 0, 0, 0}), {t::kNumeric, 0}, u"7"},
    {"DecimalOf64Bits", Value(Cat({{1}, Le(std::numeric_limits<std::uint64_t>::max())})), {t::kDecimal, 4},
     u"1844674407370955.1615"},
    {"DecimalAbove64Bits", Value(Cat({{1}, Le<std::uint64_t>(0), Le<std::uint32_t>(1)})), {t::kDecimal, 0},
     u"18446744073709551616"},
    {"DecimalHighestOf38Digits",
     Value(Cat({{1}, Le<std::uint64_t>(0x098A223FFFFFFFFF), Le<std::uint64_t>(0x4B3B4CA85A86C47A)})),
     {t::kDecimal, 38}, u"0.99999999999999999999999999999999999999"},
    {"DecimalBeyond38DigitsIsReported", Value(Cat({{1}, Le<std::uint64_t>(~0ULL), Le<std::uint64_t>(~0ULL)})),
     {t::kDecimal, 0}, u"NULL", true},
    {"DecimalOfSixBytesIsReported", Value({1, 1, 0, 0, 0, 0}), {t::kDecimal, 0}, u"NULL", true},
    {"FloatInfinityIsReported", Value(Ieee(std::numeric_limits<double>::infinity())), {t::kFloat}, u"NULL", true},

    // Dates and times: ISO 8601 with T, every stored digit.
    {"DateTime", Value(Cat({Le<std::int32_t>(17'999'999), Le(kJan31_2005From1900)})), {t::kDateTime},
     u"'2005-01-31T16:39:59.997'"},
    {"SmallDateTime", Value(Cat({Le<std::uint16_t>(61), Le<std::uint16_t>(38381)})), {t::kSmallDateTime},
     u"'2005-01-31T01:01:00'"},
    {"Date", Value(Le(kJan31_2005, 3)), {t::kDate}, u"'2005-01-31'"},
    {"Time3", Value(Le(std::uint64_t{3723} * 1000 + 45, 4)), {t::kTime, 3}, u"'01:02:03.045'"},
    {"DateTime2Scale7", Value(Cat({Le(std::uint64_t{3723} * 10'000'000 + 1, 5), Le(kJan31_2005, 3)})),
     {t::kDateTime2, 7}, u"'2005-01-31T01:02:03.0000001'"},
    {"DateTimeOffset", Value(Cat({Le(std::uint64_t{3600} * 100, 4), Le(kJan31_2005, 3), Le<std::int16_t>(-330)})),
     {t::kDateTimeOffset, 2}, u"'2005-01-30T19:30:00.00-05:30'"},
    {"Time0", Value(Le(std::uint64_t{86399}, 3)), {t::kTime, 0}, u"'23:59:59'"},
    {"TimeOfADayIsReported", Value(Le(std::uint64_t{86400}, 3)), {t::kTime, 0}, u"NULL", true},
    {"DateLast", Value(Le(std::uint32_t{3652058}, 3)), {t::kDate}, u"'9999-12-31'"},
    {"DateFirst", Value(Le(std::uint32_t{0}, 3)), {t::kDate}, u"'0001-01-01'"},
    {"DateBeyond9999IsReported", Value(Le(std::uint32_t{3652059}, 3)), {t::kDate}, u"NULL", true},
    {"SmallDateTimeOfADayIsReported", Value(Cat({Le<std::uint16_t>(1440), Le<std::uint16_t>(0)})),
     {t::kSmallDateTime}, u"NULL", true},
    {"DateTime2OfFourBytes", Value(Cat({Le(std::uint64_t{59}, 1), Le(kJan31_2005, 3)})), {t::kDateTime2, 0},
     u"'2005-01-31T00:00:59'"},
    {"DateTimeOutOfRangeIsReported", Value(Cat({Le<std::int32_t>(-1), Le(kJan31_2005From1900)})), {t::kDateTime},
     u"NULL", true},

    // 8-bit text: N'...' once a character is not ASCII, in the value's code page.
    {"VarCharAscii", Value({'O', '\'', 'k'}), {t::kVarChar}, u"'O''k'"},
    {"VarChar1252NotAscii", Value({'c', 'a', 'f', 0xE9}), {t::kVarChar, 0, 1252}, u"N'caf\u00e9'"},
    {"VarChar1251", Value({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2}), {t::kVarChar, 0, 1251},
     u"N'\u041f\u0440\u0438\u0432\u0435\u0442'"},
    {"Char1258Vietnamese", Value({'V', 'i', 0xEA, 0xF2, 't'}), {t::kChar, 0, 1258}, u"N'Vi\u1ec7t'"},
    {"Text950Big5", Value({0xA4, 0xA4}), {t::kText, 0, 950}, u"N'\u4e2d'"},
    {"VarChar932CutLeadByteIsReported", Value({'A', 0x93}), {t::kVarChar, 0, 932}, u"N'A\u201c'", true},
    {"NVarChar", Value(Utf16(u"\u4e2d'")), {t::kNVarChar}, u"N'\u4e2d'''"},
    // Long enough to be tested eight bytes at a time: a mark in the second word or in the tail.
    {"VarCharLongPlain", Value(Bytes(19, 'x')), {t::kVarChar}, u"'xxxxxxxxxxxxxxxxxxx'"},
    {"VarCharLongApostropheInSecondWord", Value(Cat({Bytes(12, 'x'), {'\''}, Bytes(6, 'y')})), {t::kVarChar},
     u"'xxxxxxxxxxxx''yyyyyy'"},
    {"VarCharLongNotAsciiInTheTail", Value(Cat({Bytes(17, 'x'), {0xE9}})), {t::kVarChar},
     u"N'xxxxxxxxxxxxxxxxx\u00e9'"},
    {"VarCharLongZeroInFirstWord", Value(Cat({Bytes(3, 'x'), {0}, Bytes(12, '\n')})), {t::kVarChar}, u"'xxx'"},
    {"VarCharStopsAtAZeroByte", Value({'a', 0, 'b'}), {t::kVarChar}, u"'a'"},
    {"VarChar1252EuroAndApostrophe", Value({0x80, '\''}), {t::kVarChar, 0, 1252}, u"N'\u20ac'''"},
    {"VarCharDollarAloneIsNotCut", Value({'a', '$'}), {t::kVarChar}, u"'a$'"},
    {"VarCharRunnerVariableIsCut", Value({'$', '('}), {t::kVarChar}, u"'$' + '('"},
    {"VarChar1251Ascii", Value({'a', 'b'}), {t::kVarChar, 0, 1251}, u"'ab'"},
    {"NVarCharStopsAtAZeroUnit", Value(Cat({Utf16(u"ab"), {0, 0}, Utf16(u"c")})), {t::kNVarChar}, u"N'ab'"},
    {"NCharOddLastByteIsNotRead", Value({'a', 0, 'b'}), {t::kNChar}, u"N'a'"},
    {"NVarCharGoLineIsCut", Value(Utf16(u"x\r\ngo")), {t::kNVarChar}, u"N'x\r\n' + N'go'"},
    {"NVarCharLineBreakWithoutCut", Value(Utf16(u"x\r\ny")), {t::kNVarChar}, u"N'x\r\ny'"},
    {"GoLineIsCut", Value({'a', '\n', 'G', 'O'}), {t::kVarChar}, u"'a\n' + 'GO'"},

    // Binary and CLR values as their bytes.
    {"VarBinary", Value({0x0A, 0xFF}), {t::kVarBinary}, u"0x0AFF"},
    {"Timestamp", Value({0, 0, 0, 0, 0, 0, 0x07, 0xD1}), {t::kTimestamp}, u"0x00000000000007D1"},
    {"Guid", Value({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), {t::kUniqueIdentifier},
     u"'03020100-0504-0706-0809-0A0B0C0D0E0F'"},
    {"GuidOfFifteenBytesIsReported", Value({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}),
     {t::kUniqueIdentifier}, u"NULL", true},
    {"HierarchyId", Value({0x58}), {t::kHierarchyId}, u"0x58"},
    {"Geometry", Value({0xE6, 0x10, 0, 0}), {t::kGeometry}, u"0xE6100000"},
    {"Geography", Value({0xE6, 0x10}), {t::kGeography}, u"0xE610"},
    {"ClrUserType", Value({0x01}), {t::kClrUserType}, u"0x01"},
    {"EmptyGeography", Value({}), {t::kGeography}, u"0x"},

    // sql_variant: the base value cast to its base type.
    {"VariantInt", Value(Cat({{56, 1}, Le<std::int32_t>(42)})), {t::kSqlVariant}, u"CAST(42 AS int)"},
    {"VariantTinyInt", Value({48, 1, 200}), {t::kSqlVariant}, u"CAST(200 AS tinyint)"},
    {"VariantSmallInt", Value(Cat({{52, 1}, Le<std::int16_t>(-3)})), {t::kSqlVariant}, u"CAST(-3 AS smallint)"},
    {"VariantBigInt", Value(Cat({{127, 1}, Le<std::int64_t>(1) })), {t::kSqlVariant}, u"CAST(1 AS bigint)"},
    {"VariantBit", Value({104, 1, 1}), {t::kSqlVariant}, u"CAST(1 AS bit)"},
    {"VariantFloat", Value(Cat({{62, 1}, Ieee(0.1)})), {t::kSqlVariant}, u"CAST(0.1 AS float)"},
    {"VariantReal", Value(Cat({{59, 1}, Ieee(2.5f)})), {t::kSqlVariant}, u"CAST(2.5 AS real)"},
    {"VariantMoney", Value(Cat({{60, 1}, Le<std::int64_t>(10000)})), {t::kSqlVariant}, u"CAST(1.0000 AS money)"},
    {"VariantSmallMoney", Value(Cat({{122, 1}, Le<std::int32_t>(5)})), {t::kSqlVariant},
     u"CAST(0.0005 AS smallmoney)"},
    {"VariantDecimal", Value(Cat({{106, 1, 5, 2}, {1, 0x39, 0x30, 0, 0}})), {t::kSqlVariant},
     u"CAST(123.45 AS decimal(5, 2))"},
    {"VariantNumeric", Value(Cat({{108, 1, 10, 0}, {0, 7, 0, 0, 0}})), {t::kSqlVariant},
     u"CAST(-7 AS numeric(10, 0))"},
    {"VariantGuid", Value(Cat({{36, 1}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}})), {t::kSqlVariant},
     u"CAST('03020100-0504-0706-0809-0A0B0C0D0E0F' AS uniqueidentifier)"},
    {"VariantDateTime", Value(Cat({{61, 1}, Le<std::int32_t>(300 * 3600 * 3 + 300 * 4 * 60 + 5 * 300),
                                   Le<std::int32_t>(32873)})),
     {t::kSqlVariant}, u"CAST('1990-01-02T03:04:05.000' AS datetime)"},
    {"VariantSmallDateTime", Value(Cat({{58, 1}, Le<std::uint16_t>(0), Le<std::uint16_t>(38381)})), {t::kSqlVariant},
     u"CAST('2005-01-31T00:00:00' AS smalldatetime)"},
    {"VariantDate", Value(Cat({{40, 1}, Le(kJan31_2005, 3)})), {t::kSqlVariant}, u"CAST('2005-01-31' AS date)"},
    {"VariantTime", Value(Cat({{41, 1, 1}, Le(std::uint64_t{36005}, 3)})), {t::kSqlVariant},
     u"CAST('01:00:00.5' AS time(1))"},
    {"VariantDateTime2", Value(Cat({{42, 1, 0}, Le(std::uint64_t{1}, 3), Le(kJan31_2005, 3)})), {t::kSqlVariant},
     u"CAST('2005-01-31T00:00:01' AS datetime2(0))"},
    {"VariantDateTimeOffset",
     Value(Cat({{43, 1, 0}, Le(std::uint64_t{0}, 3), Le(kJan31_2005, 3), Le<std::int16_t>(60)})), {t::kSqlVariant},
     u"CAST('2005-01-31T01:00:00+01:00' AS datetimeoffset(0))"},
    {"VariantVarBinary", Value({165, 1, 10, 0, 0xAA, 0xBB}), {t::kSqlVariant}, u"CAST(0xAABB AS varbinary(10))"},
    {"VariantBinary", Value({173, 1, 2, 0, 0xAA, 0xBB}), {t::kSqlVariant}, u"CAST(0xAABB AS binary(2))"},
    {"VariantVarChar", Value({167, 1, 20, 0, 8, 0xD0, 0, 0, 'O', '\'', 'k'}), {t::kSqlVariant},
     u"CAST('O''k' COLLATE Latin1_General_CI_AS AS varchar(20))"},
    // Its own collation's code page: Cyrillic_General (family 21, sort order 0) is 1251;
    // COLLATE before the cast keeps the letter under a Latin target database.
    {"VariantVarCharCyrillic", Value({167, 1, 5, 0, 21, 0xD0, 0, 0, 0xCF}), {t::kSqlVariant},
     u"CAST(N'\u041f' COLLATE Cyrillic_General_CI_AS AS varchar(5))"},
    {"VariantChar", Value({175, 1, 3, 0, 8, 0xD0, 0, 0, 'a', 'b', ' '}), {t::kSqlVariant}, u"CAST('ab ' COLLATE Latin1_General_CI_AS AS char(3))"},
    {"VariantNVarChar", Value(Cat({{231, 1, 40, 0, 8, 0xD0, 0, 0}, Utf16(u"ab")})), {t::kSqlVariant},
     u"CAST(N'ab' COLLATE Latin1_General_CI_AS AS nvarchar(20))"},
    {"VariantNChar", Value(Cat({{239, 1, 4, 0, 8, 0xD0, 0, 0}, Utf16(u"\u4e2d ")})), {t::kSqlVariant},
     u"CAST(N'\u4e2d ' COLLATE Latin1_General_CI_AS AS nchar(2))"},
    // A collation this table cannot name: the cast goes without COLLATE, and says so.
    {"VariantUnknownCollationIsReported", Value(Cat({{231, 1, 40, 0, 0xFF, 0xFF, 0, 0}, Utf16(u"ab")})),
     {t::kSqlVariant}, u"CAST(N'ab' AS nvarchar(20))", true},
    {"VariantUnknownBaseIsReported", Value({200, 1, 0}), {t::kSqlVariant}, u"NULL", true},
    {"VariantShortIsReported", Value({56}), {t::kSqlVariant}, u"NULL", true},
};

class ScriptLiteralOfValue : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(ScriptLiteralOfValue, IsExact) {
    const LiteralCase& c = GetParam();
    const ScriptValue script = ScriptLiteral(c.value, c.type);
    EXPECT_EQ(ToUtf8(script.literal), ToUtf8(c.literal));
    EXPECT_EQ(!script.problem.empty(), c.problem) << ToUtf8(script.problem);
}

INSTANTIATE_TEST_SUITE_P(Values, ScriptLiteralOfValue, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Reads a float literal back as the server would: one number, nothing after it.
template <typename T>
T ReadBack(const std::u16string& text) {
    const std::string ascii = ToUtf8(text);
    T value{};
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    EXPECT_EQ(result.ptr, ascii.data() + ascii.size()) << ascii;
    return value;
}

TEST(FloatLiteral, ReadsBackToTheSameDouble) {
    const double values[] = {0.1, 1.0 / 3.0, 3.141592653589793, 1e-7, 1e-300, 5e-324, 1e22, 1e23,
                             123456789012345680.0, 2.2250738585072014e-308, -0.5, 9007199254740993.0,
                             std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
    for (const double value : values) {
        const std::u16string literal = ScriptLiteral(Value(Ieee(value)), {t::kFloat}).literal;
        EXPECT_EQ(ReadBack<double>(literal), value) << ToUtf8(literal);
        // A T-SQL number: digits, a point and an exponent only, and never a decimal
        // literal of more than 38 digits.
        std::size_t digits = 0;
        for (const char16_t c : literal) {
            EXPECT_TRUE((c >= u'0' && c <= u'9') || c == u'.' || c == u'e' || c == u'-' || c == u'+') << ToUtf8(literal);
            if (c == u'e') break;
            if (c >= u'0' && c <= u'9') ++digits;
        }
        EXPECT_LE(digits, 38u) << ToUtf8(literal);
    }
}

TEST(FloatLiteral, ReadsBackToTheSameSingle) {
    const float values[] = {0.1f, 1.0f / 3.0f, 3.14159265f, 1e-7f, 1e-45f, 3.4028235e38f, -16777217.0f, 1e10f};
    for (const float value : values) {
        const std::u16string literal = ScriptLiteral(Value(Ieee(value)), {t::kReal}).literal;
        EXPECT_EQ(ReadBack<float>(literal), value) << ToUtf8(literal);
    }
}

// The server reads .mmm back to the nearest 1/300 s tick.
TEST(DateTimeLiteral, EveryTickOfASecondLoadsBackToItself) {
    for (std::int32_t tick = 0; tick < 300; ++tick) {
        const ITEM value = Value(Cat({Le<std::int32_t>(300 * 59 + tick), Le(kJan31_2005From1900)}));
        const std::u16string literal = ScriptLiteral(value, {t::kDateTime}).literal;
        ASSERT_EQ(literal.size(), 25u) << ToUtf8(literal);
        EXPECT_EQ(ToUtf8(literal.substr(0, 21)), "'2005-01-31T00:00:59.");
        const int milliseconds = std::stoi(ToUtf8(literal.substr(21, 3)));
        EXPECT_EQ(static_cast<int>(std::lround(milliseconds * 0.3)), tick) << ToUtf8(literal);
    }
    EXPECT_EQ(conversion::DateTimeMilliseconds(1), 3u);
    EXPECT_EQ(conversion::DateTimeMilliseconds(2), 7u);
    EXPECT_EQ(conversion::DateTimeMilliseconds(299), 997u);
}

TEST(ExchangeText, NullIsApartFromEveryText) {
    EXPECT_EQ(ExchangeText(ITEM::null(), {t::kVarChar}), std::nullopt);
    EXPECT_EQ(ExchangeText(Value({'N', 'U', 'L', 'L'}), {t::kVarChar}), u"NULL");
    EXPECT_EQ(ExchangeText(Value({}), {t::kNVarChar}), u"");
    EXPECT_EQ(ExchangeText(Value({0xAB}), {t::kVarBinary}), u"0xAB");
    EXPECT_EQ(ExchangeText(Value({}), {t::kVarBinary}), u"0x");
    EXPECT_EQ(ExchangeText(Value({2}), {t::kBit}), u"1");
    EXPECT_EQ(ExchangeText(Value(Cat({Le<std::int32_t>(1), Le(kJan31_2005From1900)})), {t::kDateTime}),
              u"2005-01-31T00:00:00.003");
    EXPECT_EQ(ExchangeText(Value(Cat({{56, 1}, Le<std::int32_t>(42)})), {t::kSqlVariant}), u"42");
}

TEST(ScriptLiteralOfFile, LargeTextIsReadInItsCodePage) {
    const test::ScratchDir dir;
    const auto path = dir / "value.bin";
    test::WriteAll(path, {0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2});
    ITEM value = ITEM::fromText(FromUtf8(path.string()));
    value.inFile = 1;
    EXPECT_EQ(ToUtf8(ScriptLiteral(value, {t::kText, 0, 1251}).literal),
              ToUtf8(u"N'\u041f\u0440\u0438\u0432\u0435\u0442'"));
    EXPECT_EQ(ToUtf8(ScriptLiteral(value, {t::kVarChar, 0, 1252}).literal),
              ToUtf8(u"N'\u00cf\u00f0\u00e8\u00e2\u00e5\u00f2'"));
    EXPECT_EQ(CDataConversion::ConvertToText(value, t::kText, 0, true, 1251), u"\u041f\u0440\u0438\u0432\u0435\u0442");

    ITEM missing = ITEM::fromText(FromUtf8((dir / "absent.bin").string()));
    missing.inFile = 1;
    const ScriptValue lost = ScriptLiteral(missing, {t::kText});
    EXPECT_EQ(lost.literal, u"NULL");
    EXPECT_FALSE(lost.problem.empty());
}

// The binary XML form: signature, version, UTF-16 encoding; names defined before use.
class BinaryXml {
public:
    BinaryXml() { bytes_ = {0xDF, 0xFF, 0x01, 0xB0, 0x04}; }
    BinaryXml& Byte(std::uint8_t b) {
        bytes_.push_back(b);
        return *this;
    }
    BinaryXml& Number(std::uint32_t n) {
        do {
            const std::uint8_t low = n & 0x7F;
            n >>= 7;
            bytes_.push_back(static_cast<std::uint8_t>(low | (n != 0 ? 0x80 : 0)));
        } while (n != 0);
        return *this;
    }
    BinaryXml& Text(std::u16string_view text) {
        Number(static_cast<std::uint32_t>(text.size()));
        const Bytes units = Utf16(text);
        bytes_.insert(bytes_.end(), units.begin(), units.end());
        return *this;
    }
    BinaryXml& Name(std::u16string_view name) { return Byte(0xF0).Text(name); }
    BinaryXml& QName(std::uint32_t ns, std::uint32_t prefix, std::uint32_t local) {
        return Byte(0xEF).Number(ns).Number(prefix).Number(local);
    }
    BinaryXml& Value(std::u16string_view text) { return Byte(0x11).Text(text); }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

TEST(XmlValue, ReadsTheStoredBinaryForm) {
    BinaryXml xml;
    xml.Name(u"root").QName(0, 0, 1);                          // name 1, qname 1
    xml.Name(u"id").QName(0, 0, 2);                            // name 2, qname 2
    xml.Name(u"urn:x").Name(u"p").Name(u"item").QName(3, 4, 5);  // names 3-5, qname 3: p:item
    xml.Name(u"xmlns").QName(0, 6, 4);                         // name 6, qname 4: xmlns:p
    xml.Byte(0xF8).Number(1);                                  // <root
    xml.Byte(0xF6).Number(2).Value(u"a\"&").Value(u"\nb");     //  id="a&quot;&amp;&#xA;b"
    xml.Byte(0xF6).Number(4).Value(u"urn:x");                  //  xmlns:p="urn:x"
    xml.Byte(0xF5);                                            // >
    xml.Value(u"1 < 2 & 'x'");
    xml.Byte(0xF8).Number(3).Byte(0xF5).Byte(0xF7);            // <p:item/>
    xml.Byte(0xF3).Text(u" note ");                            // <!-- note -->
    xml.Byte(0xF2).Text(u"<raw>").Byte(0xF1);                  // <![CDATA[<raw>]]>
    xml.Name(u"pi").Byte(0xF4).Number(7).Text(u"do it");       // <?pi do it?>
    xml.Byte(0xF7);                                            // </root>
    const BinaryXmlResult result = BinaryXmlText(xml.bytes());
    ASSERT_TRUE(result.text) << ToUtf8(result.problem);
    const std::u16string expected =
        u"<root id=\"a&quot;&amp;&#xA;b\" xmlns:p=\"urn:x\">1 &lt; 2 &amp; 'x'<p:item/><!-- note -->"
        u"<![CDATA[<raw>]]><?pi do it?></root>";
    EXPECT_EQ(ToUtf8(*result.text), ToUtf8(expected));
    EXPECT_EQ(ToUtf8(ScriptLiteral(Value(xml.bytes()), {t::kXml}).literal),
              ToUtf8(u"N'" + std::u16string(expected).replace(expected.find(u"'x'"), 3, u"''x''") + u"'"));
}

TEST(XmlValue, WhatCannotBeReadIsReportedAndKeptAsItsBytes) {
    BinaryXml unclosed;
    unclosed.Name(u"a").QName(0, 0, 1).Byte(0xF8).Number(1).Byte(0xF5);
    // The earlier stored form of xs:dateTime (token 0x82) is not read.
    BinaryXml typed;
    typed.Name(u"a").QName(0, 0, 1).Byte(0xF8).Number(1).Byte(0xF5).Byte(0x82);
    for (int i = 0; i < 8; ++i) typed.Byte(0);
    typed.Byte(0xF7);
    // A date and time value whose scale byte is above 7.
    BinaryXml badScale;
    badScale.Name(u"a").QName(0, 0, 1).Byte(0xF8).Number(1).Byte(0xF5).Byte(0x7D).Byte(9).Byte(0).Byte(0).Byte(0);
    badScale.Byte(0).Byte(0).Byte(0).Byte(0xF7);
    // The XML declaration is not read.
    BinaryXml declaration;
    declaration.Byte(0xFE).Text(u"1.0").Name(u"a").QName(0, 0, 1).Byte(0xF8).Number(1).Byte(0xF7);
    BinaryXml undefined;
    undefined.Byte(0xF8).Number(9);
    const Bytes truncatedText = [] {
        BinaryXml x;
        x.Byte(0x11).Number(100);
        return x.bytes();
    }();
    for (const Bytes& bytes : {unclosed.bytes(), typed.bytes(), badScale.bytes(), declaration.bytes(), undefined.bytes(),
                               truncatedText, Bytes{0x3C, 0}}) {
        EXPECT_FALSE(BinaryXmlText(bytes).text);
        const ScriptValue script = ScriptLiteral(Value(bytes), {t::kXml});
        EXPECT_TRUE(script.literal.starts_with(u"CONVERT(xml, 0x")) << ToUtf8(script.literal);
        EXPECT_FALSE(script.problem.empty());
    }
}

// Typed values of an xml column bound to a schema collection, built from the public
// description of the binary XML structure: each atomic value token and its stored bytes
// inside <v>...</v>, and the text of the value in the lexical form of its type.
TEST(XmlValue, TypedValuesAreWrittenInTheirLexicalForm) {
    const struct {
        const char* name;
        std::uint8_t token;
        Bytes value;  // after the token, with the byte count of the counted forms
        std::u16string text;
    } cases[] = {
        {"smallint", 0x01, {0xFE, 0xFF}, u"-2"},
        {"int", 0x02, {0x2A, 0, 0, 0}, u"42"},
        {"bigint", 0x08, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, u"-1"},
        {"tinyint", 0x07, {200}, u"200"},
        {"bit", 0x06, {1}, u"1"},
        {"boolean false", 0x86, {0}, u"false"},
        {"boolean true", 0x86, {1}, u"true"},
        {"byte", 0x88, {0x80}, u"-128"},
        {"unsignedShort", 0x89, {0xFF, 0xFF}, u"65535"},
        {"unsignedInt", 0x8A, {0xFF, 0xFF, 0xFF, 0xFF}, u"4294967295"},
        {"unsignedLong", 0x8B, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, u"18446744073709551615"},
        {"real", 0x03, {0, 0, 0xC0, 0x3F}, u"1.5"},
        {"float", 0x04, {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}, u"0.1"},
        {"money", 0x05, {0x4E, 0x61, 0xBC, 0, 0, 0, 0, 0}, u"1234.5678"},
        {"smallmoney", 0x14, {0xF0, 0xD8, 0xFF, 0xFF}, u"-1.0000"},
        {"uuid", 0x09, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, u"03020100-0504-0706-0809-0A0B0C0D0E0F"},
        {"xs:decimal", 0x87, {7, 5, 2, 0, 0x39, 0x30, 0, 0}, u"-123.45"},
        {"decimal", 0x0A, {11, 20, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0}, u"4294967296"},
        {"base64Binary", 0x85, {5, 'h', 'e', 'l', 'l', 'o'}, u"aGVsbG8="},
        {"varbinary", 0x0F, {1, 0xFF}, u"/w=="},
        {"hexBinary", 0x84, {2, 0xDE, 0xAD}, u"DEAD"},
        {"varchar in its code page", 0x10, {8, 0xE4, 0x04, 0, 0, 'a', '&', 'b', 0xE9}, u"a&amp;b\u00E9"},
        {"datetime", 0x12, {0x2A, 0x99, 0, 0, 0xF8, 0xEE, 0x9F, 0}, u"2007-05-10T09:42:18.000"},
        {"smalldatetime", 0x13, {0x2A, 0x99, 0x46, 0x02}, u"2007-05-10T09:42:00"},
        {"date", 0x7F, {0x85, 0x2E, 0x0B}, u"2007-05-10"},
        {"dateTime(7)", 0x7E, {7, 0x87, 0x8F, 0xBE, 0x58, 0x51, 0x85, 0x2E, 0x0B}, u"2007-05-10T09:42:18.1234567"},
        {"time(0)", 0x7D, {0, 0x7A, 0x88, 0, 0x85, 0x2E, 0x0B}, u"09:42:18"},
        {"dateTime with zone", 0x7B, {0, 0x5A, 0x6C, 0, 0x85, 0x2E, 0x0B, 0x78, 0}, u"2007-05-10T09:42:18+02:00"},
        {"time with zone", 0x7A, {0, 0x5A, 0x6C, 0, 0x85, 0x2E, 0x0B, 0x78, 0}, u"09:42:18+02:00"},
        {"date with zone", 0x7C, {0, 0x50, 0x46, 0, 0x85, 0x2E, 0x0B, 0xD4, 0xFE}, u"2007-05-10-05:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryXml xml;
        xml.Name(u"v").QName(0, 0, 1).Byte(0xF8).Number(1).Byte(0xF5).Byte(c.token);
        for (const std::uint8_t b : c.value) xml.Byte(b);
        xml.Byte(0xF7);
        const BinaryXmlResult result = BinaryXmlText(xml.bytes());
        ASSERT_TRUE(result.text) << ToUtf8(result.problem);
        EXPECT_EQ(ToUtf8(*result.text), ToUtf8(u"<v>" + c.text + u"</v>"));
    }
}

// A list of typed values is parted by blanks, a qualified-name value names its qualified
// name, and a document type declaration keeps its parts.
TEST(XmlValue, TypedListsNamesAndTheDocumentType) {
    BinaryXml xml;
    xml.Byte(0xFC).Text(u"v").Byte(0xFB).Text(u"v.dtd").Byte(0xF9).Text(u"<!ENTITY e \"x\">");
    xml.Name(u"v").QName(0, 0, 1).Name(u"urn:x").Name(u"p").Name(u"item").QName(2, 3, 4);
    xml.Byte(0xF8).Number(1).Byte(0xF6).Number(2).Byte(0x8C).Number(2).Byte(0xF5);  // <v p:item="p:item">
    xml.Byte(0x02).Byte(1).Byte(0).Byte(0).Byte(0).Byte(0x02).Byte(2).Byte(0).Byte(0).Byte(0);
    xml.Byte(0xF7);
    const BinaryXmlResult result = BinaryXmlText(xml.bytes());
    ASSERT_TRUE(result.text) << ToUtf8(result.problem);
    EXPECT_EQ(ToUtf8(*result.text), "<!DOCTYPE v SYSTEM \"v.dtd\" [<!ENTITY e \"x\">]><v p:item=\"p:item\">1 2</v>");
}

}  // namespace
}  // namespace pendrel

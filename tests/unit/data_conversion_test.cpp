#include "convert/data_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "convert/utf.h"

namespace pendrel {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace t = typeids;

// The low width bytes of value, little-endian.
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

Bytes Utf16(std::u16string_view text) { return ITEM::fromText(text).data; }

template <typename T>
Bytes Ieee(T value) {
    Bytes bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// decimal: sign byte (0 negative) and magnitude.
Bytes Decimal(bool negative, Bytes magnitude) { return Cat({{std::uint8_t(negative ? 0 : 1)}, magnitude}); }

constexpr std::uint64_t kUnitsPerSecond7 = 10'000'000;
constexpr std::uint64_t Seconds(std::uint64_t h, std::uint64_t m, std::uint64_t s) { return h * 3600 + m * 60 + s; }

// Day numbers counted from 0001-01-01.
constexpr std::uint32_t kJan30_2005 = 731975, kJan31_2005 = 731976, kFeb01_2005 = 731977;
constexpr std::int32_t kJan31_2005From1900 = kJan31_2005 - 693595;

struct Case {
    const char* name;
    Bytes bytes;
    std::uint32_t type;
    std::uint8_t scale;
    bool display;
    std::u16string expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ConvertToText : public ::testing::TestWithParam<Case> {};

TEST_P(ConvertToText, GivesTheExpectedText) {
    const Case& c = GetParam();
    const ITEM value = ITEM::fromBytes(c.bytes);
    EXPECT_EQ(ToUtf8(CDataConversion::ConvertToText(value, c.type, c.scale, c.display)), ToUtf8(c.expected));
}

const Bytes kGuidBytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

const Case kCases[] = {
    // Dispatch: the NULL marker, missing data, unknown types.
    {"NullMarkerAsBinary12", Utf16(u"<NULL>"), t::kBinary, 0, false, u"NULL"},
    {"NullMarkerAsInt", Utf16(u"<NULL>"), t::kInt, 0, true, u"NULL"},
    {"NullMarkerAsNVarChar", Utf16(u"<NULL>"), t::kNVarChar, 0, true, u"NULL"},
    {"NullMarkerWithTailIsText", Cat({Utf16(u"<NULL>"), {'x', 0}}), t::kNVarChar, 0, true, u"<NULL>x"},
    // A value of no bytes (an empty string) never shows the NULL marker's own text.
    {"NoData", {}, t::kInt, 0, true, u"NULL"},
    {"XmlIsNeverConverted", Utf16(u"<a/>"), t::kXml, 0, false, u"NULL"},
    {"UnknownType", {1, 2}, 200, 0, true, u"NULL"},

    // Integers by length.
    {"TinyIntIsUnsigned", {0xFF}, t::kTinyInt, 0, true, u"255"},
    {"SmallInt", Le<std::int16_t>(-2), t::kSmallInt, 0, true, u"-2"},
    {"IntMin", Le(std::numeric_limits<std::int32_t>::min()), t::kInt, 0, true, u"-2147483648"},
    {"BigIntMin", Le(std::numeric_limits<std::int64_t>::min()), t::kBigInt, 0, true, u"-9223372036854775808"},
    {"IntOfOddLength", {1, 2, 3}, t::kInt, 0, true, u""},

    // bit: any non-zero first byte is true.
    {"BitTwoDisplay", {0x02}, t::kBit, 0, true, u"True"},
    {"BitTwoScript", {0x02}, t::kBit, 0, false, u"1"},
    {"BitZeroDisplay", {0x00}, t::kBit, 0, true, u"False"},
    {"BitZeroScript", {0x00}, t::kBit, 0, false, u"0"},

    // money and smallmoney.
    {"MoneyMinusOneUnit", Le<std::int64_t>(-1), t::kMoney, 0, true, u"-0.0001"},
    {"MoneyMostNegative", Le(std::numeric_limits<std::int64_t>::min()), t::kMoney, 0, true, u"-922337203685477.5808"},
    {"MoneyZero", Le<std::int64_t>(0), t::kMoney, 0, true, u"0.0000"},
    {"MoneyTwelveAndAHalf", Le<std::int64_t>(125000), t::kMoney, 0, true, u"12.5000"},
    {"SmallMoneyNegative", Le<std::int32_t>(-500), t::kSmallMoney, 0, true, u"-0.0500"},
    {"SmallMoneyMostNegative", Le(std::numeric_limits<std::int32_t>::min()), t::kSmallMoney, 0, true, u"-214748.3648"},

    // decimal and numeric.
    {"DecimalNegativeFiveHundredths", Decimal(true, Le<std::uint32_t>(5)), t::kDecimal, 2, true, u"-0.05"},
    {"DecimalZeroScale0", Decimal(false, Le<std::uint64_t>(0)), t::kDecimal, 0, true, u"0."},
    {"DecimalZeroScale2", Decimal(false, Le<std::uint32_t>(0)), t::kNumeric, 2, true, u"0.00"},
    {"DecimalPointInside", Decimal(false, Le<std::uint32_t>(12345)), t::kDecimal, 2, true, u"123.45"},
    {"DecimalNoPointAtScale0", Decimal(false, Le<std::uint32_t>(12345)), t::kDecimal, 0, true, u"12345"},
    {"DecimalDigitsEqualScale", Decimal(false, Le<std::uint32_t>(123)), t::kDecimal, 3, true, u"0.123"},
    {"Decimal12ByteMagnitude", Decimal(false, Cat({Le<std::uint64_t>(0), Le<std::uint32_t>(1)})), t::kDecimal, 4, true,
     u"1844674407370955.1616"},
    {"Decimal16ByteMaximum", Decimal(true, Bytes(16, 0xFF)), t::kNumeric, 0, true,
     u"-340282366920938463463374607431768211455"},
    {"DecimalOddLengthIsZero", {1, 9, 9, 9, 9, 9, 9}, t::kDecimal, 2, true, u"0.00"},

    // float and real.
    {"FloatExponentHasThreeDigits", Ieee(1e20), t::kFloat, 0, true, u"1.000000e+020"},
    {"FloatTinyIsFixed", Ieee(1e-7), t::kFloat, 0, true, u"0.000000"},
    {"FloatFixed", Ieee(123.456), t::kFloat, 0, true, u"123.456000"},
    {"FloatNegative", Ieee(-2.5), t::kFloat, 0, true, u"-2.500000"},
    {"FloatSeventeenDigitsStayFixed", Ieee(12345678901234568.0), t::kFloat, 0, true, u"12345678901234568.000000"},
    {"FloatEighteenDigitsAreExponent", Ieee(1e17), t::kFloat, 0, true, u"1.000000e+017"},
    {"FloatNotANumber", Ieee(std::numeric_limits<double>::quiet_NaN()), t::kFloat, 0, true, u"NULL"},
    {"RealSevenDigitsStayFixed", Ieee(1234567.0f), t::kReal, 0, true, u"1234567.000000"},
    {"RealEightDigitsAreExponent", Ieee(1e7f), t::kReal, 0, true, u"1.000000e+007"},
    {"RealFraction", Ieee(0.5f), t::kReal, 0, true, u"0.500000"},

    // Calendar dates.
    {"DateFirstDay", Le<std::uint32_t>(0, 3), t::kDate, 0, true, u"01/01/0001 "},
    {"DateLastDay", Le<std::uint32_t>(3652058, 3), t::kDate, 0, true, u"12/31/9999 "},
    {"DateAfterYear9999", Le<std::uint32_t>(3652059, 3), t::kDate, 0, true, u"NULL"},
    {"DateLeapDay", Le<std::uint32_t>(730178, 3), t::kDate, 0, true, u"02/29/2000 "},

    // datetime and smalldatetime.
    {"DateTimeOneTickBefore1640", Cat({Le<std::int32_t>(17'999'999), Le(kJan31_2005From1900)}), t::kDateTime, 0, true,
     u"01/31/2005  16:39:59"},
    {"DateTimeBefore1900", Cat({Le<std::int32_t>(0), Le<std::int32_t>(639905 - 693595)}), t::kDateTime, 0, true,
     u"01/01/1753  00:00:00"},
    {"DateTimeMidnightOverflow", Cat({Le<std::int32_t>(25'920'000), Le(kJan31_2005From1900)}), t::kDateTime, 0, true,
     u"NULL"},
    {"DateTimeYearZero", Cat({Le<std::int32_t>(0), Le<std::int32_t>(-693596)}), t::kDateTime, 0, true, u"NULL"},
    {"SmallDateTimeLastMinute", Cat({Le<std::uint16_t>(1439), Le<std::uint16_t>(38381)}), t::kSmallDateTime, 0, true,
     u"01/31/2005  23:59:00"},
    {"SmallDateTimeMinute1440", Cat({Le<std::uint16_t>(1440), Le<std::uint16_t>(38381)}), t::kSmallDateTime, 0, true,
     u"NULL"},

    // time(n), datetime2(n), datetimeoffset(n).
    {"Time7", Le(Seconds(13, 45, 10) * kUnitsPerSecond7 + 1234567, 5), t::kTime, 7, true, u"13:45:10.1234567"},
    {"Time0", Le(Seconds(13, 45, 10), 3), t::kTime, 0, true, u"13:45:10"},
    {"Time3PadsFraction", Le(Seconds(0, 0, 1) * 1000 + 5, 4), t::kTime, 3, true, u"00:00:01.005"},
    {"TimeScaleAbove7", Le(Seconds(1, 2, 3) * kUnitsPerSecond7 + 7, 5), t::kTime, 9, true, u"01:02:03.0000007"},
    {"TimeHoursNotChecked", Le(Seconds(30, 0, 0), 3), t::kTime, 0, true, u"30:00:00"},
    {"DateTime2Scale3InSevenBytes", Cat({Le(Seconds(13, 45, 10) * 1000 + 123, 4), Le(kJan31_2005, 3)}), t::kDateTime2, 3,
     true, u"01/31/2005  13:45:10.123"},
    {"DateTime2Scale7", Cat({Le(Seconds(13, 45, 10) * kUnitsPerSecond7 + 1234567, 5), Le(kJan31_2005, 3)}),
     t::kDateTime2, 7, true, u"01/31/2005  13:45:10.1234567"},
    {"DateTimeOffsetIntoNextDay",
     Cat({Le(Seconds(23, 30, 0) * kUnitsPerSecond7, 5), Le(kJan31_2005, 3), Le<std::int16_t>(60)}), t::kDateTimeOffset,
     7, true, u"02/01/2005  00:30:00.0000000 +01:00"},
    {"DateTimeOffsetIntoPreviousDay",
     Cat({Le(Seconds(0, 30, 0) * kUnitsPerSecond7, 5), Le(kFeb01_2005, 3), Le<std::int16_t>(-60)}), t::kDateTimeOffset,
     7, true, u"01/31/2005  23:30:00.0000000 -01:00"},
    {"DateTimeOffsetHalfHours",
     Cat({Le(Seconds(2, 45, 0) * kUnitsPerSecond7, 5), Le(kJan31_2005, 3), Le<std::int16_t>(330)}), t::kDateTimeOffset,
     7, true, u"01/31/2005  08:15:00.0000000 +05:30"},
    {"DateTimeOffsetNegativeHalfHour", Cat({Le(Seconds(12, 0, 0), 3), Le(kJan30_2005, 3), Le<std::int16_t>(-30)}),
     t::kDateTimeOffset, 0, true, u"01/30/2005  11:30:00 -00:30"},
    {"DateTimeOffsetZero", Cat({Le(Seconds(12, 0, 0), 3), Le(kJan30_2005, 3), Le<std::int16_t>(0)}), t::kDateTimeOffset,
     0, true, u"01/30/2005  12:00:00 +00:00"},

    // uniqueidentifier and the binary types.
    {"GuidByteOrder", kGuidBytes, t::kUniqueIdentifier, 0, true, u"03020100-0504-0706-0809-0A0B0C0D0E0F"},
    {"GuidTooShort", Bytes(15, 0xAB), t::kUniqueIdentifier, 0, true, u"<NULL>"},
    {"BinaryBothModes", {0x00, 0xFF, 0xAB}, t::kBinary, 0, true, u"00FFAB"},
    {"VarBinaryDisplay", {0x01}, t::kVarBinary, 0, true, u"<Binary data>"},
    {"VarBinaryScript", {0x01, 0x2C}, t::kVarBinary, 0, false, u"012C"},
    {"UnnamedBinaryDisplay", {0x01}, t::kUnnamedBinary, 0, true, u"<Binary data>"},
    {"ImageScript", {0xFE}, t::kImage, 0, false, u"FE"},
    {"ImageOver102400Bytes", Bytes(102401, 0x11), t::kImage, 0, false, u"00"},
    {"HierarchyId", {0x58}, t::kHierarchyId, 0, true, u"0x58"},
    {"GeographyScript", {0xE6, 0x10}, t::kGeography, 0, false, u"0xE610"},

    // Unicode and 8-bit text.
    {"NVarCharStopsAtZeroUnit", Cat({Utf16(u"h\u00e9"), {0, 0}, Utf16(u"x")}), t::kNVarChar, 0, true, u"h\u00e9"},
    {"NChar", Utf16(u"\u0416 "), t::kNChar, 0, true, u"\u0416 "},
    {"NText", Utf16(u"it's"), t::kNText, 0, false, u"it's"},
    {"SysName", Utf16(u"dbo"), t::kSysName, 0, true, u"dbo"},
    {"TextInAnsi", {'a', 0x80, 'b'}, t::kText, 0, true, u"a\u20acb"},
    {"TextFallsBackToUtf16", Utf16(u"\u0416x"), t::kText, 0, true, u"\u0416x"},

    // sql_variant by base type.
    {"VariantInt", Cat({{56, 1}, Le<std::int32_t>(-42)}), t::kSqlVariant, 0, false, u"-42"},
    {"VariantBitIsAlwaysWords", {104, 1, 1}, t::kSqlVariant, 0, false, u"True"},
    {"VariantDecimalScaleFromHeader", Cat({{106, 1, 5, 2}, Decimal(false, Le<std::uint32_t>(12345))}), t::kSqlVariant, 0,
     false, u"123.45"},
    {"VariantMoney", Cat({{60, 1}, Le<std::int64_t>(10000)}), t::kSqlVariant, 0, false, u"1.0000"},
    {"VariantGuid", Cat({{36, 1}, kGuidBytes}), t::kSqlVariant, 0, false, u"03020100-0504-0706-0809-0A0B0C0D0E0F"},
    {"VariantDateTime", Cat({{61, 1}, Le<std::int32_t>(300), Le(kJan31_2005From1900)}), t::kSqlVariant, 0, false,
     u"01/31/2005  00:00:01"},
    {"VariantVarBinary", {165, 1, 2, 0, 0xAA, 0xBB}, t::kSqlVariant, 0, false, u"<Binary data>"},
    {"VariantBinary", {173, 1, 2, 0, 0xAA, 0xBB}, t::kSqlVariant, 0, false, u"AABB"},
    {"VariantVarChar", {167, 1, 3, 0, 8, 0xD0, 0, 0, 'O', '\'', 'k'}, t::kSqlVariant, 0, false, u"O'k"},
    {"VariantNVarChar", Cat({{231, 1, 4, 0, 8, 0xD0, 0, 0}, Utf16(u"\u4e2d!")}), t::kSqlVariant, 0, false, u"\u4e2d!"},
    {"VariantDateIsEmpty", Cat({{40, 1}, Le(kJan31_2005, 3)}), t::kSqlVariant, 0, false, u""},
};

INSTANTIATE_TEST_SUITE_P(Values, ConvertToText, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace pendrel

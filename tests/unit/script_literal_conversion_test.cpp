#include <gtest/gtest.h>

#include <string>

#include "convert/data_conversion.h"
#include "convert/utf.h"

namespace pendrel {
namespace {

struct LiteralCase {
    const char* name;
    std::u16string text;
    std::uint32_t type;
    std::u16string expected;
};

void PrintTo(const LiteralCase& c, std::ostream* os) { *os << c.name; }

class ScriptLiteral : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(ScriptLiteral, Renders) {
    const LiteralCase& c = GetParam();
    EXPECT_EQ(ToUtf8(RenderScriptLiteral(c.text, c.type)), ToUtf8(c.expected));
}

const LiteralCase kLiteralCases[] = {
    {"VarCharApostropheDoubled", u"O'Brien", typeids::kVarChar, u"'O''Brien'"},
    {"EmptyNVarCharIsEmpty", u"", typeids::kNVarChar, u"N''"},
    {"EmptyVarCharIsEmpty", u"", typeids::kVarChar, u"''"},
    {"IntUnquoted", u"7", typeids::kInt, u"7"},
    {"NullTextIsAString", u"NULL", typeids::kVarChar, u"'NULL'"},
    {"VarCharNotAsciiIsUnicode", u"\u00e9", typeids::kVarChar, u"N'\u00e9'"},
    {"TextNotAsciiIsUnicode", u"\u4e2d", typeids::kText, u"N'\u4e2d'"},
    {"NullMarkerIsAString", u"<NULL>", typeids::kChar, u"'<NULL>'"},
    {"Binary", u"00FF", typeids::kBinary, u"0x00FF"},
    {"VarBinary", u"AB", typeids::kVarBinary, u"0xAB"},
    {"NVarChar", u"\u4e2d'", typeids::kNVarChar, u"N'\u4e2d'''"},
    {"NText", u"x", typeids::kNText, u"N'x'"},
    {"NChar", u"y", typeids::kNChar, u"N'y'"},
    {"Text", u"t", typeids::kText, u"'t'"},
    {"Guid", u"03020100-0504-0706-0809-0A0B0C0D0E0F", typeids::kUniqueIdentifier,
     u"'03020100-0504-0706-0809-0A0B0C0D0E0F'"},
    {"DateTime", u"2005-01-31T13:45:10.000", typeids::kDateTime, u"'2005-01-31T13:45:10.000'"},
    {"DateTimeOffset", u"2005-01-31T08:15:00+05:30", typeids::kDateTimeOffset, u"'2005-01-31T08:15:00+05:30'"},
    {"SqlVariant", u"v", typeids::kSqlVariant, u"'v'"},
    {"Xml", u"<a b='1'/>", typeids::kXml, u"N'<a b=''1''/>'"},
    {"MoneyUnquoted", u"-0.0001", typeids::kMoney, u"-0.0001"},
    {"FloatUnquoted", u"1e+20", typeids::kFloat, u"1e+20"},
    {"BitUnquoted", u"1", typeids::kBit, u"1"},
    {"GeometryKeepsItsPrefix", u"0xE610", typeids::kGeometry, u"0xE610"},
    {"SysNameIsUnicode", u"dbo", typeids::kSysName, u"N'dbo'"},
    // Lines a script runner would take for itself are cut out of the literal.
    {"GoLineCut", u"a\r\nGO\r\nb", typeids::kVarChar, u"'a\r\n' + 'GO\r\nb'"},
    {"IndentedGoWithCountCut", u"a\n  go 3", typeids::kNVarChar, u"N'a\n  ' + N'go 3'"},
    {"GoAtTheEndCut", u"a\r\ngo", typeids::kText, u"'a\r\n' + 'go'"},
    {"GoingIsAWord", u"a\r\nGoing\r\nGOTO x", typeids::kVarChar, u"'a\r\nGoing\r\nGOTO x'"},
    {"GoNotAtLineStart", u"let's GO", typeids::kVarChar, u"'let''s GO'"},
    {"RunnerCommandsCut", u"x\n:r f\n!!ls\nexit(1)\nQuit", typeids::kNText,
     u"N'x\n' + N':r f\n' + N'!!ls\n' + N'exit(1)\n' + N'Quit'"},
    {"RunnerVariableCut", u"$(v) and $ (w)", typeids::kVarChar, u"'$' + '(v) and $ (w)'"},
    {"BackslashBeforeLineBreakKept", u"C:\\d\\\r\nx", typeids::kVarChar, u"'C:\\d\\' + '\r\nx'"},
    {"QuoteDoublingKeptAcrossCuts", u"'\nGO'", typeids::kVarChar, u"'''\n' + 'GO'''"},
};

TEST(ScriptLiteralLong, CutTextLongerThanAPlainConcatenationStartsAsAMaxType) {
    const std::u16string longLine(5000, u'x');
    EXPECT_EQ(RenderScriptLiteral(longLine + u"\nGO", typeids::kText),
              u"CONVERT(varchar(max), '" + longLine + u"\n') + 'GO'");
    EXPECT_EQ(RenderScriptLiteral(longLine + u"\nGO", typeids::kNText),
              u"CONVERT(nvarchar(max), N'" + longLine + u"\n') + N'GO'");
    // Uncut text keeps its single literal at any length.
    EXPECT_EQ(RenderScriptLiteral(longLine, typeids::kText), u"'" + longLine + u"'");
}

INSTANTIATE_TEST_SUITE_P(Literals, ScriptLiteral, ::testing::ValuesIn(kLiteralCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace pendrel

// char and varchar in the process-wide code page, and values held in temporary files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/data_conversion.h"
#include "convert/utf.h"
#include "tests/unit/scratch_dir.h"

namespace pendrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Leaves the process-wide code page as it found it.
class CodePageScope {
public:
    explicit CodePageScope(std::uint32_t codePage) : saved_(CDataConversion::CharCodePage()) {
        CDataConversion::SetCharCodePage(codePage);
    }
    ~CodePageScope() { CDataConversion::SetCharCodePage(saved_); }
    CodePageScope(const CodePageScope&) = delete;
    CodePageScope& operator=(const CodePageScope&) = delete;

private:
    std::uint32_t saved_;
};

struct CharCase {
    const char* name;
    std::uint32_t codePage;
    Bytes bytes;
    std::u16string expected;
};

void PrintTo(const CharCase& c, std::ostream* os) { *os << c.name; }

class CharCodePageConversion : public ::testing::TestWithParam<CharCase> {};

TEST_P(CharCodePageConversion, DecodesInTheSetCodePage) {
    const CharCase& c = GetParam();
    const CodePageScope scope(c.codePage);
    const ITEM value = ITEM::fromBytes(c.bytes);
    for (const std::uint32_t type : {typeids::kVarChar, typeids::kChar}) {
        EXPECT_EQ(ToUtf8(CDataConversion::ConvertToText(value, type, 0, true)), ToUtf8(c.expected)) << type;
    }
}

const CharCase kCharCases[] = {
    {"AnsiEuro", 0, {'1', 0x80}, u"1\u20ac"},
    {"Cp1252Euro", 1252, {0x80}, u"\u20ac"},
    {"Cp1252StopsAtZeroByte", 1252, {'a', 0, 'b'}, u"a"},
    {"Cp1251Cyrillic", 1251, {0xCF, 0xF0, 0xE8}, u"\u041f\u0440\u0438"},
    {"Cp1250", 1250, {0x8A}, u"\u0160"},
    {"Cp1253", 1253, {0xC1}, u"\u0391"},
    {"Cp1256", 1256, {0xC7}, u"\u0627"},
    {"Cp437", 437, {0x81}, u"\u00fc"},
    {"Cp850", 850, {0x9B}, u"\u00f8"},
    {"Cp874", 874, {0xA1}, u"\u0e01"},
    {"Cp932ShiftJis", 932, {0x93, 0xFA, 0x96, 0x7B, 'A'}, u"\u65e5\u672cA"},
    {"Cp936", 936, {0xD6, 0xD0}, u"\u4e2d"},
    {"Cp949", 949, {0xC7, 0xD1}, u"\ud55c"},
    {"Cp950", 950, {0xA4, 0xA4}, u"\u4e2d"},
    // Bytes the code page cannot decode are read as Windows-1252 (and reported).
    {"Cp932CutLeadByteReadsAs1252", 932, {'A', 0x93}, u"A\u201c"},
    {"Cp932LeadByteBeforeZeroReadsAs1252", 932, {0x93, 0, 0xFA}, u"\u201c"},
    {"UnsupportedCodePageReadsAs1252", 65001, {0xC3, 0xA9}, u"\u00c3\u00a9"},
};

INSTANTIATE_TEST_SUITE_P(CodePages, CharCodePageConversion, ::testing::ValuesIn(kCharCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(CharCodePage, TextTypeUsesIt) {
    const CodePageScope scope(1251);
    const ITEM value = ITEM::fromBytes(Bytes{0xCF});
    EXPECT_EQ(CDataConversion::ConvertToText(value, typeids::kText, 0, true), u"\u041f");
}

// A value's own code page comes before the process-wide one; 0 leaves it.
TEST(CharCodePage, AValuesOwnCodePageComesFirst) {
    const CodePageScope scope(1252);
    const ITEM value = ITEM::fromBytes(Bytes{0xCF});
    for (const std::uint32_t type : {typeids::kVarChar, typeids::kChar, typeids::kText}) {
        EXPECT_EQ(CDataConversion::ConvertToText(value, type, 0, true, 1251), u"\u041f") << type;
        EXPECT_EQ(CDataConversion::ConvertToText(value, type, 0, true, 0), u"\u00cf") << type;
    }
}

// A value whose data is the UTF-16LE path of a temporary file.
ITEM InFile(const std::filesystem::path& path) {
    ITEM value = ITEM::fromText(FromUtf8(path.string()));
    value.inFile = 1;
    return value;
}

struct FileCase {
    const char* name;
    Bytes content;
    std::uint32_t type;
    std::u16string expected;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class TemporaryFileValue : public ::testing::TestWithParam<FileCase> {};

TEST_P(TemporaryFileValue, ReadsTheFile) {
    const FileCase& c = GetParam();
    const test::ScratchDir dir;
    const auto path = dir / "value \u00e9.bin";  // a non-ASCII path survives the UTF-16 round trip
    test::WriteAll(path, c.content);
    EXPECT_EQ(ToUtf8(CDataConversion::ConvertToText(InFile(path), c.type, 0, false)), ToUtf8(c.expected));
}

const FileCase kFileCases[] = {
    {"NVarChar", ITEM::fromText(u"\u4e2d<NULL>").data, typeids::kNVarChar, u"\u4e2d<NULL>"},
    {"NText", ITEM::fromText(u"long text").data, typeids::kNText, u"long text"},
    {"SysName", ITEM::fromText(u"name").data, typeids::kSysName, u"name"},
    {"OddLengthGetsAZeroByte", {'A', 0, 'B'}, typeids::kNVarChar, u"AB"},
    // Large 8-bit text is read in the code page (here the system's, Windows-1252).
    {"TextInTheCodePage", {0x80, 'A', 0xE9}, typeids::kText, u"\u20acA\u00e9"},
    {"VarCharInTheCodePage", {0x80, 'A'}, typeids::kVarChar, u"\u20acA"},
};

INSTANTIATE_TEST_SUITE_P(Files, TemporaryFileValue, ::testing::ValuesIn(kFileCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(TemporaryFileValue, MissingFileIsShownAsNotRead) {
    const test::ScratchDir dir;
    const ITEM value = InFile(dir / "absent.bin");
    for (const std::uint32_t type : {typeids::kNVarChar, typeids::kNText, typeids::kText, typeids::kVarChar}) {
        EXPECT_EQ(CDataConversion::ConvertToText(value, type, 0, true), u"<invalid large value>") << type;
    }
}

}  // namespace
}  // namespace pendrel

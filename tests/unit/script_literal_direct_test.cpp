// A save makes the literals of the common types straight in its statement text;
// what it writes must be what the decoded value's text gives, for every byte
// pattern: valid and invalid lengths, out-of-range dates, texts with apostrophes,
// zero characters, line breaks, runner commands and non-ASCII characters.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "convert/data_conversion.h"
#include "convert/utf.h"
#include "tests/unit/scratch_dir.h"

namespace pendrel {
namespace {

namespace t = typeids;

// The literal as the decoded value's own text writes it (no sql_variant here, so no cast).
std::u16string LiteralOfDecodedText(const ITEM& value, const ValueType& type) {
    const ValueText decoded = DecodeValue(value, type, ValueStyle::Exact);
    if (!decoded.decoded && decoded.form != LiteralForm::Expression) return u"NULL";
    switch (decoded.form) {
        case LiteralForm::Hex: return u"0x" + decoded.text;
        case LiteralForm::Quoted: return QuotedLiteral(decoded.text, decoded.unicode);
        case LiteralForm::Plain:
        case LiteralForm::Expression: break;
    }
    return decoded.text;
}

struct TypeCase {
    ValueType type;
    std::vector<std::size_t> lengths;  // the lengths tried, valid ones and some that are not
};

// Bytes weighted toward the characters a literal treats specially.
std::vector<std::uint8_t> RandomBytes(std::mt19937& random, std::size_t length) {
    static constexpr std::uint8_t kSpecial[] = {'\'', '\r', '\n', '$', '(', 'G', 'O', ':', '!', '\\', ' ', 0, 0x80, 0xE9, 0xFF};
    std::vector<std::uint8_t> bytes(length);
    for (std::uint8_t& b : bytes) {
        const unsigned pick = random() % 4;
        b = pick == 0 ? kSpecial[random() % std::size(kSpecial)] : static_cast<std::uint8_t>(pick == 1 ? random() : 'a' + random() % 26);
    }
    return bytes;
}

TEST(ScriptLiteralDirect, WritesWhatTheDecodedTextGives) {
    const TypeCase cases[] = {
        {{t::kTinyInt}, {1, 2}},
        {{t::kSmallInt}, {2, 3}},
        {{t::kInt}, {4, 3}},
        {{t::kBigInt}, {8, 7}},
        {{t::kBit}, {1}},
        {{t::kMoney}, {8, 4, 2}},
        {{t::kSmallMoney}, {4, 8}},
        {{t::kDecimal, 0}, {5, 9, 13, 17, 6}},
        {{t::kNumeric, 4}, {5, 9, 13, 17}},
        {{t::kDecimal, 38}, {9, 17}},
        {{t::kReal}, {4, 8}},
        {{t::kFloat}, {8, 4}},
        {{t::kDate}, {3, 4}},
        {{t::kTime, 0}, {3, 6}},
        {{t::kTime, 7}, {5, 4}},
        {{t::kDateTime2, 3}, {7, 4, 9}},
        {{t::kDateTimeOffset, 7}, {10}},
        {{t::kSmallDateTime}, {4, 3}},
        {{t::kDateTime}, {8, 5}},
        {{t::kUniqueIdentifier}, {16, 15}},
        {{t::kBinary}, {1, 9}},
        {{t::kVarBinary}, {3, 40}},
        {{t::kImage}, {12}},
        {{t::kTimestamp}, {8}},
        {{t::kNVarChar}, {2, 9, 40}},
        {{t::kNChar}, {10}},
        {{t::kNText}, {16}},
        {{t::kSysName}, {12}},
        {{t::kVarChar}, {1, 7, 40}},
        {{t::kChar, 0, 1252}, {10}},
        {{t::kVarChar, 0, 1251}, {12}},
        {{t::kVarChar, 0, 932}, {12}},
        {{t::kText}, {8}},
    };
    std::mt19937 random(20261214);
    for (const TypeCase& c : cases) {
        for (const std::size_t length : c.lengths) {
            for (int round = 0; round < 300; ++round) {
                std::vector<std::uint8_t> bytes = RandomBytes(random, length);
                // Dates and times mostly in range, so that both outcomes are tried.
                if (round % 2 == 0 && length >= 3 && c.type.typeId != t::kNVarChar && c.type.typeId != t::kVarChar) {
                    bytes[length - 1] &= 0x1F;
                }
                const ITEM value = ITEM::fromBytes(bytes);
                const ScriptValue script = ScriptLiteral(value, c.type);
                ASSERT_EQ(ToUtf8(script.literal), ToUtf8(LiteralOfDecodedText(value, c.type)))
                    << "type " << c.type.typeId << " length " << length << " round " << round;
            }
        }
    }
}

// Plain texts are tested and copied many characters at a time: characters that need
// care (a runner variable "$(", a GO line, a zero that ends the text), at any place of
// a text of any length, must still be seen.
TEST(ScriptLiteralDirect, WhatNeedsCareIsSeenAnywhereInAPlainText) {
    const std::u16string inserts[] = {std::u16string(1, u'\0'), u"'", u"\r", u"\n", u"$(x)", u"\r\nGO\r\n", u"(", u"\x7F",
                                      u"\x80", u"\xE9", u"\xFF", u"\x100", u"\x2028", u"\xFFFF"};
    for (std::size_t length = 0; length <= 70; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {  // at == length: nothing inserted
            for (const std::u16string& insert : inserts) {
                std::u16string text;
                for (std::size_t i = 0; i < length; ++i) text += i == at ? insert : std::u16string(1, char16_t('a' + i % 26));
                std::vector<std::uint8_t> ansi, utf16;
                for (const char16_t c : text) {
                    ansi.push_back(static_cast<std::uint8_t>(c));
                    utf16.push_back(static_cast<std::uint8_t>(c));
                    utf16.push_back(static_cast<std::uint8_t>(c >> 8));
                }
                const std::pair<ValueType, std::vector<std::uint8_t>> values[] = {{{t::kVarChar}, ansi}, {{t::kNVarChar}, utf16}};
                for (const auto& [type, bytes] : values) {
                    const ITEM value = ITEM::fromBytes(bytes);
                    ASSERT_EQ(ToUtf8(ScriptLiteral(value, type).literal), ToUtf8(LiteralOfDecodedText(value, type)))
                        << "type " << type.typeId << " length " << length << " at " << at << " insert " << ToUtf8(insert);
                }
                if (at == length) break;
            }
        }
    }
}

// Large texts come from scratch files, read into storage kept from value to value:
// a short value after a long one, an odd UTF-16 length (its cut last character is
// kept), texts that need cutting and files that are gone.
TEST(ScriptLiteralDirect, LargeTextsFromScratchFilesAsTheirDecodedText) {
    const test::ScratchDir dir;
    std::mt19937 random(7);
    const std::size_t lengths[] = {0, 1, 2, 9, 5000, (5u << 20) + 1, 10, 7};
    const ValueType types[] = {{t::kText}, {t::kVarChar, 0, 1252}, {t::kNText}, {t::kNVarChar}, {t::kText, 0, 1251}};
    int file = 0;
    for (const std::size_t length : lengths) {
        for (const ValueType& type : types) {
            const bool large = length > 100'000;
            if (large && type.typeId != t::kText && type.typeId != t::kNText) continue;
            for (int round = 0; round < (large ? 1 : 40); ++round) {
                const auto path = dir / ("value" + std::to_string(file++) + ".bin");
                test::WriteAll(path, RandomBytes(random, length));
                ITEM value = ITEM::fromText(FromUtf8(path.string()));
                value.inFile = 1;
                const ScriptValue script = ScriptLiteral(value, type);
                ASSERT_EQ(script.literal, LiteralOfDecodedText(value, type))
                    << "type " << type.typeId << " length " << length << " round " << round;
                EXPECT_TRUE(script.problem.empty() || type.codePage == 1251) << ToUtf8(script.problem);
                std::filesystem::remove(path);
            }
        }
    }
    ITEM gone = ITEM::fromText(FromUtf8((dir / "gone.bin").string()));
    gone.inFile = 1;
    for (const ValueType& type : types) {
        const ScriptValue lost = ScriptLiteral(gone, type);
        EXPECT_EQ(lost.literal, u"NULL");
        EXPECT_FALSE(lost.problem.empty());
    }
}

// The literal goes after what the statement already holds, which stays as it was,
// also when the value is not written directly (a cut text, bytes of no value).
TEST(ScriptLiteralDirect, AppendsAfterTheStatementText) {
    const struct {
        std::vector<std::uint8_t> bytes;
        ValueType type;
        std::u16string literal;
    } cases[] = {
        {{7, 0, 0, 0}, {t::kInt}, u"7"},
        {{7, 0, 0}, {t::kInt}, u"NULL"},
        {{'a', '\n', 'G', 'O'}, {t::kVarChar}, u"'a\n' + 'GO'"},
        {{'a', '\'', 'b'}, {t::kVarChar}, u"'a''b'"},
        {{0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}, {t::kDateTime}, u"NULL"},
    };
    for (const auto& c : cases) {
        std::u16string statement = u"INSERT x VALUES (1, ";
        const std::u16string problem = AppendScriptLiteral(statement, ITEM::fromBytes(c.bytes), c.type);
        EXPECT_EQ(ToUtf8(statement), ToUtf8(u"INSERT x VALUES (1, " + c.literal));
        EXPECT_EQ(problem.empty(), c.literal != u"NULL");
    }
}

}  // namespace
}  // namespace pendrel

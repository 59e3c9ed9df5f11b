// Collation ids as the catalog stores them.
//
// SQL collations keep their sort order in the top byte. Windows collations keep
// the family in the low byte, the supplementary-character flag (_SC) in bit 8, the
// comparison style in bits 11 to 16 and the version in bits 17 and 18:
//   style 0: all sensitive; 1: _BIN2; 32: _BIN; otherwise a sum of 2 (case
//   insensitive), 4 (accent insensitive), 8 (kana insensitive), 16 (width insensitive);
//   version 0: the original families 1 to 47; 1: the _90 families 48 to 64;
//   2: the _100 collations of any family.
#include "convert/collation.h"

#include <array>
#include <string_view>

namespace pendrel {
namespace {

constexpr std::uint32_t kSupplementaryBit = 0x100;
constexpr std::uint32_t kFamilyMask = 0xFF;
constexpr std::uint32_t kStyleShift = 11;
constexpr std::uint32_t kStyleMask = 0x3F;
constexpr std::uint32_t kVersionShift = 17;
constexpr std::uint32_t kVersionMask = 0x3;
// Bits 9 and 10 belong to later collation kinds this table does not name.
constexpr std::uint32_t kUnknownBits = 0x600;

constexpr std::uint32_t kStyleBin2 = 1;
constexpr std::uint32_t kStyleBin = 32;
constexpr std::uint32_t kCaseInsensitive = 2;
constexpr std::uint32_t kAccentInsensitive = 4;
constexpr std::uint32_t kKanaInsensitive = 8;
constexpr std::uint32_t kWidthInsensitive = 16;

constexpr std::uint32_t kFirstVersion1Family = 48;
constexpr std::uint32_t kLastVersion1Family = 64;

// SQL collations: the top byte of the id is the sort order.
std::uint32_t SortOrderCodePage(std::uint32_t sortOrder) {
    auto in = [sortOrder](std::uint32_t low, std::uint32_t high) { return sortOrder >= low && sortOrder <= high; };
    if (in(30, 34)) return 437;
    if (in(40, 44) || sortOrder == 49 || in(55, 61)) return 850;
    if (in(51, 54) || in(183, 186) || in(210, 217)) return 1252;
    if (in(81, 96)) return 1250;
    if (in(105, 108)) return 1251;
    if (sortOrder == 113 || sortOrder == 114 || sortOrder == 120 || sortOrder == 122 || sortOrder == 124) return 1253;
    if (in(129, 130)) return 1254;
    if (in(137, 138)) return 1255;
    if (in(145, 146)) return 1256;
    if (in(153, 160)) return 1257;
    return 0;
}

// The SQL collation of each sort order that COLLATE can name.
std::string_view SortOrderName(std::uint32_t sortOrder) {
    switch (sortOrder) {
        case 30: return "SQL_Latin1_General_CP437_BIN";
        case 31: return "SQL_Latin1_General_CP437_CS_AS";
        case 32: return "SQL_Latin1_General_CP437_CI_AS";
        case 33: return "SQL_Latin1_General_Pref_CP437_CI_AS";
        case 34: return "SQL_Latin1_General_CP437_CI_AI";
        case 40: return "SQL_Latin1_General_CP850_BIN";
        case 41: return "SQL_Latin1_General_CP850_CS_AS";
        case 42: return "SQL_Latin1_General_CP850_CI_AS";
        case 43: return "SQL_Latin1_General_Pref_CP850_CI_AS";
        case 44: return "SQL_Latin1_General_CP850_CI_AI";
        case 49: return "SQL_1xCompat_CP850_CI_AS";
        case 51: return "SQL_Latin1_General_CP1_CS_AS";
        case 52: return "SQL_Latin1_General_CP1_CI_AS";
        case 53: return "SQL_Latin1_General_Pref_CP1_CI_AS";
        case 54: return "SQL_Latin1_General_CP1_CI_AI";
        case 55: return "SQL_AltDiction_CP850_CS_AS";
        case 56: return "SQL_AltDiction_Pref_CP850_CI_AS";
        case 57: return "SQL_AltDiction_CP850_CI_AI";
        case 58: return "SQL_Scandinavian_Pref_CP850_CI_AS";
        case 59: return "SQL_Scandinavian_CP850_CS_AS";
        case 60: return "SQL_Scandinavian_CP850_CI_AS";
        case 61: return "SQL_AltDiction_CP850_CI_AS";
        case 81: return "SQL_Latin1_General_CP1250_CS_AS";
        case 82: return "SQL_Latin1_General_CP1250_CI_AS";
        case 83: return "SQL_Czech_CP1250_CS_AS";
        case 84: return "SQL_Czech_CP1250_CI_AS";
        case 85: return "SQL_Hungarian_CP1250_CS_AS";
        case 86: return "SQL_Hungarian_CP1250_CI_AS";
        case 87: return "SQL_Polish_CP1250_CS_AS";
        case 88: return "SQL_Polish_CP1250_CI_AS";
        case 89: return "SQL_Romanian_CP1250_CS_AS";
        case 90: return "SQL_Romanian_CP1250_CI_AS";
        case 91: return "SQL_Croatian_CP1250_CS_AS";
        case 92: return "SQL_Croatian_CP1250_CI_AS";
        case 93: return "SQL_Slovak_CP1250_CS_AS";
        case 94: return "SQL_Slovak_CP1250_CI_AS";
        case 95: return "SQL_Slovenian_CP1250_CS_AS";
        case 96: return "SQL_Slovenian_CP1250_CI_AS";
        case 105: return "SQL_Latin1_General_CP1251_CS_AS";
        case 106: return "SQL_Latin1_General_CP1251_CI_AS";
        case 107: return "SQL_Ukrainian_Cp1251_CS_AS";
        case 108: return "SQL_Ukrainian_Cp1251_CI_AS";
        case 113: return "SQL_Latin1_General_CP1253_CS_AS";
        case 114: return "SQL_Latin1_General_CP1253_CI_AS";
        case 120: return "SQL_MixDiction_CP1253_CS_AS";
        case 121: return "SQL_AltDiction_CP1253_CS_AS";
        case 122: return "SQL_AltDiction2_CP1253_CS_AS";
        case 124: return "SQL_Latin1_General_CP1253_CI_AI";
        case 129: return "SQL_Latin1_General_CP1254_CS_AS";
        case 130: return "SQL_Latin1_General_CP1254_CI_AS";
        case 137: return "SQL_Latin1_General_CP1255_CS_AS";
        case 138: return "SQL_Latin1_General_CP1255_CI_AS";
        case 145: return "SQL_Latin1_General_CP1256_CS_AS";
        case 146: return "SQL_Latin1_General_CP1256_CI_AS";
        case 153: return "SQL_Latin1_General_CP1257_CS_AS";
        case 154: return "SQL_Latin1_General_CP1257_CI_AS";
        case 155: return "SQL_Estonian_CP1257_CS_AS";
        case 156: return "SQL_Estonian_CP1257_CI_AS";
        case 157: return "SQL_Latvian_CP1257_CS_AS";
        case 158: return "SQL_Latvian_CP1257_CI_AS";
        case 159: return "SQL_Lithuanian_CP1257_CS_AS";
        case 160: return "SQL_Lithuanian_CP1257_CI_AS";
        case 183: return "SQL_Danish_Pref_CP1_CI_AS";
        case 184: return "SQL_SwedishPhone_Pref_CP1_CI_AS";
        case 185: return "SQL_SwedishStd_Pref_CP1_CI_AS";
        case 186: return "SQL_Icelandic_Pref_CP1_CI_AS";
        case 210: return "SQL_EBCDIC037_CP1_CS_AS";
        case 211: return "SQL_EBCDIC273_CP1_CS_AS";
        case 212: return "SQL_EBCDIC277_CP1_CS_AS";
        case 213: return "SQL_EBCDIC278_CP1_CS_AS";
        case 214: return "SQL_EBCDIC280_CP1_CS_AS";
        case 215: return "SQL_EBCDIC284_CP1_CS_AS";
        case 216: return "SQL_EBCDIC285_CP1_CS_AS";
        case 217: return "SQL_EBCDIC297_CP1_CS_AS";
        default: return {};  // the binary sort orders of other code pages have no SQL_ name
    }
}

// Windows collations: the family's ANSI code page.
std::uint32_t FamilyCodePage(std::uint32_t family) {
    switch (family) {
        case 1: return 1256;
        case 3: case 47: case 51: case 52: case 62: return 950;
        case 4: case 13: case 19: case 20: case 22: case 23: case 24: case 28: case 42: return 1250;
        case 5: case 8: case 9: case 10: case 11: case 14: case 40: case 41: case 45: return 1252;
        case 7: return 1253;
        case 12: return 1255;
        case 16: case 43: case 48: return 932;
        case 17: case 64: return 949;
        case 21: case 27: case 55: case 57: case 58: case 61: return 1251;
        case 25: return 874;
        case 26: case 54: case 56: return 1254;
        case 29: case 30: case 31: return 1257;
        case 32: return 1258;
        case 36: case 46: case 49: case 50: return 936;
        default: return 0;  // includes 53, 59 and 60, which have no ANSI code page
    }
}

// The designator of each family, without its _90 or _100 part. A family of the
// _90 range keeps its index in the _100 version (Korean_90 and Korean_100 are both
// family 64); the _100 version also brought new families, some at free low indices.
std::string_view FamilyName(std::uint32_t family) {
    static constexpr std::array<std::string_view, 101> kNames = {
        "",                                  // 0
        "Arabic", "Dari", "Chinese_Taiwan_Stroke", "Czech", "Danish_Norwegian",
        "Yakut", "Greek", "Latin1_General", "Traditional_Spanish", "Finnish_Swedish",   // 6..10
        "French", "Hebrew", "Hungarian", "Icelandic", "Corsican",                       // 11..15
        "Japanese", "Korean_Wansung", "Maori", "Polish", "Romanian",                    // 16..20
        "Cyrillic_General", "Croatian", "Slovak", "Albanian", "Thai",                  // 21..25
        "Turkish", "Ukrainian", "Slovenian", "Estonian", "Latvian",                    // 26..30
        "", "Vietnamese", "", "", "",                                                   // 31..35
        "Chinese_PRC", "", "Breton", "", "Modern_Spanish",                              // 36..40
        "German_PhoneBook", "Hungarian_Technical", "Japanese_Unicode", "", "Georgian_Modern_Sort",  // 41..45
        "Chinese_PRC_Stroke", "Chinese_Taiwan_Bopomofo", "Japanese", "Chinese_PRC", "Chinese_PRC_Stroke",  // 46..50
        "Chinese_Taiwan_Bopomofo", "Chinese_Taiwan_Stroke", "Indic_General", "", "Kazakh",  // 51..55
        "Uzbek_Latin", "Tatar", "Macedonian_FYROM", "Syriac", "Divehi",                 // 56..60
        "", "Chinese_Hong_Kong_Stroke", "Mohawk", "Korean",                             // 61..64
        "Chinese_Traditional_Stroke_Count", "Chinese_Traditional_Bopomofo",             // 65, 66
        "Chinese_Simplified_Pinyin", "Chinese_Simplified_Stroke_Order",                 // 67, 68
        "Chinese_Traditional_Pinyin", "Chinese_Traditional_Stroke_Order",               // 69, 70
        "Danish_Greenlandic", "Japanese_XJIS", "Japanese_Bushu_Kakusu", "Norwegian", "Romansh",  // 71..75
        "Serbian_Latin", "Serbian_Cyrillic", "Bosnian_Latin", "Bosnian_Cyrillic", "Urdu",  // 76..80
        "", "Mapudungan", "Upper_Sorbian", "Bashkir", "Maltese",                        // 81..85
        "Sami_Norway", "", "Turkmen", "Bengali", "Assamese",                            // 86..90
        "Pashto", "Tibetan", "Welsh", "Khmer", "Lao",                                   // 91..95
        "Frisian", "Tamazight", "Nepali", "Azeri_Latin", "Azeri_Cyrillic",              // 96..100
    };
    return family < kNames.size() ? kNames[family] : std::string_view();
}

bool IsKnownStyle(std::uint32_t style) { return style == kStyleBin2 || (style <= kStyleBin && style % 2 == 0); }

// The version a family can carry: the original families only version 0 or 2, the
// _90 families only 1 or 2.
bool IsKnownVersion(std::uint32_t family, std::uint32_t version) {
    const bool ninetyFamily = family >= kFirstVersion1Family && family <= kLastVersion1Family;
    if (version == 0) return !ninetyFamily;
    if (version == 1) return ninetyFamily;
    return version == 2;
}

std::string StyleSuffix(std::uint32_t style) {
    if (style == kStyleBin2) return "_BIN2";
    if (style == kStyleBin) return "_BIN";
    std::string suffix = (style & kCaseInsensitive) != 0 ? "_CI" : "_CS";
    suffix += (style & kAccentInsensitive) != 0 ? "_AI" : "_AS";
    if ((style & kKanaInsensitive) == 0) suffix += "_KS";
    if ((style & kWidthInsensitive) == 0) suffix += "_WS";
    return suffix;
}

struct WindowsCollation {
    std::uint32_t family = 0;
    std::uint32_t style = 0;
    std::uint32_t version = 0;
    bool supplementary = false;
};

std::optional<WindowsCollation> DecodeWindows(std::uint32_t collationId) {
    WindowsCollation c;
    c.family = collationId & kFamilyMask;
    c.supplementary = (collationId & kSupplementaryBit) != 0;
    c.style = (collationId >> kStyleShift) & kStyleMask;
    c.version = (collationId >> kVersionShift) & kVersionMask;
    // Bits above the version, and the flags of later collation kinds, belong to no
    // collation this table knows; version 0 has no _SC collations.
    if ((collationId >> (kVersionShift + 2)) != 0 || (collationId & kUnknownBits) != 0) return std::nullopt;
    if (c.supplementary && c.version == 0) return std::nullopt;
    if (!IsKnownStyle(c.style) || !IsKnownVersion(c.family, c.version)) return std::nullopt;
    return c;
}

}  // namespace

std::uint32_t CodePageFromCollation(std::uint32_t collationId) {
    const std::uint32_t sortOrder = collationId >> 24;
    if (sortOrder != 0) return SortOrderCodePage(sortOrder);
    const std::optional<WindowsCollation> c = DecodeWindows(collationId);
    return c ? FamilyCodePage(c->family) : 0;
}

std::optional<std::string> CollationName(std::uint32_t collationId) {
    const std::uint32_t sortOrder = collationId >> 24;
    if (sortOrder != 0) {
        const std::string_view name = SortOrderName(sortOrder);
        if (name.empty()) return std::nullopt;
        return std::string(name);
    }
    const std::optional<WindowsCollation> c = DecodeWindows(collationId);
    if (!c) return std::nullopt;
    const std::string_view family = FamilyName(c->family);
    if (family.empty()) return std::nullopt;
    std::string name(family);
    if (c->version == 1) name += "_90";
    if (c->version == 2) name += "_100";
    name += StyleSuffix(c->style);
    if (c->supplementary) name += "_SC";
    return name;
}

}  // namespace pendrel

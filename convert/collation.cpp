#include "convert/collation.h"

namespace pendrel {
namespace {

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

// Windows collations: the low 11 bits are the family.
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

// The comparison-style variant (bits 11 and up) is one of 18 numbers: 0, 1 and the
// even numbers 2 to 32; families from 48 on use the same numbers plus 64.
bool IsKnownVariant(std::uint32_t family, std::uint32_t variant) {
    const std::uint32_t base = family >= 48 ? 64 : 0;
    if (variant < base) return false;
    const std::uint32_t style = variant - base;
    return style == 1 || (style <= 32 && style % 2 == 0);
}

}  // namespace

std::uint32_t CodePageFromCollation(std::uint32_t collationId) {
    const std::uint32_t sortOrder = collationId >> 24;
    if (sortOrder != 0) return SortOrderCodePage(sortOrder);
    const std::uint32_t family = collationId & 0x7FF;
    const std::uint32_t variant = collationId >> 11;
    return IsKnownVariant(family, variant) ? FamilyCodePage(family) : 0;
}

}  // namespace pendrel

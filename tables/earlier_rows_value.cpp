#include "tables/earlier_rows_value.h"

#include <algorithm>

namespace pendrel {
namespace {

namespace type {
constexpr std::uint32_t kUniqueIdentifier = 36, kDate = 40, kTime = 41, kDateTime2 = 42, kDateTimeOffset = 43,
                        kTinyInt = 48, kSmallInt = 52, kInt = 56, kSmallDateTime = 58, kReal = 59, kMoney = 60,
                        kDateTime = 61, kFloat = 62, kBit = 104, kDecimal = 106, kNumeric = 108, kSmallMoney = 122,
                        kBigInt = 127, kVarBinary = 165, kVarChar = 167, kBinary = 173, kChar = 175, kNVarChar = 231,
                        kNChar = 239;
}  // namespace type

constexpr std::uint8_t kVariantVersion = 1;

// Bytes before the value in a sql_variant of this base type; 0 for a base type a
// sql_variant cannot hold.
std::size_t HeaderLength(std::uint32_t baseType) {
    switch (baseType) {
        case type::kTinyInt: case type::kSmallInt: case type::kInt: case type::kBigInt: case type::kBit:
        case type::kReal: case type::kFloat: case type::kMoney: case type::kSmallMoney:
        case type::kUniqueIdentifier: case type::kDateTime: case type::kSmallDateTime: case type::kDate:
            return 2;
        case type::kTime: case type::kDateTime2: case type::kDateTimeOffset:
            return 3;  // and the scale
        case type::kDecimal: case type::kNumeric: case type::kBinary: case type::kVarBinary:
            return 4;  // and precision and scale, or the maximum length
        case type::kChar: case type::kVarChar: case type::kNChar: case type::kNVarChar:
            return 8;  // and the maximum length and the collation
        default: return 0;
    }
}

// The type a value of the base type is stored as in a column of the other type of its pair.
std::uint32_t Family(std::uint32_t typeId) {
    switch (typeId) {
        case type::kVarChar: return type::kChar;
        case type::kNVarChar: return type::kNChar;
        case type::kVarBinary: return type::kBinary;
        case type::kNumeric: return type::kDecimal;
        default: return typeId;
    }
}

// A fixed-length column of a padded type: the value padded to the column's length.
bool PadTo(std::vector<std::uint8_t>& bytes, std::uint32_t typeId, std::uint32_t length) {
    if (bytes.size() > length) return false;
    while (bytes.size() < length) {
        if (typeId == type::kChar) {
            bytes.push_back(' ');
        } else if (typeId == type::kNChar) {
            if (length - bytes.size() < 2) return false;
            bytes.insert(bytes.end(), {' ', 0});
        } else {
            bytes.push_back(0);
        }
    }
    return true;
}

// A decimal value (sign byte, little-endian magnitude) in the column's stored width:
// high zero bytes are dropped or added.
bool FitDecimal(std::vector<std::uint8_t>& bytes, std::uint32_t length) {
    if (bytes.empty() || length == 0) return false;
    if (bytes.size() > length) {
        if (!std::all_of(bytes.begin() + length, bytes.end(), [](std::uint8_t b) { return b == 0; })) return false;
        bytes.resize(length);
    }
    bytes.resize(length, 0);
    return true;
}

}  // namespace

EarlierRowsValue EarlierRowsValueOf(const std::optional<std::vector<std::uint8_t>>& variant, std::uint32_t typeId,
                                    std::uint32_t length, std::uint8_t scale) {
    if (!variant) return {};
    const EarlierRowsValue unreadable{EarlierRowsValue::Kind::Unreadable, {}};
    const std::vector<std::uint8_t>& v = *variant;
    if (v.size() < 2 || v[1] != kVariantVersion) return unreadable;
    const std::uint32_t baseType = v[0];
    const std::size_t header = HeaderLength(baseType);
    if (header == 0 || v.size() < header || Family(baseType) != Family(typeId)) return unreadable;
    std::vector<std::uint8_t> bytes(v.begin() + static_cast<std::ptrdiff_t>(header), v.end());
    switch (typeId) {
        case type::kChar: case type::kNChar: case type::kBinary:
            if (!PadTo(bytes, typeId, length)) return unreadable;
            break;
        case type::kDecimal: case type::kNumeric:
            if (v[3] != scale || !FitDecimal(bytes, length)) return unreadable;
            break;
        case type::kTime: case type::kDateTime2: case type::kDateTimeOffset:
            if (v[2] != scale) return unreadable;
            break;
        case type::kVarChar: case type::kNVarChar: case type::kVarBinary:
            if (length >= 1 && length <= 8000 && bytes.size() > length) return unreadable;  // (max): any
            break;
        default:
            // A fixed-width type: exactly its width.
            if (length != 0 && bytes.size() != length && !(typeId == type::kBit && bytes.size() == 1)) {
                return unreadable;
            }
            break;
    }
    return {EarlierRowsValue::Kind::Value, std::move(bytes)};
}

}  // namespace pendrel

#include "tables/identity_value.h"

#include "convert/data_conversion_numbers.h"
#include "convert/utf.h"

namespace pendrel {
namespace {

constexpr std::uint32_t kTinyInt = 48, kSmallInt = 52, kInt = 56, kBigInt = 127, kDecimal = 106, kNumeric = 108;

// Sign byte and magnitude of a decimal of this precision.
std::size_t DecimalWidth(std::uint8_t precision) {
    if (precision <= 9) return 5;
    if (precision <= 19) return 9;
    if (precision <= 28) return 13;
    return 17;
}

bool IsDecimalWidth(std::uint32_t length) { return length == 5 || length == 9 || length == 13 || length == 17; }

std::string ValueText(std::span<const std::uint8_t> bytes, std::uint32_t typeId) {
    const std::optional<std::u16string> text = typeId == kDecimal || typeId == kNumeric
                                                   ? conversion::DecimalText(bytes, 0)
                                                   : conversion::IntegerText(bytes);
    return text ? ToUtf8(*text) : std::string();
}

}  // namespace

std::optional<std::size_t> IdentityValueWidth(std::uint32_t typeId, std::uint32_t length, std::uint8_t precision) {
    switch (typeId) {
        case kTinyInt: return 1;
        case kSmallInt: return 2;
        case kInt: return 4;
        case kBigInt: return 8;
        case kDecimal:
        case kNumeric: return IsDecimalWidth(length) ? length : DecimalWidth(precision);
        default: return std::nullopt;
    }
}

IdentityPair DecodeIdentityValue(std::span<const std::uint8_t> value, std::uint32_t typeId, std::uint32_t length,
                                 std::uint8_t precision) {
    const std::optional<std::size_t> width = IdentityValueWidth(typeId, length, precision);
    if (!width || value.size() <= 3 * *width) return {};
    IdentityPair pair{ValueText(value.subspan(2 * *width, *width), typeId), ValueText(value.subspan(*width, *width), typeId)};
    // An increment of 0 is no identity the server would have made.
    if (pair.increment == "0" || pair.increment == "-0") return {};
    return pair;
}

}  // namespace pendrel

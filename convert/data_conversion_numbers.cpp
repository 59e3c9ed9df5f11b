#include "convert/data_conversion_numbers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "convert/data_conversion_ascii.h"
#include "engine/le.h"

namespace pendrel::conversion {
namespace {

// Up to eight bytes as a little-endian two's-complement integer, sign-extended
// from the top bit of the last byte.
std::int64_t SignedValue(Bytes value) {
    const std::size_t n = std::min<std::size_t>(value.size(), 8);
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < n; ++i) bits |= std::uint64_t{value[i]} << (8 * i);
    if (n > 0 && n < 8 && (value[n - 1] & 0x80) != 0) bits |= ~std::uint64_t{0} << (8 * n);
    return std::bit_cast<std::int64_t>(bits);
}

std::uint64_t Magnitude(std::int64_t value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return value < 0 ? 0 - bits : bits;
}

// Decimal digits of an unsigned little-endian integer of 32-bit words, without
// leading zeros (none at all for zero).
std::string MagnitudeDigits(std::vector<std::uint32_t> words) {
    constexpr std::uint64_t kChunk = 1'000'000'000;
    std::vector<std::uint32_t> chunks;  // base 10^9, least significant first
    auto nonZero = [&words] {
        for (const auto w : words)
            if (w != 0) return true;
        return false;
    };
    while (nonZero()) {
        std::uint64_t remainder = 0;
        for (auto it = words.rbegin(); it != words.rend(); ++it) {
            const std::uint64_t current = (remainder << 32) | *it;
            *it = static_cast<std::uint32_t>(current / kChunk);
            remainder = current % kChunk;
        }
        chunks.push_back(static_cast<std::uint32_t>(remainder));
    }
    std::string digits;
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it)
        digits += it == chunks.rbegin() ? std::to_string(*it) : PaddedDigits(*it, 9);
    return digits;
}

std::size_t DecimalMagnitudeWidth(std::size_t length) {
    switch (length) {
        case 5: return 4;
        case 9: return 8;
        case 13: return 12;
        case 17: return 16;
        default: return 0;
    }
}

// The shortest text that reads back to the same value: std::to_chars picks the
// shorter of the plain and the exponent form (1e-07, 1.5e+300, 0.1, 123.456), so a
// plain form never holds more digits than the exponent form would; both are valid
// T-SQL numbers.
template <typename T>
bool AppendShortest(std::u16string& out, T value) {
    if (!std::isfinite(value)) return false;
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    AppendAscii(out, std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())));
    return true;
}

// The digits of a decimal's magnitude placed by its scale: "12.34", "0.05", "-7".
template <typename Char>
void AppendPlacedDigits(std::u16string& out, std::basic_string_view<Char> digits, std::size_t scale, bool negative) {
    if (negative) out.push_back(u'-');
    if (digits.size() > scale) {
        out.append(digits.begin(), digits.end() - static_cast<std::ptrdiff_t>(scale));
        if (scale == 0) return;
        out.push_back(u'.');
        out.append(digits.end() - static_cast<std::ptrdiff_t>(scale), digits.end());
        return;
    }
    out += u"0.";
    out.append(scale - digits.size(), u'0');
    out.append(digits.begin(), digits.end());
}

template <typename Append>
std::optional<std::u16string> TextOf(Append append) {
    std::u16string text;
    if (!append(text)) return std::nullopt;
    return text;
}

template <typename T>
T LoadPadded(Bytes value) {
    std::array<std::uint8_t, sizeof(T)> bytes{};
    std::copy_n(value.begin(), std::min(value.size(), bytes.size()), bytes.begin());
    return std::bit_cast<T>(bytes);
}

}  // namespace

bool AppendIntegerText(std::u16string& out, Bytes value) {
    std::int64_t number = 0;
    switch (value.size()) {
        case 1: number = value[0]; break;
        case 2: number = loadLE<std::int16_t>(value.data()); break;
        case 4: number = loadLE<std::int32_t>(value.data()); break;
        case 8: number = loadLE<std::int64_t>(value.data()); break;
        default: return false;
    }
    if (number < 0) out.push_back(u'-');
    AppendDigits(out, Magnitude(number));
    return true;
}

std::u16string BitText(Bytes value, bool displayMode) {
    const bool set = !value.empty() && value[0] != 0;
    if (displayMode) return set ? u"True" : u"False";
    return set ? u"1" : u"0";
}

bool AppendMoneyText(std::u16string& out, Bytes value) {
    if (value.size() != 4 && value.size() != 8) return false;
    const std::int64_t units =
        value.size() == 4 ? std::int64_t{loadLE<std::int32_t>(value.data())} : SignedValue(value);
    const std::uint64_t magnitude = Magnitude(units);
    if (units < 0) out.push_back(u'-');
    AppendDigits(out, magnitude / 10000);
    out.push_back(u'.');
    AppendDigits(out, magnitude % 10000, 4);
    return true;
}

bool AppendDecimalText(std::u16string& out, Bytes value, std::uint8_t scale) {
    const std::size_t width = DecimalMagnitudeWidth(value.size());
    if (width == 0 || scale > 38) return false;
    const bool negative = value[0] == 0;
    std::array<std::uint32_t, 4> words{};
    for (std::size_t i = 0; i < width / 4; ++i) words[i] = loadLE<std::uint32_t>(value.data() + 1 + 4 * i);
    if (words[2] == 0 && words[3] == 0) {
        // Most values fit 64 bits: their digits are made in place.
        char16_t buffer[20];
        const std::u16string_view digits = DigitsOf((std::uint64_t{words[1]} << 32) | words[0], buffer);
        AppendPlacedDigits(out, digits, scale, negative);
        return true;
    }
    std::string digits = MagnitudeDigits(std::vector<std::uint32_t>(words.begin(), words.begin() + width / 4));
    if (digits.size() > 38) return false;  // beyond decimal(38)
    AppendPlacedDigits(out, std::string_view(digits), scale, negative);
    return true;
}

bool AppendFloatText(std::u16string& out, Bytes value) {
    return value.size() == 8 && AppendShortest(out, LoadPadded<double>(value));
}

bool AppendRealText(std::u16string& out, Bytes value) {
    return value.size() == 4 && AppendShortest(out, LoadPadded<float>(value));
}

std::optional<std::u16string> IntegerText(Bytes value) {
    return TextOf([&](std::u16string& out) { return AppendIntegerText(out, value); });
}

std::optional<std::u16string> MoneyText(Bytes value) {
    return TextOf([&](std::u16string& out) { return AppendMoneyText(out, value); });
}

std::optional<std::u16string> DecimalText(Bytes value, std::uint8_t scale) {
    return TextOf([&](std::u16string& out) { return AppendDecimalText(out, value, scale); });
}

std::optional<std::u16string> FloatText(Bytes value) {
    return TextOf([&](std::u16string& out) { return AppendFloatText(out, value); });
}

std::optional<std::u16string> RealText(Bytes value) {
    return TextOf([&](std::u16string& out) { return AppendRealText(out, value); });
}

}  // namespace pendrel::conversion

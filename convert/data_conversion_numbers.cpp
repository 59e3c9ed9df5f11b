#include "convert/data_conversion_numbers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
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

// The exponent form with at least three exponent digits: 1.000000e+020.
std::string ExponentText(double value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific, 6);
    std::string text(buffer.data(), result.ptr);
    const std::size_t e = text.find('e');
    if (e == std::string::npos || e + 2 > text.size()) return text;
    const std::size_t digitsAt = e + 2;  // after the sign
    const std::size_t digitCount = text.size() - digitsAt;
    if (digitCount < 3) text.insert(digitsAt, 3 - digitCount, '0');
    return text;
}

std::string FixedText(double value) {
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 6);
    return {buffer.data(), result.ptr};
}

// significant is 17 for float and 7 for real: the value rounded to that many
// digits decides how many digits stand before the point.
std::u16string FloatingText(double value, int significant) {
    if (!std::isfinite(value)) return u"NULL";
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific, significant - 1);
    const std::string rounded(buffer.data(), result.ptr);
    const std::size_t e = rounded.find('e');
    const int exponent = e == std::string::npos ? 0 : std::atoi(rounded.c_str() + e + 1);
    const int integerDigits = exponent + 1;
    return Widen(integerDigits > significant ? ExponentText(value) : FixedText(value));
}

template <typename T>
T LoadPadded(Bytes value) {
    std::array<std::uint8_t, sizeof(T)> bytes{};
    std::copy_n(value.begin(), std::min(value.size(), bytes.size()), bytes.begin());
    return std::bit_cast<T>(bytes);
}

}  // namespace

std::u16string IntegerText(Bytes value) {
    switch (value.size()) {
        case 1: return Widen(std::to_string(value[0]));
        case 2: return Widen(std::to_string(loadLE<std::int16_t>(value.data())));
        case 4: return Widen(std::to_string(loadLE<std::int32_t>(value.data())));
        case 8: return Widen(std::to_string(loadLE<std::int64_t>(value.data())));
        default: return {};
    }
}

std::u16string BitText(Bytes value, bool displayMode) {
    const bool set = !value.empty() && value[0] != 0;
    if (displayMode) return set ? u"True" : u"False";
    return set ? u"1" : u"0";
}

std::u16string MoneyText(Bytes value) {
    const std::int64_t units = value.size() == 4 ? loadLE<std::int32_t>(value.data()) : SignedValue(value);
    std::string digits = PaddedDigits(Magnitude(units), 5);
    digits.insert(digits.size() - 4, 1, '.');
    if (units < 0) digits.insert(0, 1, '-');
    return Widen(digits);
}

std::u16string DecimalText(Bytes value, std::uint8_t scale) {
    const bool negative = !value.empty() && value[0] == 0;
    const std::size_t width = DecimalMagnitudeWidth(value.size());
    std::vector<std::uint32_t> words(width / 4);
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = loadLE<std::uint32_t>(value.data() + 1 + 4 * i);

    std::string digits = MagnitudeDigits(std::move(words));
    const std::size_t s = scale;
    if (digits.size() > s) {
        if (s > 0) digits.insert(digits.size() - s, 1, '.');
    } else {
        digits = "0." + std::string(s - digits.size(), '0') + digits;
    }
    if (negative) digits.insert(0, 1, '-');
    return Widen(digits);
}

std::u16string FloatText(Bytes value) { return FloatingText(LoadPadded<double>(value), 17); }

std::u16string RealText(Bytes value) { return FloatingText(LoadPadded<float>(value), 7); }

}  // namespace pendrel::conversion

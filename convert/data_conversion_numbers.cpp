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
std::optional<std::u16string> ShortestText(T value) {
    if (!std::isfinite(value)) return std::nullopt;
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return Widen(std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())));
}

template <typename T>
T LoadPadded(Bytes value) {
    std::array<std::uint8_t, sizeof(T)> bytes{};
    std::copy_n(value.begin(), std::min(value.size(), bytes.size()), bytes.begin());
    return std::bit_cast<T>(bytes);
}

}  // namespace

std::optional<std::u16string> IntegerText(Bytes value) {
    switch (value.size()) {
        case 1: return Widen(std::to_string(value[0]));
        case 2: return Widen(std::to_string(loadLE<std::int16_t>(value.data())));
        case 4: return Widen(std::to_string(loadLE<std::int32_t>(value.data())));
        case 8: return Widen(std::to_string(loadLE<std::int64_t>(value.data())));
        default: return std::nullopt;
    }
}

std::u16string BitText(Bytes value, bool displayMode) {
    const bool set = !value.empty() && value[0] != 0;
    if (displayMode) return set ? u"True" : u"False";
    return set ? u"1" : u"0";
}

std::optional<std::u16string> MoneyText(Bytes value) {
    if (value.size() != 4 && value.size() != 8) return std::nullopt;
    const std::int64_t units =
        value.size() == 4 ? std::int64_t{loadLE<std::int32_t>(value.data())} : SignedValue(value);
    std::string digits = PaddedDigits(Magnitude(units), 5);
    digits.insert(digits.size() - 4, 1, '.');
    if (units < 0) digits.insert(0, 1, '-');
    return Widen(digits);
}

std::optional<std::u16string> DecimalText(Bytes value, std::uint8_t scale) {
    const std::size_t width = DecimalMagnitudeWidth(value.size());
    if (width == 0 || scale > 38) return std::nullopt;
    const bool negative = value[0] == 0;
    std::vector<std::uint32_t> words(width / 4);
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = loadLE<std::uint32_t>(value.data() + 1 + 4 * i);

    std::string digits = MagnitudeDigits(std::move(words));
    if (digits.size() > 38) return std::nullopt;  // beyond decimal(38)
    if (digits.empty()) digits = "0";
    const std::size_t s = scale;
    if (digits.size() > s) {
        if (s > 0) digits.insert(digits.size() - s, 1, '.');
    } else {
        digits = "0." + std::string(s - digits.size(), '0') + digits;
    }
    if (negative) digits.insert(0, 1, '-');
    return Widen(digits);
}

std::optional<std::u16string> FloatText(Bytes value) {
    if (value.size() != 8) return std::nullopt;
    return ShortestText(LoadPadded<double>(value));
}

std::optional<std::u16string> RealText(Bytes value) {
    if (value.size() != 4) return std::nullopt;
    return ShortestText(LoadPadded<float>(value));
}

}  // namespace pendrel::conversion

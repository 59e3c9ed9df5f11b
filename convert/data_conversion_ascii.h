#pragma once
// Plain ASCII text built by the converter, widened to UTF-16.

#include <cstdint>
#include <string>
#include <string_view>

namespace pendrel::conversion {

inline std::u16string Widen(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// Decimal digits of value, left-padded with zeros to at least width digits.
inline std::string PaddedDigits(unsigned long long value, std::size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

// "00" to "99": two digits per division.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of value, made at the end of buffer.
inline std::u16string_view DigitsOf(std::uint64_t value, char16_t (&buffer)[20]) {
    char16_t* const end = buffer + 20;
    char16_t* first = end;
    while (value >= 100) {
        const std::size_t pair = 2 * static_cast<std::size_t>(value % 100);
        value /= 100;
        *--first = static_cast<char16_t>(kDigitPairs[pair + 1]);
        *--first = static_cast<char16_t>(kDigitPairs[pair]);
    }
    if (value >= 10) {
        const std::size_t pair = 2 * static_cast<std::size_t>(value);
        *--first = static_cast<char16_t>(kDigitPairs[pair + 1]);
        *--first = static_cast<char16_t>(kDigitPairs[pair]);
    } else {
        *--first = static_cast<char16_t>(u'0' + value);
    }
    return {first, static_cast<std::size_t>(end - first)};
}

// Appends the decimal digits of value, left-padded with zeros to at least width
// digits, straight to out (no temporary text).
inline void AppendDigits(std::u16string& out, std::uint64_t value, std::size_t width = 1) {
    char16_t buffer[20];
    const std::u16string_view digits = DigitsOf(value, buffer);
    if (digits.size() < width) out.append(width - digits.size(), u'0');
    out.append(digits);
}

// Appends ASCII text widened to UTF-16.
inline void AppendAscii(std::u16string& out, std::string_view ascii) { out.append(ascii.begin(), ascii.end()); }

}  // namespace pendrel::conversion

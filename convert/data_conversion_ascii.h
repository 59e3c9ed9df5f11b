#pragma once
// Plain ASCII text built by the converter, widened to UTF-16.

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

}  // namespace pendrel::conversion

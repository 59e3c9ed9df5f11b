#pragma once
// Text of the numeric types: integers, bit, money, decimal and the floating-point types.

#include <cstdint>
#include <span>
#include <string>

namespace pendrel::conversion {

using Bytes = std::span<const std::uint8_t>;

// 1 byte unsigned, 2, 4 or 8 bytes signed; any other length gives an empty text.
std::u16string IntegerText(Bytes value);
// Any non-zero first byte is true: "True"/"False", or "1"/"0" outside display mode.
std::u16string BitText(Bytes value, bool displayMode);
// A two's-complement count of 1/10000 units with exactly four decimals: 4 bytes
// (smallmoney) or 8 (money); other lengths read up to 8 bytes, sign-extended.
std::u16string MoneyText(Bytes value);
// Sign byte (0 = negative) and a 4-, 8-, 12- or 16-byte magnitude, placed by the scale.
std::u16string DecimalText(Bytes value, std::uint8_t scale);
// float (8 bytes) and real (4 bytes): fixed with six decimals, or the exponent form
// with a three-digit exponent when the integer part has too many digits. Infinities
// and NaNs, which SQL Server never stores, give "NULL".
std::u16string FloatText(Bytes value);
std::u16string RealText(Bytes value);

}  // namespace pendrel::conversion

#pragma once
// Text of the numeric types: integers, bit, money, decimal and the floating-point types.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pendrel::conversion {

using Bytes = std::span<const std::uint8_t>;

// Each gives nothing when the bytes cannot be a value of the type.

// 1 byte unsigned, 2, 4 or 8 bytes signed.
std::optional<std::u16string> IntegerText(Bytes value);
// Any non-zero first byte is true: "True"/"False", or "1"/"0" outside display mode.
std::u16string BitText(Bytes value, bool displayMode);
// A two's-complement count of 1/10000 units with exactly four decimals: 4 bytes
// (smallmoney) or 8 (money).
std::optional<std::u16string> MoneyText(Bytes value);
// Sign byte (0 = negative) and a 4-, 8-, 12- or 16-byte magnitude, placed by the scale.
std::optional<std::u16string> DecimalText(Bytes value, std::uint8_t scale);
// float (8 bytes) and real (4 bytes): the shortest text that reads back to the same
// double or single (std::to_chars). Infinities and NaNs, which SQL Server never
// stores, give nothing.
std::optional<std::u16string> FloatText(Bytes value);
std::optional<std::u16string> RealText(Bytes value);

// The same texts appended straight to out, as a save builds its statements. Each
// checks the bytes before it appends: false leaves out as it was.
bool AppendIntegerText(std::u16string& out, Bytes value);
bool AppendMoneyText(std::u16string& out, Bytes value);
bool AppendDecimalText(std::u16string& out, Bytes value, std::uint8_t scale);
bool AppendFloatText(std::u16string& out, Bytes value);
bool AppendRealText(std::u16string& out, Bytes value);

}  // namespace pendrel::conversion

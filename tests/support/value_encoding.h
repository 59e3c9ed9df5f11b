#pragma once
// Stored byte forms of SQL Server column values, as they lie in a record.

#include <cstdint>
#include <span>
#include <string_view>

#include "tests/support/bytes.h"

namespace pendrel::testsupport::encode {

Bytes tinyint(std::uint8_t v);
Bytes smallint(std::int16_t v);
Bytes int32(std::int32_t v);
Bytes bigint(std::int64_t v);
Bytes bit(bool v);
Bytes real(float v);
Bytes float64(double v);
// Units of 1/10000.
Bytes money(std::int64_t tenThousandths);
Bytes smallmoney(std::int32_t tenThousandths);

// Sign byte (1 positive, 0 negative) and the magnitude of the digits without the point,
// in 4, 8, 12 or 16 bytes as the precision asks (1-9, 10-19, 20-28, 29-38).
// "123.45" with scale 2 stores 12345; fewer fraction digits are padded with zeros.
Bytes decimal(std::string_view text, std::uint8_t precision, std::uint8_t scale);
std::uint16_t decimalLength(std::uint8_t precision);

// Day number counted from 0001-01-01 (day 0), proleptic Gregorian calendar.
std::int64_t dayNumber(int year, int month, int day);
// 3 bytes: day number.
Bytes date(int year, int month, int day);
// 8 bytes: 1/300-second ticks since midnight, then days since 1900-01-01.
Bytes datetime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ticks = 0);
// 4 bytes: minutes since midnight, then days since 1900-01-01 (both 16-bit unsigned).
Bytes smalldatetime(int year, int month, int day, int hour = 0, int minute = 0);
// time(scale): units of 10^-scale seconds since midnight in 3, 4 or 5 bytes.
Bytes time(int hour, int minute, int second, std::uint32_t fraction, std::uint8_t scale);
std::uint16_t timeLength(std::uint8_t scale);

// char(width): the bytes padded with blanks; varchar: the bytes as they are.
Bytes chars(std::string_view bytes, std::size_t width);
// nchar(width characters): UTF-16LE padded with blanks; nvarchar: UTF-16LE.
Bytes nchars(std::u16string_view text, std::size_t width);
// binary(width): padded with zeros.
Bytes binary(std::span<const std::uint8_t> bytes, std::size_t width);

// 6-byte page pointer (page, file) as the catalog keeps first/root page references.
Bytes pagePointer(std::uint32_t page, std::uint16_t file = 1);

}  // namespace pendrel::testsupport::encode

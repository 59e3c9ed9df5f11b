#pragma once
// Text of the date and time types. Dates are day numbers counted from 0001-01-01
// (day 0) in the proleptic Gregorian calendar.

#include <cstdint>
#include <span>
#include <string>

namespace pendrel::conversion {

using Bytes = std::span<const std::uint8_t>;

// Day 0 of datetime and smalldatetime, 1900-01-01, in the 0001 count.
inline constexpr std::int64_t kDay1900 = 693595;

// "%m/%d/%Y " (with its trailing blank), or "NULL" for a year outside 1 to 9999.
std::string DateText(std::int64_t dayNumber);

std::u16string DateValueText(Bytes value);      // date: 3-byte day number
// datetime (1/300 s ticks, days from 1900) and smalldatetime (minutes, days from
// 1900): the date text, a blank and the time of day; "NULL" when either part is out
// of range, a negative tick count included.
std::u16string DateTimeText(Bytes value);
std::u16string SmallDateTimeText(Bytes value);
// time(n): units of 10^-n seconds in up to 5 bytes; a scale above 7 reads as 7.
std::u16string TimeText(Bytes value, std::uint8_t scale);
// datetime2(n) and datetimeoffset(n) give "NULL" as a whole when the date is out of
// range or the value too short to hold its date (and offset).
std::u16string DateTime2Text(Bytes value, std::uint8_t scale);
std::u16string DateTimeOffsetText(Bytes value, std::uint8_t scale);

}  // namespace pendrel::conversion

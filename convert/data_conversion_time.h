#pragma once
// Text of the date and time types. Dates are day numbers counted from 0001-01-01
// (day 0) in the proleptic Gregorian calendar.
//
// Every text is ISO 8601 with the year first, which SQL Server reads the same way
// under every SET LANGUAGE and SET DATEFORMAT. The Iso style joins date and time
// with "T" (the form a script and the exchange formats use; without the T,
// datetime would still depend on DATEFORMAT); Display joins them with a blank.
// Every stored digit is written in both styles. A value out of its type's range
// gives nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pendrel::conversion {

using Bytes = std::span<const std::uint8_t>;

enum class DateStyle { Iso, Display };

// Day 0 of datetime and smalldatetime, 1900-01-01, in the 0001 count.
inline constexpr std::int64_t kDay1900 = 693595;

// "YYYY-MM-DD", or nothing for a year outside 1 to 9999.
std::optional<std::string> DateText(std::int64_t dayNumber);

// The three-digit fraction SQL Server prints for a datetime's 1/300-second ticks
// within a second (0 to 299): .000 .003 .007 .010 ... .997, rounded to the nearest
// millisecond, which reads back to the same tick.
unsigned DateTimeMilliseconds(unsigned tickInSecond);

std::optional<std::u16string> DateValueText(Bytes value);  // date: 3-byte day number
// datetime: 1/300 s ticks of the day and days from 1900, as YYYY-MM-DDThh:mm:ss.mmm.
std::optional<std::u16string> DateTimeText(Bytes value, DateStyle style);
// smalldatetime: minutes of the day and days from 1900, as YYYY-MM-DDThh:mm:ss.
std::optional<std::u16string> SmallDateTimeText(Bytes value, DateStyle style);
// time(n): units of 10^-n seconds in up to 5 bytes, hh:mm:ss with n fraction digits;
// a scale above 7 reads as 7.
std::optional<std::u16string> TimeText(Bytes value, std::uint8_t scale);
// datetime2(n): the time, then the 3-byte date.
std::optional<std::u16string> DateTime2Text(Bytes value, std::uint8_t scale, DateStyle style);
// datetimeoffset(n): the UTC time and date, then the offset in minutes; written in
// the local time of the offset, followed by the offset (+hh:mm), which loads back
// to the same instant and offset.
std::optional<std::u16string> DateTimeOffsetText(Bytes value, std::uint8_t scale, DateStyle style);

// The same texts appended straight to out, as a save builds its statements. Each
// checks the bytes before it appends: false leaves out as it was.
bool AppendDateValueText(std::u16string& out, Bytes value);
bool AppendDateTimeText(std::u16string& out, Bytes value, DateStyle style);
bool AppendSmallDateTimeText(std::u16string& out, Bytes value, DateStyle style);
bool AppendTimeText(std::u16string& out, Bytes value, std::uint8_t scale);
bool AppendDateTime2Text(std::u16string& out, Bytes value, std::uint8_t scale, DateStyle style);
bool AppendDateTimeOffsetText(std::u16string& out, Bytes value, std::uint8_t scale, DateStyle style);

}  // namespace pendrel::conversion

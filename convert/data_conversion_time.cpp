#include "convert/data_conversion_time.h"

#include <algorithm>
#include <array>

#include "engine/le.h"

namespace pendrel::conversion {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kTicksPerDay = 300 * kSecondsPerDay;
constexpr std::uint8_t kMaxScale = 7;
constexpr std::int64_t kLastDay = 3652058;  // 9999-12-31

// Cumulative day counts before each month.
constexpr std::array<int, 13> kCommonYear = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr std::array<int, 13> kLeapYear = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

bool IsLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Up to maxBytes bytes as an unsigned little-endian integer; missing bytes are zero.
std::uint64_t UnsignedValue(Bytes value, std::size_t maxBytes) {
    const std::size_t n = std::min(value.size(), maxBytes);
    std::uint64_t result = 0;
    for (std::size_t i = 0; i < n; ++i) result |= std::uint64_t{value[i]} << (8 * i);
    return result;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

std::uint64_t PowerOfTen(std::uint8_t n) {
    std::uint64_t p = 1;
    for (std::uint8_t i = 0; i < n; ++i) p *= 10;
    return p;
}

// The width digits of a value known to fit them, written at `to`; returns their end.
char16_t* PutDigits(char16_t* to, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        to[i] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    }
    return to + width;
}

// A date or time text made in place and appended to the output at once, rather than
// one append per part: dates and times are among the commonest values a save writes.
struct ClockText {
    // The longest: YYYY-MM-DD hh:mm:ss.fffffff +hh:mm
    char16_t units[40];
    std::size_t size = 0;

    void Put(char16_t c) { units[size++] = c; }
    void PutNumber(std::uint64_t value, int width) {
        size = static_cast<std::size_t>(PutDigits(units + size, value, width) - units);
    }
    void AppendTo(std::u16string& out) const { out.append(units, size); }
};

// hh:mm:ss of a time within a day
void PutClock(ClockText& text, std::uint64_t seconds) {
    text.PutNumber(seconds / 3600, 2);
    text.Put(u':');
    text.PutNumber(seconds / 60 % 60, 2);
    text.Put(u':');
    text.PutNumber(seconds % 60, 2);
}

// A time(n) value split into whole seconds and the fraction in units of 10^-n seconds.
struct FractionalTime {
    std::uint64_t seconds;
    std::uint64_t fraction;
    std::uint8_t scale;
};

// Nothing when the value is a day or more: such bytes are not a time.
std::optional<FractionalTime> ReadTime(Bytes value, std::uint8_t scale) {
    const std::uint8_t n = std::min(scale, kMaxScale);
    const std::uint64_t units = UnsignedValue(value, 5);
    const std::uint64_t divisor = PowerOfTen(n);
    if (units / divisor >= static_cast<std::uint64_t>(kSecondsPerDay)) return std::nullopt;
    return FractionalTime{units / divisor, units % divisor, n};
}

void PutFractionalTime(ClockText& text, const FractionalTime& time) {
    PutClock(text, time.seconds);
    if (time.scale == 0) return;
    text.Put(u'.');
    text.PutNumber(time.fraction, time.scale);
}

char16_t Separator(DateStyle style) { return style == DateStyle::Iso ? u'T' : u' '; }

void PutOffset(ClockText& text, std::int16_t offsetMinutes) {
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    text.Put(offsetMinutes < 0 ? u'-' : u'+');
    text.PutNumber(static_cast<unsigned>(magnitude / 60), 2);
    text.Put(u':');
    text.PutNumber(static_cast<unsigned>(magnitude % 60), 2);
}

struct CivilDate {
    std::uint64_t year;
    std::uint64_t month;
    std::uint64_t day;
};

std::optional<CivilDate> CivilDateOf(std::int64_t dayNumber) {
    if (dayNumber < 0 || dayNumber > kLastDay) return std::nullopt;
    std::int64_t day = dayNumber;
    const std::int64_t cycles = day / 146097;
    day %= 146097;
    const std::int64_t centuries = std::min<std::int64_t>(day / 36524, 3);
    day -= centuries * 36524;
    const std::int64_t quads = day / 1461;
    day %= 1461;
    const std::int64_t years = std::min<std::int64_t>(day / 365, 3);
    day -= years * 365;
    const std::int64_t year = 400 * cycles + 100 * centuries + 4 * quads + years + 1;

    const auto& table = IsLeapYear(year) ? kLeapYear : kCommonYear;
    std::size_t month = 1;
    while (month < 12 && day >= table[month]) ++month;
    const std::int64_t dayOfMonth = day - table[month - 1] + 1;
    return CivilDate{static_cast<std::uint64_t>(year), month, static_cast<std::uint64_t>(dayOfMonth)};
}

// YYYY-MM-DD of a year from 1 to 9999
void PutCivilDate(ClockText& text, const CivilDate& date) {
    text.PutNumber(date.year, 4);
    text.Put(u'-');
    text.PutNumber(date.month, 2);
    text.Put(u'-');
    text.PutNumber(date.day, 2);
}

// The optional text of an append form that reports whether the bytes made a value.
template <typename Append>
std::optional<std::u16string> TextOf(Append append) {
    std::u16string text;
    if (!append(text)) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::string> DateText(std::int64_t dayNumber) {
    const std::optional<CivilDate> date = CivilDateOf(dayNumber);
    if (!date) return std::nullopt;
    ClockText text;
    PutCivilDate(text, *date);
    return std::string(text.units, text.units + text.size);
}

unsigned DateTimeMilliseconds(unsigned tickInSecond) { return (tickInSecond * 10 + 1) / 3; }

bool AppendDateValueText(std::u16string& out, Bytes value) {
    if (value.size() != 3) return false;
    const auto date = CivilDateOf(static_cast<std::int64_t>(UnsignedValue(value, 3)));
    if (!date) return false;
    ClockText text;
    PutCivilDate(text, *date);
    text.AppendTo(out);
    return true;
}

bool AppendDateTimeText(std::u16string& out, Bytes value, DateStyle style) {
    if (value.size() != 8) return false;
    const std::int64_t ticks = loadLE<std::int32_t>(value.data());
    const std::int64_t days = loadLE<std::int32_t>(value.data() + 4);
    const auto date = CivilDateOf(kDay1900 + days);
    if (!date || ticks < 0 || ticks >= kTicksPerDay) return false;
    ClockText text;
    PutCivilDate(text, *date);
    text.Put(Separator(style));
    PutClock(text, static_cast<std::uint64_t>(ticks / 300));
    text.Put(u'.');
    text.PutNumber(DateTimeMilliseconds(static_cast<unsigned>(ticks % 300)), 3);
    text.AppendTo(out);
    return true;
}

bool AppendSmallDateTimeText(std::u16string& out, Bytes value, DateStyle style) {
    if (value.size() != 4) return false;
    const std::uint64_t minutes = loadLE<std::uint16_t>(value.data());
    const std::int64_t days = loadLE<std::uint16_t>(value.data() + 2);
    const auto date = CivilDateOf(kDay1900 + days);
    if (!date || minutes >= 1440) return false;
    ClockText text;
    PutCivilDate(text, *date);
    text.Put(Separator(style));
    PutClock(text, minutes * 60);
    text.AppendTo(out);
    return true;
}

bool AppendTimeText(std::u16string& out, Bytes value, std::uint8_t scale) {
    if (value.empty() || value.size() > 5) return false;
    const auto time = ReadTime(value, scale);
    if (!time) return false;
    ClockText text;
    PutFractionalTime(text, *time);
    text.AppendTo(out);
    return true;
}

bool AppendDateTime2Text(std::u16string& out, Bytes value, std::uint8_t scale, DateStyle style) {
    if (value.size() < 4 || value.size() > 8) return false;
    const std::size_t dateAt = value.size() - 3;
    const auto date = CivilDateOf(static_cast<std::int64_t>(UnsignedValue(value.subspan(dateAt), 3)));
    const auto time = ReadTime(value.first(dateAt), scale);
    if (!date || !time) return false;
    ClockText text;
    PutCivilDate(text, *date);
    text.Put(Separator(style));
    PutFractionalTime(text, *time);
    text.AppendTo(out);
    return true;
}

bool AppendDateTimeOffsetText(std::u16string& out, Bytes value, std::uint8_t scale, DateStyle style) {
    if (value.size() < 6 || value.size() > 10) return false;
    const std::size_t offsetAt = value.size() - 2;
    const std::size_t dateAt = value.size() - 5;
    const std::int16_t offset = loadLE<std::int16_t>(value.data() + offsetAt);
    if (offset < -14 * 60 || offset > 14 * 60) return false;
    std::int64_t day = static_cast<std::int64_t>(UnsignedValue(value.subspan(dateAt, 3), 3));
    std::optional<FractionalTime> time = ReadTime(value.first(dateAt), scale);
    if (!time) return false;

    // Stored in UTC, written in local time: the offset moves the date when the
    // local time crosses midnight.
    const auto utc = static_cast<std::int64_t>(time->seconds);
    std::int64_t local = utc + std::int64_t{offset} * 60;
    const std::int64_t dayShift = FloorDiv(local, kSecondsPerDay) - FloorDiv(utc, kSecondsPerDay);
    local -= dayShift * kSecondsPerDay;
    day += dayShift;
    time->seconds = static_cast<std::uint64_t>(local);

    const auto date = CivilDateOf(day);
    if (!date) return false;
    ClockText text;
    PutCivilDate(text, *date);
    text.Put(Separator(style));
    PutFractionalTime(text, *time);
    if (style == DateStyle::Display) text.Put(u' ');
    PutOffset(text, offset);
    text.AppendTo(out);
    return true;
}

std::optional<std::u16string> DateValueText(Bytes value) {
    return TextOf([&](std::u16string& out) { return AppendDateValueText(out, value); });
}

std::optional<std::u16string> DateTimeText(Bytes value, DateStyle style) {
    return TextOf([&](std::u16string& out) { return AppendDateTimeText(out, value, style); });
}

std::optional<std::u16string> SmallDateTimeText(Bytes value, DateStyle style) {
    return TextOf([&](std::u16string& out) { return AppendSmallDateTimeText(out, value, style); });
}

std::optional<std::u16string> TimeText(Bytes value, std::uint8_t scale) {
    return TextOf([&](std::u16string& out) { return AppendTimeText(out, value, scale); });
}

std::optional<std::u16string> DateTime2Text(Bytes value, std::uint8_t scale, DateStyle style) {
    return TextOf([&](std::u16string& out) { return AppendDateTime2Text(out, value, scale, style); });
}

std::optional<std::u16string> DateTimeOffsetText(Bytes value, std::uint8_t scale, DateStyle style) {
    return TextOf([&](std::u16string& out) { return AppendDateTimeOffsetText(out, value, scale, style); });
}

}  // namespace pendrel::conversion

#include "convert/data_conversion_time.h"

#include <algorithm>
#include <array>

#include "convert/data_conversion_ascii.h"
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

std::string ClockText(std::uint64_t seconds) {
    return PaddedDigits(seconds / 3600, 2) + ":" + PaddedDigits(seconds / 60 % 60, 2) + ":" +
           PaddedDigits(seconds % 60, 2);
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

std::string FractionalTimeText(const FractionalTime& time) {
    std::string text = ClockText(time.seconds);
    if (time.scale > 0) text += "." + PaddedDigits(time.fraction, time.scale);
    return text;
}

char Separator(DateStyle style) { return style == DateStyle::Iso ? 'T' : ' '; }

std::string OffsetText(std::int16_t offsetMinutes) {
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    return std::string(offsetMinutes < 0 ? "-" : "+") + PaddedDigits(static_cast<unsigned>(magnitude / 60), 2) +
           ":" + PaddedDigits(static_cast<unsigned>(magnitude % 60), 2);
}

}  // namespace

std::optional<std::string> DateText(std::int64_t dayNumber) {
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
    return PaddedDigits(static_cast<std::uint64_t>(year), 4) + "-" + PaddedDigits(month, 2) + "-" +
           PaddedDigits(static_cast<std::uint64_t>(dayOfMonth), 2);
}

unsigned DateTimeMilliseconds(unsigned tickInSecond) { return (tickInSecond * 10 + 1) / 3; }

std::optional<std::u16string> DateValueText(Bytes value) {
    const auto date = DateText(static_cast<std::int64_t>(UnsignedValue(value, 3)));
    if (!date || value.size() != 3) return std::nullopt;
    return Widen(*date);
}

std::optional<std::u16string> DateTimeText(Bytes value, DateStyle style) {
    if (value.size() != 8) return std::nullopt;
    const std::int64_t ticks = loadLE<std::int32_t>(value.data());
    const std::int64_t days = loadLE<std::int32_t>(value.data() + 4);
    const auto date = DateText(kDay1900 + days);
    if (!date || ticks < 0 || ticks >= kTicksPerDay) return std::nullopt;
    const auto seconds = static_cast<std::uint64_t>(ticks / 300);
    const unsigned milliseconds = DateTimeMilliseconds(static_cast<unsigned>(ticks % 300));
    // The most common date type of a save: built in one piece.
    std::string text;
    text.reserve(24);
    text += *date;
    text += Separator(style);
    text += ClockText(seconds);
    text += '.';
    text += PaddedDigits(milliseconds, 3);
    return Widen(text);
}

std::optional<std::u16string> SmallDateTimeText(Bytes value, DateStyle style) {
    if (value.size() != 4) return std::nullopt;
    const std::uint64_t minutes = loadLE<std::uint16_t>(value.data());
    const std::int64_t days = loadLE<std::uint16_t>(value.data() + 2);
    const auto date = DateText(kDay1900 + days);
    if (!date || minutes >= 1440) return std::nullopt;
    return Widen(*date + Separator(style) + ClockText(minutes * 60));
}

std::optional<std::u16string> TimeText(Bytes value, std::uint8_t scale) {
    if (value.empty() || value.size() > 5) return std::nullopt;
    const auto time = ReadTime(value, scale);
    if (!time) return std::nullopt;
    return Widen(FractionalTimeText(*time));
}

std::optional<std::u16string> DateTime2Text(Bytes value, std::uint8_t scale, DateStyle style) {
    if (value.size() < 4 || value.size() > 8) return std::nullopt;
    const std::size_t dateAt = value.size() - 3;
    const auto date = DateText(static_cast<std::int64_t>(UnsignedValue(value.subspan(dateAt), 3)));
    const auto time = ReadTime(value.first(dateAt), scale);
    if (!date || !time) return std::nullopt;
    return Widen(*date + Separator(style) + FractionalTimeText(*time));
}

std::optional<std::u16string> DateTimeOffsetText(Bytes value, std::uint8_t scale, DateStyle style) {
    if (value.size() < 6 || value.size() > 10) return std::nullopt;
    const std::size_t offsetAt = value.size() - 2;
    const std::size_t dateAt = value.size() - 5;
    const std::int16_t offset = loadLE<std::int16_t>(value.data() + offsetAt);
    if (offset < -14 * 60 || offset > 14 * 60) return std::nullopt;
    std::int64_t day = static_cast<std::int64_t>(UnsignedValue(value.subspan(dateAt, 3), 3));
    std::optional<FractionalTime> time = ReadTime(value.first(dateAt), scale);
    if (!time) return std::nullopt;

    // Stored in UTC, written in local time: the offset moves the date when the
    // local time crosses midnight.
    const auto utc = static_cast<std::int64_t>(time->seconds);
    std::int64_t local = utc + std::int64_t{offset} * 60;
    const std::int64_t dayShift = FloorDiv(local, kSecondsPerDay) - FloorDiv(utc, kSecondsPerDay);
    local -= dayShift * kSecondsPerDay;
    day += dayShift;
    time->seconds = static_cast<std::uint64_t>(local);

    const auto date = DateText(day);
    if (!date) return std::nullopt;
    const std::string offsetText = OffsetText(offset);
    return Widen(*date + Separator(style) + FractionalTimeText(*time) + (style == DateStyle::Display ? " " : "") +
                 offsetText);
}

}  // namespace pendrel::conversion

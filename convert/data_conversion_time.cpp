#include "convert/data_conversion_time.h"

#include <algorithm>
#include <array>

#include "convert/data_conversion_ascii.h"
#include "engine/le.h"

namespace pendrel::conversion {
namespace {

constexpr std::string_view kNull = "NULL";
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::uint8_t kMaxScale = 7;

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

template <typename T>
T LoadPadded(Bytes value, std::size_t offset) {
    std::array<std::uint8_t, sizeof(T)> bytes{};
    if (offset < value.size())
        std::copy_n(value.begin() + static_cast<std::ptrdiff_t>(offset),
                    std::min(value.size() - offset, bytes.size()), bytes.begin());
    return loadLE<T>(bytes.data());
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

std::uint64_t PowerOfTen(std::uint8_t n) {
    std::uint64_t p = 1;
    for (std::uint8_t i = 0; i < n; ++i) p *= 10;
    return p;
}

// "%02d:%02d:%02d" for whole seconds since midnight; hours are not limited.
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

FractionalTime ReadTime(Bytes value, std::uint8_t scale) {
    const std::uint8_t n = std::min(scale, kMaxScale);
    const std::uint64_t units = UnsignedValue(value, 5);
    const std::uint64_t divisor = PowerOfTen(n);
    return {units / divisor, units % divisor, n};
}

std::string FractionalTimeText(const FractionalTime& time) {
    std::string text = ClockText(time.seconds);
    if (time.scale > 0) text += "." + PaddedDigits(time.fraction, time.scale);
    return text;
}

// Time of day of datetime and smalldatetime, or "NULL" out of range.
std::string TimeOfDayText(std::int64_t hours, std::int64_t minutes, std::int64_t seconds) {
    if (hours < 0 || minutes < 0 || seconds < 0 || hours > 23 || minutes > 59 || seconds > 59)
        return std::string(kNull);
    return PaddedDigits(static_cast<std::uint64_t>(hours), 2) + ":" +
           PaddedDigits(static_cast<std::uint64_t>(minutes), 2) + ":" +
           PaddedDigits(static_cast<std::uint64_t>(seconds), 2);
}

std::u16string JoinDateAndTime(const std::string& date, const std::string& time) {
    if (date == kNull || time == kNull) return Widen(kNull);
    return Widen(date + " " + time);
}

std::string OffsetText(std::int16_t offsetMinutes) {
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    return std::string(offsetMinutes < 0 ? "-" : "+") + PaddedDigits(static_cast<unsigned>(magnitude / 60), 2) +
           ":" + PaddedDigits(static_cast<unsigned>(magnitude % 60), 2);
}

}  // namespace

std::string DateText(std::int64_t dayNumber) {
    if (dayNumber < 0) return std::string(kNull);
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
    if (year < 1 || year > 9999) return std::string(kNull);

    const auto& table = IsLeapYear(year) ? kLeapYear : kCommonYear;
    std::size_t month = 1;
    while (month < 12 && day >= table[month]) ++month;
    const std::int64_t dayOfMonth = day - table[month - 1] + 1;
    return PaddedDigits(month, 2) + "/" + PaddedDigits(static_cast<std::uint64_t>(dayOfMonth), 2) + "/" +
           PaddedDigits(static_cast<std::uint64_t>(year), 4) + " ";
}

std::u16string DateValueText(Bytes value) { return Widen(DateText(static_cast<std::int64_t>(UnsignedValue(value, 3)))); }

std::u16string DateTimeText(Bytes value) {
    const std::int64_t ticks = LoadPadded<std::int32_t>(value, 0);
    const std::int64_t days = LoadPadded<std::int32_t>(value, 4);
    const std::int64_t seconds = ticks / 300;
    return JoinDateAndTime(DateText(kDay1900 + days), TimeOfDayText(seconds / 3600, seconds / 60 % 60, seconds % 60));
}

std::u16string SmallDateTimeText(Bytes value) {
    const std::int64_t minutes = LoadPadded<std::uint16_t>(value, 0);
    const std::int64_t days = LoadPadded<std::uint16_t>(value, 2);
    return JoinDateAndTime(DateText(kDay1900 + days), TimeOfDayText(minutes / 60, minutes % 60, 0));
}

std::u16string TimeText(Bytes value, std::uint8_t scale) { return Widen(FractionalTimeText(ReadTime(value, scale))); }

std::u16string DateTime2Text(Bytes value, std::uint8_t scale) {
    if (value.size() < 3) return Widen(kNull);
    const std::size_t dateAt = value.size() - 3;
    const std::string date = DateText(static_cast<std::int64_t>(UnsignedValue(value.subspan(dateAt), 3)));
    return JoinDateAndTime(date, FractionalTimeText(ReadTime(value.first(dateAt), scale)));
}

std::u16string DateTimeOffsetText(Bytes value, std::uint8_t scale) {
    if (value.size() < 5) return Widen(kNull);
    const std::size_t offsetAt = value.size() - 2;
    const std::size_t dateAt = value.size() - 5;
    const std::int16_t offset = loadLE<std::int16_t>(value.data() + offsetAt);
    std::int64_t day = static_cast<std::int64_t>(UnsignedValue(value.subspan(dateAt), 3));
    FractionalTime time = ReadTime(value.first(dateAt), scale);

    // Stored in UTC, shown in local time: the offset moves the date when the
    // local time crosses midnight.
    const auto utc = static_cast<std::int64_t>(time.seconds);
    std::int64_t local = utc + std::int64_t{offset} * 60;
    const std::int64_t dayShift = FloorDiv(local, kSecondsPerDay) - FloorDiv(utc, kSecondsPerDay);
    local -= dayShift * kSecondsPerDay;
    day += dayShift;
    time.seconds = static_cast<std::uint64_t>(local);

    const std::string date = DateText(day);
    if (date == kNull) return Widen(kNull);
    return Widen(date + " " + FractionalTimeText(time) + " " + OffsetText(offset));
}

}  // namespace pendrel::conversion

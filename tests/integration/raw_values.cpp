#include "raw_values.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstring>
#include <vector>

namespace pendrel::testing {
namespace {

constexpr std::int64_t kTicksPerDay = 864'000'000'000;  // 100 ns units

std::uint64_t LittleEndian(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

std::int64_t SignExtend(std::uint64_t value, std::size_t bytes) {
    const unsigned bits = static_cast<unsigned>(bytes * 8);
    if (bits >= 64) return static_cast<std::int64_t>(value);
    const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
    return static_cast<std::int64_t>((value ^ sign) - sign);
}

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

const std::int64_t kDay0001 = DaysFromCivil(1, 1, 1);
const std::int64_t kDay1900 = DaysFromCivil(1900, 1, 1);

std::string TwoOrMore(std::int64_t value, int width) {
    std::string text = std::to_string(value);
    return std::string(text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0, '0') + text;
}

// A point in time as readable UTC text (proleptic Gregorian), for the keys and reports.
std::string UtcText(std::int64_t epochTicks) {
    std::int64_t days = epochTicks / kTicksPerDay;
    std::int64_t ticks = epochTicks % kTicksPerDay;
    if (ticks < 0) ticks += kTicksPerDay, --days;
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2);
    const std::int64_t seconds = ticks / 10'000'000;
    return TwoOrMore(y, 4) + "-" + TwoOrMore(m, 2) + "-" + TwoOrMore(d, 2) + " " + TwoOrMore(seconds / 3600, 2) + ":" +
           TwoOrMore(seconds / 60 % 60, 2) + ":" + TwoOrMore(seconds % 60, 2) + "." + TwoOrMore(ticks % 10'000'000, 7);
}

std::string TimeKey(std::int64_t epochTicks, std::int64_t offsetMinutes, std::string_view separator) {
    return "t:" + UtcText(epochTicks) + " UTC, offset " + std::to_string(offsetMinutes) + ", written with " +
           std::string(separator);
}

std::string NormalisedDecimal(bool negative, std::string digits, std::string fraction) {
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (digits.empty()) digits = "0";
    std::string text = digits;
    if (!fraction.empty()) text += "." + fraction;
    if (negative && text != "0") text = "-" + text;
    return "d:" + text;
}

// An integer scaled by 10^scale as a normalised decimal key.
std::string ScaledKey(bool negative, std::string digits, unsigned scale) {
    if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
    const std::size_t split = digits.size() - scale;
    return NormalisedDecimal(negative, digits.substr(0, split), digits.substr(split));
}

// The decimal digits of a little-endian unsigned integer of any width.
std::string Digits(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> number(bytes.rbegin(), bytes.rend());  // big-endian
    std::string digits;
    while (std::any_of(number.begin(), number.end(), [](std::uint8_t b) { return b != 0; })) {
        unsigned remainder = 0;
        for (std::uint8_t& byte : number) {
            const unsigned value = remainder * 256 + byte;
            byte = static_cast<std::uint8_t>(value / 10);
            remainder = value % 10;
        }
        digits.push_back(static_cast<char>('0' + remainder));
    }
    std::reverse(digits.begin(), digits.end());
    return digits.empty() ? "0" : digits;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 15]);
    }
    return text;
}

std::optional<std::string> Iconv(const char* from, std::span<const std::uint8_t> bytes) {
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(bytes.size() * 4 + 4, '\0');
    auto* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    std::size_t inLeft = bytes.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1)) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

std::optional<std::string> DecodeEightBit(std::uint32_t codePage, std::span<const std::uint8_t> bytes) {
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; })) {
        return std::string(bytes.begin(), bytes.end());
    }
    const std::string name = "CP" + std::to_string(codePage);
    if (auto text = Iconv(name.c_str(), bytes)) return text;
    if (codePage == 1252) {
        // Windows gives the five codes 1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90,
        // 0x9D) the C1 control of the same value, so they survive a round trip.
        std::string text;
        for (std::uint8_t b : bytes) {
            const std::uint8_t one[1] = {b};
            auto piece = Iconv("CP1252", one);
            if (!piece) piece = Iconv("ISO-8859-1", one);
            if (!piece) return std::nullopt;
            text += *piece;
        }
        return text;
    }
    if (codePage == 950) return Iconv("BIG5", bytes);
    if (codePage == 936) return Iconv("GBK", bytes);
    return std::nullopt;
}

std::string GuidText(std::span<const std::uint8_t> b) {
    const std::uint8_t ordered[16] = {b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6],
                                      b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
    const std::string hex = Hex(ordered);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

std::int64_t TimeUnitsTo100ns(std::uint64_t units, unsigned scale) {
    auto value = static_cast<std::int64_t>(units);
    for (unsigned s = scale; s < 7; ++s) value *= 10;
    return value;
}

std::optional<std::string> StoredTimeKey(const RawColumnType& type, std::span<const std::uint8_t> bytes) {
    switch (type.typeId) {
        case 58: {  // smalldatetime: minutes of the day, days from 1900
            if (bytes.size() != 4) return std::nullopt;
            const auto minutes = static_cast<std::int64_t>(LittleEndian(bytes.subspan(0, 2)));
            const auto days = static_cast<std::int64_t>(LittleEndian(bytes.subspan(2, 2)));
            return TimeKey((kDay1900 + days) * kTicksPerDay + minutes * 600'000'000, 0, "T");
        }
        case 61: {  // datetime: 1/300 s ticks of the day, days from 1900; read to the millisecond
            if (bytes.size() != 8) return std::nullopt;
            const auto ticks = static_cast<std::int64_t>(LittleEndian(bytes.subspan(0, 4)));
            const std::int64_t days = SignExtend(LittleEndian(bytes.subspan(4, 4)), 4);
            const std::int64_t milliseconds = (ticks * 10 + 1) / 3;
            return TimeKey((kDay1900 + days) * kTicksPerDay + milliseconds * 10'000, 0, "T");
        }
        case 40:
            if (bytes.size() != 3) return std::nullopt;
            return TimeKey((kDay0001 + static_cast<std::int64_t>(LittleEndian(bytes))) * kTicksPerDay, 0, "date");
        case 41:
            if (bytes.size() < 3 || bytes.size() > 5) return std::nullopt;
            return TimeKey(TimeUnitsTo100ns(LittleEndian(bytes), type.scale), 0, "time");
        case 42:
        case 43: {
            const std::size_t timeBytes = bytes.size() - (type.typeId == 42 ? 3 : 5);
            if (bytes.size() < 6 || timeBytes < 3 || timeBytes > 5) return std::nullopt;
            const std::int64_t time = TimeUnitsTo100ns(LittleEndian(bytes.subspan(0, timeBytes)), type.scale);
            const auto days = static_cast<std::int64_t>(LittleEndian(bytes.subspan(timeBytes, 3)));
            const std::int64_t offset = type.typeId == 43 ? SignExtend(LittleEndian(bytes.subspan(timeBytes + 3, 2)), 2) : 0;
            return TimeKey((kDay0001 + days) * kTicksPerDay + time, offset, "T");
        }
        default: return std::nullopt;
    }
}

// Reads fixed-width decimal digits; false when any is not a digit.
bool ReadNumber(std::string_view text, std::size_t at, std::size_t width, std::int64_t& value) {
    if (at + width > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// hh:mm:ss[.fffffff] at `at`; the 100 ns ticks of the day and the position after it.
bool ReadClock(std::string_view text, std::size_t& at, std::int64_t& ticks) {
    std::int64_t h = 0, m = 0, s = 0;
    if (!ReadNumber(text, at, 2, h) || at + 2 >= text.size() || text[at + 2] != ':' || !ReadNumber(text, at + 3, 2, m) ||
        at + 5 >= text.size() || text[at + 5] != ':' || !ReadNumber(text, at + 6, 2, s)) {
        return false;
    }
    at += 8;
    std::int64_t fraction = 0;
    int digits = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && digits < 7) {
            fraction = fraction * 10 + (text[at++] - '0');
            ++digits;
        }
        if (digits == 0) return false;
    }
    for (int d = digits; d < 7; ++d) fraction *= 10;
    if (h > 23 || m > 59 || s > 59) return false;
    ticks = ((h * 60 + m) * 60 + s) * 10'000'000 + fraction;
    return true;
}

std::optional<std::string> WrittenTimeKey(const RawColumnType& type, std::string_view text) {
    std::size_t at = 0;
    std::int64_t ticks = 0;
    if (type.typeId == 41) {
        if (!ReadClock(text, at, ticks) || at != text.size()) return std::nullopt;
        return TimeKey(ticks, 0, "time");
    }
    std::int64_t y = 0, mo = 0, d = 0;
    if (!ReadNumber(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !ReadNumber(text, 5, 2, mo) ||
        text[7] != '-' || !ReadNumber(text, 8, 2, d) || mo < 1 || mo > 12 || d < 1 || d > 31) {
        return std::nullopt;
    }
    std::int64_t epoch = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * kTicksPerDay;
    at = 10;
    if (at == text.size()) return TimeKey(epoch, 0, type.typeId == 40 ? "date" : "none");
    const std::string separator = text[at] == 'T' ? "T" : "'" + std::string(1, text[at]) + "'";
    ++at;
    if (!ReadClock(text, at, ticks)) return std::nullopt;
    epoch += ticks;
    std::int64_t offset = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        std::int64_t oh = 0, om = 0;
        const bool negative = text[at] == '-';
        if (!ReadNumber(text, at + 1, 2, oh) || at + 3 >= text.size() || text[at + 3] != ':' ||
            !ReadNumber(text, at + 4, 2, om)) {
            return std::nullopt;
        }
        offset = (negative ? -1 : 1) * (oh * 60 + om);
        at += 6;
        epoch -= offset * 600'000'000;  // the stored point in time is UTC
    }
    if (at != text.size()) return std::nullopt;
    return TimeKey(epoch, offset, separator);
}

std::optional<std::string> WrittenDecimalKey(std::string_view text) {
    bool negative = false;
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    const std::size_t point = text.find('.', at);
    const std::string digits(text.substr(at, point == std::string_view::npos ? std::string_view::npos : point - at));
    const std::string fraction(point == std::string_view::npos ? std::string_view{} : text.substr(point + 1));
    const auto isDigits = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
    };
    if ((digits.empty() && fraction.empty()) || !isDigits(digits) || !isDigits(fraction)) return std::nullopt;
    return NormalisedDecimal(negative, digits, fraction);
}

template <typename Float>
std::optional<std::string> WrittenFloatKey(std::string_view text) {
    Float value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    using Bits = std::conditional_t<sizeof(Float) == 4, std::uint32_t, std::uint64_t>;
    return "f:" + std::to_string(std::bit_cast<Bits>(value));
}

}  // namespace

bool IsComparedType(std::uint32_t typeId) {
    switch (typeId) {
        case 36: case 40: case 41: case 42: case 43: case 48: case 52: case 56: case 58: case 59: case 60:
        case 61: case 62: case 104: case 106: case 108: case 122: case 127: case 165: case 167: case 173:
        case 175: case 189: case 231: case 239:
            return true;
        default: return false;
    }
}

std::optional<std::string> StoredValueKey(const RawColumnType& type, std::span<const std::uint8_t> bytes) {
    switch (type.typeId) {
        case 48: case 52: case 56: case 127: {
            const std::size_t width = type.typeId == 48 ? 1 : type.typeId == 52 ? 2 : type.typeId == 56 ? 4 : 8;
            if (bytes.size() != width) return std::nullopt;
            const std::uint64_t raw = LittleEndian(bytes);
            return "i:" + (width == 1 ? std::to_string(raw) : std::to_string(SignExtend(raw, width)));
        }
        case 104: return bytes.size() == 1 ? std::optional<std::string>(bytes[0] != 0 ? "i:1" : "i:0") : std::nullopt;
        case 60: {  // money: a little-endian count of ten-thousandths
            if (bytes.size() != 8) return std::nullopt;
            const std::uint64_t raw = LittleEndian(bytes);
            const auto value = static_cast<std::int64_t>(raw);
            const std::uint64_t magnitude = value < 0 ? 0 - raw : raw;
            return ScaledKey(value < 0, std::to_string(magnitude), 4);
        }
        case 122: {
            if (bytes.size() != 4) return std::nullopt;
            const std::int64_t value = SignExtend(LittleEndian(bytes), 4);
            return ScaledKey(value < 0, std::to_string(value < 0 ? -value : value), 4);
        }
        case 106: case 108:  // a sign byte (1 positive) and the little-endian magnitude
            if (bytes.size() < 2 || bytes[0] > 1) return std::nullopt;
            return ScaledKey(bytes[0] == 0, Digits(bytes.subspan(1)), type.scale);
        case 59:
            if (bytes.size() != 4) return std::nullopt;
            return "f:" + std::to_string(LittleEndian(bytes));
        case 62:
            if (bytes.size() != 8) return std::nullopt;
            return "f:" + std::to_string(LittleEndian(bytes));
        case 40: case 41: case 42: case 43: case 58: case 61: return StoredTimeKey(type, bytes);
        case 36:
            if (bytes.size() != 16) return std::nullopt;
            return "g:" + GuidText(bytes);
        case 165: case 173: case 189: return "b:0x" + Hex(bytes);
        case 175: case 167: {
            auto text = DecodeEightBit(type.codePage, bytes);
            return text ? std::optional<std::string>("s:" + *text) : std::nullopt;
        }
        case 239: case 231: {
            if (bytes.size() % 2 != 0) return std::nullopt;
            auto text = Iconv("UTF-16LE", bytes);
            return text ? std::optional<std::string>("s:" + *text) : std::nullopt;
        }
        default: return std::nullopt;
    }
}

std::string WrittenValueKey(const RawColumnType& type, const std::string& text) {
    std::optional<std::string> key;
    switch (type.typeId) {
        case 48: case 52: case 56: case 127: case 104: {
            std::int64_t value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (error == std::errc{} && end == text.data() + text.size()) key = "i:" + std::to_string(value);
            break;
        }
        case 60: case 122: case 106: case 108: key = WrittenDecimalKey(text); break;
        case 59: key = WrittenFloatKey<float>(text); break;
        case 62: key = WrittenFloatKey<double>(text); break;
        case 40: case 41: case 42: case 43: case 58: case 61: key = WrittenTimeKey(type, text); break;
        case 36: {
            std::string guid = text;
            if (guid.size() == 38 && guid.front() == '{' && guid.back() == '}') guid = guid.substr(1, 36);
            std::transform(guid.begin(), guid.end(), guid.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
            key = "g:" + guid;
            break;
        }
        case 165: case 173: case 189:
            if (text.starts_with("0x")) {
                std::string digits = text.substr(2);
                std::transform(digits.begin(), digits.end(), digits.begin(),
                               [](char c) { return static_cast<char>(std::toupper(c)); });
                key = "b:0x" + digits;
            }
            break;
        default: key = "s:" + text; break;
    }
    return key ? *key : "unreadable:" + text;
}

}  // namespace pendrel::testing

#include "tests/support/value_encoding.h"

#include <array>
#include <bit>
#include <stdexcept>

namespace pendrel::testsupport::encode {

template <typename T>
static Bytes le(T v) {
    Bytes out;
    appendLE<T>(out, v);
    return out;
}

Bytes tinyint(std::uint8_t v) { return le(v); }
Bytes smallint(std::int16_t v) { return le(v); }
Bytes int32(std::int32_t v) { return le(v); }
Bytes bigint(std::int64_t v) { return le(v); }
Bytes bit(bool v) { return Bytes{static_cast<std::uint8_t>(v ? 1 : 0)}; }
Bytes real(float v) { return le(std::bit_cast<std::uint32_t>(v)); }
Bytes float64(double v) { return le(std::bit_cast<std::uint64_t>(v)); }
Bytes money(std::int64_t tenThousandths) { return le(tenThousandths); }
Bytes smallmoney(std::int32_t tenThousandths) { return le(tenThousandths); }

std::uint16_t decimalLength(std::uint8_t precision) {
    if (precision == 0 || precision > 38) throw std::invalid_argument("decimal precision must be 1..38");
    if (precision <= 9) return 5;
    if (precision <= 19) return 9;
    if (precision <= 28) return 13;
    return 17;
}

Bytes decimal(std::string_view text, std::uint8_t precision, std::uint8_t scale) {
    const std::uint16_t length = decimalLength(precision);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::array<std::uint32_t, 4> words{};  // magnitude, least significant word first
    auto pushDigit = [&](unsigned digit) {
        std::uint64_t carry = digit;
        for (std::uint32_t& w : words) {
            const std::uint64_t v = static_cast<std::uint64_t>(w) * 10 + carry;
            w = static_cast<std::uint32_t>(v);
            carry = v >> 32;
        }
        if (carry != 0) throw std::overflow_error("decimal magnitude beyond 128 bits");
    };
    bool seenPoint = false;
    unsigned fractionDigits = 0;
    for (char c : text) {
        if (c == '.') {
            if (seenPoint) throw std::invalid_argument("two decimal points");
            seenPoint = true;
        } else if (c >= '0' && c <= '9') {
            if (seenPoint && ++fractionDigits > scale) throw std::invalid_argument("more fraction digits than the scale");
            pushDigit(static_cast<unsigned>(c - '0'));
        } else {
            throw std::invalid_argument("not a decimal number");
        }
    }
    for (; fractionDigits < scale; ++fractionDigits) pushDigit(0);

    Bytes out;
    out.push_back(negative ? 0 : 1);
    const std::size_t wordCount = (length - 1u) / 4u;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i < wordCount) {
            appendLE<std::uint32_t>(out, words[i]);
        } else if (words[i] != 0) {
            throw std::overflow_error("decimal magnitude too large for its precision");
        }
    }
    return out;
}

std::int64_t dayNumber(int year, int month, int day) {
    // Days from 0000-03-01 style civil algorithm, shifted to 0001-01-01 = 0.
    const int y = month <= 2 ? year - 1 : year;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int mp = (month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t daysFromCivilEpoch = static_cast<std::int64_t>(era) * 146097 + doe;  // from 0000-03-01
    constexpr std::int64_t kDay0001 = 306;  // 0001-01-01 counted from 0000-03-01
    return daysFromCivilEpoch - kDay0001;
}

Bytes date(int year, int month, int day) {
    const std::int64_t n = dayNumber(year, month, day);
    if (n < 0 || n > 0xFFFFFF) throw std::out_of_range("date outside 0001..9999");
    Bytes out = le(static_cast<std::uint32_t>(n));
    out.resize(3);
    return out;
}

namespace {
constexpr std::int64_t kDay1900 = 693595;
}

Bytes datetime(int year, int month, int day, int hour, int minute, int second, int ticks) {
    const auto days = static_cast<std::int32_t>(dayNumber(year, month, day) - kDay1900);
    const std::int32_t t = ((hour * 60 + minute) * 60 + second) * 300 + ticks;
    Bytes out = le(t);
    appendLE<std::int32_t>(out, days);
    return out;
}

Bytes smalldatetime(int year, int month, int day, int hour, int minute) {
    const std::int64_t days = dayNumber(year, month, day) - kDay1900;
    if (days < 0 || days > 0xFFFF) throw std::out_of_range("smalldatetime outside 1900..2079");
    Bytes out = le(static_cast<std::uint16_t>(hour * 60 + minute));
    appendLE<std::uint16_t>(out, static_cast<std::uint16_t>(days));
    return out;
}

std::uint16_t timeLength(std::uint8_t scale) {
    if (scale > 7) throw std::invalid_argument("time scale must be 0..7");
    return scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
}

Bytes time(int hour, int minute, int second, std::uint32_t fraction, std::uint8_t scale) {
    std::uint64_t units = static_cast<std::uint64_t>((hour * 60 + minute) * 60 + second);
    for (std::uint8_t i = 0; i < scale; ++i) units *= 10;
    units += fraction;
    Bytes out = le(units);
    out.resize(timeLength(scale));
    return out;
}

Bytes chars(std::string_view bytes, std::size_t width) {
    if (bytes.size() > width) throw std::length_error("text longer than its char column");
    Bytes out = rawBytes(bytes);
    out.resize(width, ' ');
    return out;
}

Bytes nchars(std::u16string_view text, std::size_t width) {
    if (text.size() > width) throw std::length_error("text longer than its nchar column");
    std::u16string padded(text);
    padded.resize(width, u' ');
    return utf16le(padded);
}

Bytes binary(std::span<const std::uint8_t> bytes, std::size_t width) {
    if (bytes.size() > width) throw std::length_error("bytes longer than their binary column");
    Bytes out(bytes.begin(), bytes.end());
    out.resize(width, 0);
    return out;
}

Bytes pagePointer(std::uint32_t page, std::uint16_t file) {
    Bytes out = le(page);
    appendLE<std::uint16_t>(out, file);
    return out;
}

}  // namespace pendrel::testsupport::encode

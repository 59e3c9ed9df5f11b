#include "convert/binary_xml_values.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "convert/data_conversion_ascii.h"
#include "convert/data_conversion_numbers.h"
#include "convert/data_conversion_text.h"
#include "convert/data_conversion_time.h"
#include "engine/le.h"

namespace pendrel {
namespace {

using conversion::Widen;

// Tokens of the atomic values.
enum Token : std::uint8_t {
    kSmallInt = 0x01,
    kInt = 0x02,
    kReal = 0x03,
    kFloat = 0x04,
    kMoney = 0x05,
    kBit = 0x06,
    kTinyInt = 0x07,
    kBigInt = 0x08,
    kUuid = 0x09,
    kDecimal = 0x0A,
    kNumeric = 0x0B,
    kBinary = 0x0C,
    kChar = 0x0D,
    kNChar = 0x0E,
    kVarBinary = 0x0F,
    kVarChar = 0x10,
    kNVarChar = 0x11,
    kDateTime = 0x12,
    kSmallDateTime = 0x13,
    kSmallMoney = 0x14,
    kText = 0x16,
    kImage = 0x17,
    kNText = 0x18,
    kUdt = 0x1B,
    kTimeOffset = 0x7A,      // xs:time with a time zone
    kDateTimeOffset = 0x7B,  // xs:dateTime with a time zone
    kDateOffset = 0x7C,      // xs:date with a time zone
    kTime2 = 0x7D,
    kDateTime2 = 0x7E,
    kDate2 = 0x7F,
    kXsdTime = 0x81,
    kXsdDateTime = 0x82,
    kXsdDate = 0x83,
    kBinHex = 0x84,
    kBase64 = 0x85,
    kBoolean = 0x86,
    kXsdDecimal = 0x87,
    kXsdByte = 0x88,
    kUnsignedShort = 0x89,
    kUnsignedInt = 0x8A,
    kUnsignedLong = 0x8B,
    kQName = 0x8C,
};

// Bytes of the time part by the scale (0 to 7), as the time type stores it.
std::size_t TimeWidth(std::uint8_t scale) {
    constexpr std::array<std::size_t, 8> kWidths = {3, 3, 3, 4, 4, 5, 5, 5};
    return scale < kWidths.size() ? kWidths[scale] : 0;
}

std::u16string Base64Text(std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::u16string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (left > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                    (left > 2 ? std::uint32_t{bytes[i + 2]} : 0);
        text.push_back(static_cast<char16_t>(kAlphabet[(group >> 18) & 0x3F]));
        text.push_back(static_cast<char16_t>(kAlphabet[(group >> 12) & 0x3F]));
        text.push_back(left > 1 ? static_cast<char16_t>(kAlphabet[(group >> 6) & 0x3F]) : u'=');
        text.push_back(left > 2 ? static_cast<char16_t>(kAlphabet[group & 0x3F]) : u'=');
    }
    return text;
}

std::u16string Unsigned(std::uint64_t value) { return Widen(std::to_string(value)); }

// The date and time tokens carry the scale, the time, the date and (with a time zone)
// the offset: the stored forms of time, datetime2 and datetimeoffset after the scale.
std::optional<std::u16string> DateAndTimeText(std::uint8_t token, std::span<const std::uint8_t> value) {
    using conversion::DateStyle;
    if (token == kDate2) return conversion::DateValueText(value);
    if (value.empty()) return std::nullopt;
    const std::uint8_t scale = value[0];
    const std::size_t timeWidth = TimeWidth(scale);
    const auto stored = value.subspan(1);
    switch (token) {
        case kTime2: return conversion::TimeText(stored.first(timeWidth), scale);
        case kDateTime2: return conversion::DateTime2Text(stored, scale, DateStyle::Iso);
        case kDateTimeOffset: return conversion::DateTimeOffsetText(stored, scale, DateStyle::Iso);
        default: break;
    }
    // A time or a date with a time zone: that part of the local date and time, then the offset.
    const std::optional<std::u16string> full = conversion::DateTimeOffsetText(stored, scale, DateStyle::Iso);
    constexpr std::size_t kOffsetChars = 6;  // +hh:mm
    const std::size_t t = full ? full->find(u'T') : std::u16string::npos;
    if (t == std::u16string::npos || full->size() < t + kOffsetChars) return std::nullopt;
    if (token == kTimeOffset) return full->substr(t + 1);
    return full->substr(0, t) + full->substr(full->size() - kOffsetChars);
}

}  // namespace

AtomicToken DescribeAtomicToken(std::uint8_t token, std::optional<std::uint8_t> next) {
    const auto fixed = [](std::size_t width) { return AtomicToken{AtomicExtent::Fixed, width}; };
    const std::size_t scaled = next ? TimeWidth(*next) : 0;
    switch (token) {
        case kBit:
        case kTinyInt:
        case kBoolean:
        case kXsdByte: return fixed(1);
        case kSmallInt:
        case kUnsignedShort: return fixed(2);
        case kInt:
        case kReal:
        case kSmallDateTime:
        case kSmallMoney:
        case kUnsignedInt: return fixed(4);
        case kFloat:
        case kMoney:
        case kBigInt:
        case kDateTime:
        case kXsdTime:
        case kXsdDateTime:
        case kXsdDate:
        case kUnsignedLong: return fixed(8);
        case kUuid: return fixed(16);
        case kDate2: return fixed(3);
        case kTime2:
        case kDateTime2: return fixed(scaled == 0 ? 0 : 1 + scaled + 3);
        case kTimeOffset:
        case kDateTimeOffset:
        case kDateOffset: return fixed(scaled == 0 ? 0 : 1 + scaled + 3 + 2);
        case kDecimal:
        case kNumeric:
        case kXsdDecimal:
        case kBinary:
        case kVarBinary:
        case kImage:
        case kUdt:
        case kBinHex:
        case kBase64:
        case kChar:
        case kVarChar:
        case kText: return {AtomicExtent::Counted, 0};
        case kNChar:
        case kNVarChar:
        case kNText: return {AtomicExtent::Unicode, 0};
        case kQName: return {AtomicExtent::NameRef, 0};
        default: return {};
    }
}

std::optional<std::u16string> AtomicValueText(std::uint8_t token, std::span<const std::uint8_t> value) {
    const AtomicToken shape = DescribeAtomicToken(token, value.empty() ? std::nullopt : std::optional(value[0]));
    if (shape.extent == AtomicExtent::Fixed && value.size() != shape.width) return std::nullopt;
    switch (token) {
        case kSmallInt:
        case kInt:
        case kBigInt:
        case kTinyInt: return conversion::IntegerText(value);
        case kBit: return value.size() == 1 ? std::optional(Unsigned(value[0])) : std::nullopt;
        case kBoolean:
            if (value.size() != 1) return std::nullopt;
            return value[0] == 0 ? u"false" : u"true";
        case kXsdByte:
            if (value.size() != 1) return std::nullopt;
            return Widen(std::to_string(static_cast<std::int8_t>(value[0])));
        case kUnsignedShort: return Unsigned(loadLE<std::uint16_t>(value.data()));
        case kUnsignedInt: return Unsigned(loadLE<std::uint32_t>(value.data()));
        case kUnsignedLong: return Unsigned(loadLE<std::uint64_t>(value.data()));
        case kReal: return conversion::RealText(value);
        case kFloat: return conversion::FloatText(value);
        case kMoney:
        case kSmallMoney: return conversion::MoneyText(value);
        case kUuid: return conversion::GuidText(value);
        case kDecimal:
        case kNumeric:
        case kXsdDecimal:
            // Precision, scale, sign (0 = negative) and a magnitude of 4 to 16 bytes.
            if (value.size() < 3) return std::nullopt;
            return conversion::DecimalText(value.subspan(2), value[1]);
        case kBinary:
        case kVarBinary:
        case kImage:
        case kUdt:
        case kBase64: return Base64Text(value);
        case kBinHex: return conversion::FullHexText(value);
        case kChar:
        case kVarChar:
        case kText:
            // The code page, then the text in it.
            if (value.size() < 4) return std::nullopt;
            return conversion::CodePageText(value.subspan(4), loadLE<std::uint32_t>(value.data()));
        case kDateTime: {
            // Days from 1900, then 1/300 s ticks: the stored datetime has them the other way round.
            if (value.size() != 8) return std::nullopt;
            std::array<std::uint8_t, 8> stored{};
            std::copy(value.begin() + 4, value.end(), stored.begin());
            std::copy(value.begin(), value.begin() + 4, stored.begin() + 4);
            return conversion::DateTimeText(stored, conversion::DateStyle::Iso);
        }
        case kSmallDateTime: {
            if (value.size() != 4) return std::nullopt;
            const std::array<std::uint8_t, 4> stored = {value[2], value[3], value[0], value[1]};
            return conversion::SmallDateTimeText(stored, conversion::DateStyle::Iso);
        }
        case kTimeOffset:
        case kDateTimeOffset:
        case kDateOffset:
        case kTime2:
        case kDateTime2:
        case kDate2: return DateAndTimeText(token, value);
        default: return std::nullopt;
    }
}

}  // namespace pendrel

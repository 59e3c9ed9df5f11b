#pragma once
// Short forms of row values for user tables, built on the stored encodings.

#include <cstdint>
#include <string_view>

#include "tests/support/bytes.h"
#include "tests/support/user_table.h"
#include "tests/support/value_encoding.h"

namespace pendrel::testsupport::val {

inline FieldValue null() { return SqlNull{}; }
inline FieldValue raw(Bytes bytes) { return bytes; }
inline FieldValue tinyint(std::uint8_t v) { return encode::tinyint(v); }
inline FieldValue smallint(std::int16_t v) { return encode::smallint(v); }
inline FieldValue int32(std::int32_t v) { return encode::int32(v); }
inline FieldValue bigint(std::int64_t v) { return encode::bigint(v); }
inline FieldValue bit(bool v) { return encode::bit(v); }
inline FieldValue real(float v) { return encode::real(v); }
inline FieldValue float64(double v) { return encode::float64(v); }
inline FieldValue money(std::int64_t tenThousandths) { return encode::money(tenThousandths); }
inline FieldValue smallmoney(std::int32_t tenThousandths) { return encode::smallmoney(tenThousandths); }
inline FieldValue decimal(std::string_view text, std::uint8_t precision, std::uint8_t scale) {
    return encode::decimal(text, precision, scale);
}
inline FieldValue date(int y, int m, int d) { return encode::date(y, m, d); }
inline FieldValue datetime(int y, int m, int d, int hh = 0, int mi = 0, int ss = 0, int ticks = 0) {
    return encode::datetime(y, m, d, hh, mi, ss, ticks);
}
inline FieldValue smalldatetime(int y, int m, int d, int hh = 0, int mi = 0) {
    return encode::smalldatetime(y, m, d, hh, mi);
}
// char(width) and varchar: the 8-bit bytes as given.
inline FieldValue chars(std::string_view bytes, std::size_t width) { return encode::chars(bytes, width); }
inline FieldValue varchar(std::string_view bytes) { return rawBytes(bytes); }
// nchar(width characters) and nvarchar: UTF-8 source text stored as UTF-16LE.
inline FieldValue nchars(std::string_view utf8, std::size_t width) {
    return encode::nchars(utf16FromUtf8(utf8), width);
}
inline FieldValue nvarchar(std::string_view utf8) { return utf16le(utf16FromUtf8(utf8)); }
// Values stored on text pages.
inline FieldValue text(std::string_view bytes) { return LargeValue{rawBytes(bytes)}; }
inline FieldValue ntext(std::string_view utf8) { return LargeValue{utf16le(utf16FromUtf8(utf8))}; }
inline FieldValue image(Bytes bytes) { return LargeValue{std::move(bytes)}; }

}  // namespace pendrel::testsupport::val

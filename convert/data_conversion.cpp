#include "convert/data_conversion.h"

#include <algorithm>
#include <atomic>

#include "convert/binary_xml.h"
#include "convert/collation.h"
#include "convert/data_conversion_ascii.h"
#include "convert/data_conversion_numbers.h"
#include "convert/data_conversion_text.h"
#include "convert/data_conversion_time.h"
#include "engine/ansi_text.h"
#include "engine/large_value_bytes.h"
#include "engine/le.h"

namespace pendrel {
namespace {

using namespace conversion;

std::atomic<std::uint32_t> charCodePage{0};

bool IsAscii(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

ValueText Failed(std::u16string problem) {
    ValueText value;
    value.decoded = false;
    value.problem = std::move(problem);
    return value;
}

ValueText Plain(std::optional<std::u16string> text, std::u16string_view what) {
    if (!text) return Failed(u"the bytes are not a valid " + std::u16string(what));
    return {std::move(*text), LiteralForm::Plain};
}

ValueText Quoted(std::optional<std::u16string> text, std::u16string_view what, bool unicode = false) {
    if (!text) return Failed(u"the bytes are not a valid " + std::u16string(what));
    ValueText value{std::move(*text), LiteralForm::Quoted};
    value.unicode = unicode;
    return value;
}

ValueText Hex(Bytes bytes) { return {FullHexText(bytes), LiteralForm::Hex}; }

// 8-bit text in the code page: a quoted string, N'...' when it is not ASCII. Bytes
// that are not valid in the code page are read as Windows-1252 and reported.
ValueText EightBitText(Bytes bytes, std::uint32_t codePage) {
    ValueText value{{}, LiteralForm::Quoted};
    if (auto text = CodePageText(bytes, codePage)) {
        value.text = std::move(*text);
    } else {
        value.text = AnsiToUtf16(bytes);
        value.problem = u"the text is not valid in code page " + Widen(std::to_string(codePage)) +
                        u"; read as Windows-1252";
    }
    value.unicode = !IsAscii(value.text);
    return value;
}

ValueText UnicodeText(std::u16string text) {
    ValueText value{std::move(text), LiteralForm::Quoted};
    value.unicode = true;
    return value;
}

ValueText XmlValue(Bytes bytes) {
    BinaryXmlResult xml = BinaryXmlText(bytes);
    if (xml.text) return UnicodeText(std::move(*xml.text));
    // The server reads its own binary form back when it is converted to xml.
    ValueText value{u"CONVERT(xml, 0x" + FullHexText(bytes) + u")", LiteralForm::Expression};
    value.decoded = false;
    value.problem = u"the xml value could not be decoded (" + xml.problem + u"); written as its stored bytes";
    return value;
}

// The record list's text of a value that is not decoded: its stored bytes.
std::u16string InvalidText(const ITEM& value) {
    return value.inFile != 0 ? u"<invalid large value>" : u"<invalid 0x" + HexText(value.data) + u">";
}

std::u16string Number(unsigned value) { return Widen(std::to_string(value)); }

// The collation id a string-based sql_variant keeps after its maximum length.
std::uint32_t VariantCollation(Bytes variant) {
    return variant.size() >= 8 ? loadLE<std::uint32_t>(variant.data() + 4) : 0;
}

std::u16string CollationText(std::uint32_t collationId) {
    const std::optional<std::string> name = CollationName(collationId);
    return name ? Widen(*name) : std::u16string();
}

// sql_variant: byte 0 is the base type, byte 1 the format version, then the base
// type's properties (precision and scale, scale, maximum length, collation) and the
// value's own bytes.
ValueText VariantValue(Bytes variant, ValueStyle style) {
    if (variant.size() < 2) return Failed(u"the sql_variant value is shorter than its header");
    const std::uint32_t baseType = variant[0];
    auto from = [variant](std::size_t at) { return at < variant.size() ? variant.subspan(at) : Bytes{}; };
    const auto dateStyle = style == ValueStyle::Display ? DateStyle::Display : DateStyle::Iso;
    const std::uint8_t scaleByte = variant.size() > 2 ? variant[2] : 0;
    const unsigned maxLength = variant.size() > 3 ? loadLE<std::uint16_t>(variant.data() + 2) : 0;
    ValueText value;
    std::u16string cast;
    std::u16string collationName;
    std::uint32_t stringCollation = 0;  // the collation id of a string base
    switch (baseType) {
        case typeids::kTinyInt: value = Plain(IntegerText(from(2)), u"tinyint"); cast = u"tinyint"; break;
        case typeids::kSmallInt: value = Plain(IntegerText(from(2)), u"smallint"); cast = u"smallint"; break;
        case typeids::kInt: value = Plain(IntegerText(from(2)), u"int"); cast = u"int"; break;
        case typeids::kBigInt: value = Plain(IntegerText(from(2)), u"bigint"); cast = u"bigint"; break;
        case typeids::kBit: value = {BitText(from(2), style == ValueStyle::Display), LiteralForm::Plain}; cast = u"bit"; break;
        case typeids::kReal: value = Plain(RealText(from(2)), u"real"); cast = u"real"; break;
        case typeids::kFloat: value = Plain(FloatText(from(2)), u"float"); cast = u"float"; break;
        case typeids::kMoney: value = Plain(MoneyText(from(2)), u"money"); cast = u"money"; break;
        case typeids::kSmallMoney: value = Plain(MoneyText(from(2)), u"smallmoney"); cast = u"smallmoney"; break;
        case typeids::kUniqueIdentifier:
            value = Quoted(GuidText(from(2)), u"uniqueidentifier");
            cast = u"uniqueidentifier";
            break;
        case typeids::kDateTime: value = Quoted(DateTimeText(from(2), dateStyle), u"datetime"); cast = u"datetime"; break;
        case typeids::kSmallDateTime:
            value = Quoted(SmallDateTimeText(from(2), dateStyle), u"smalldatetime");
            cast = u"smalldatetime";
            break;
        case typeids::kDate: value = Quoted(DateValueText(from(2)), u"date"); cast = u"date"; break;
        case typeids::kTime:
            value = Quoted(TimeText(from(3), scaleByte), u"time");
            cast = u"time(" + Number(scaleByte) + u")";
            break;
        case typeids::kDateTime2:
            value = Quoted(DateTime2Text(from(3), scaleByte, dateStyle), u"datetime2");
            cast = u"datetime2(" + Number(scaleByte) + u")";
            break;
        case typeids::kDateTimeOffset:
            value = Quoted(DateTimeOffsetText(from(3), scaleByte, dateStyle), u"datetimeoffset");
            cast = u"datetimeoffset(" + Number(scaleByte) + u")";
            break;
        case typeids::kDecimal:
        case typeids::kNumeric: {
            const std::uint8_t precision = scaleByte;
            const std::uint8_t scale = variant.size() > 3 ? variant[3] : 0;
            value = Plain(DecimalText(from(4), scale), u"decimal");
            cast = std::u16string(baseType == typeids::kDecimal ? u"decimal(" : u"numeric(") + Number(precision) +
                   u", " + Number(scale) + u")";
            break;
        }
        case typeids::kBinary:
        case typeids::kVarBinary:
            value = Hex(from(4));
            if (style == ValueStyle::Display && baseType == typeids::kVarBinary) value.text = kBinaryDataText;
            cast = std::u16string(baseType == typeids::kBinary ? u"binary(" : u"varbinary(") + Number(maxLength) + u")";
            break;
        case typeids::kChar:
        case typeids::kVarChar: {
            const std::uint32_t collation = VariantCollation(variant);
            const std::uint32_t codePage = CodePageFromCollation(collation);
            collationName = CollationText(collation);
            stringCollation = collation;
            value = EightBitText(from(8), codePage != 0 ? codePage : charCodePage.load());
            cast = std::u16string(baseType == typeids::kChar ? u"char(" : u"varchar(") + Number(maxLength) + u")";
            break;
        }
        case typeids::kNChar:
        case typeids::kNVarChar:
            value = UnicodeText(Utf16Text(from(8)));
            stringCollation = VariantCollation(variant);
            collationName = CollationText(stringCollation);
            cast = std::u16string(baseType == typeids::kNChar ? u"nchar(" : u"nvarchar(") + Number(maxLength / 2) + u")";
            break;
        default: return Failed(u"sql_variant base type " + Number(baseType) + u" is not known");
    }
    if (value.decoded) {
        value.castType = std::move(cast);
        value.castCollation = std::move(collationName);
        if (stringCollation != 0 && value.castCollation.empty()) {
            value.problem = u"sql_variant collation id " + Number(stringCollation) +
                            u" has no known name; the value is cast without COLLATE, under the target database's "
                            u"collation";
        }
    }
    return value;
}

// Complex values, held in memory or in a scratch file: large text, large binary, large xml.
ValueText FileValue(const ITEM& value, const ValueType& type, ValueStyle style, std::uint32_t codePage) {
    std::vector<std::uint8_t> storage;
    const std::optional<Bytes> bytes = LargeValueBytes(value, storage);
    if (!bytes) return Failed(u"the large value could not be read back from its scratch file");
    switch (type.typeId) {
        case typeids::kText:
        case typeids::kVarChar:
        case typeids::kChar: return EightBitText(*bytes, codePage);
        case typeids::kNText:
        case typeids::kNVarChar:
        case typeids::kNChar:
        case typeids::kSysName: {
            std::vector<std::uint8_t> units(bytes->begin(), bytes->end());
            if (units.size() % 2 != 0) units.push_back(0);  // a cut last character is kept
            return UnicodeText(Utf16Text(units));
        }
        case typeids::kXml: return XmlValue(*bytes);
        default:
            if (style == ValueStyle::Display) return {std::u16string(kBinaryDataText), LiteralForm::Hex};
            return Hex(*bytes);
    }
}

bool IsStringType(std::uint32_t typeId) {
    switch (typeId) {
        case typeids::kText:
        case typeids::kVarChar:
        case typeids::kChar:
        case typeids::kNText:
        case typeids::kNVarChar:
        case typeids::kNChar:
        case typeids::kSysName:
        case typeids::kXml: return true;
        default: return false;
    }
}

bool IsEightBitType(std::uint32_t typeId) {
    return typeId == typeids::kText || typeId == typeids::kVarChar || typeId == typeids::kChar;
}

bool IsBinaryType(std::uint32_t typeId) {
    switch (typeId) {
        case typeids::kImage:
        case typeids::kVarBinary:
        case typeids::kBinary:
        case typeids::kUnnamedBinary:
        case typeids::kTimestamp: return true;
        default: return false;
    }
}

bool IsClrType(std::uint32_t typeId) {
    return typeId == typeids::kHierarchyId || typeId == typeids::kGeometry || typeId == typeids::kGeography ||
           typeId == typeids::kClrUserType;
}

}  // namespace

ValueText DecodeValue(const ITEM& value, const ValueType& type, ValueStyle style) {
    const std::uint32_t codePage = type.codePage != 0 ? type.codePage : charCodePage.load();
    if (value.inFile != 0) return FileValue(value, type, style, codePage);
    const Bytes bytes = value.data;
    const bool display = style == ValueStyle::Display;
    const auto dateStyle = display ? DateStyle::Display : DateStyle::Iso;
    if (bytes.empty()) {
        // A zero-length value of a type that has one.
        if (IsStringType(type.typeId)) {
            ValueText empty{{}, LiteralForm::Quoted};
            empty.unicode = !IsEightBitType(type.typeId);
            return empty;
        }
        if (IsBinaryType(type.typeId) || IsClrType(type.typeId)) return Hex({});
        return Failed(u"a zero-length value is not a valid value of the type");
    }
    if (IsClrType(type.typeId)) return {u"0x" + FullHexText(bytes), LiteralForm::Expression};
    switch (type.typeId) {
        case typeids::kImage:
        case typeids::kVarBinary:
        case typeids::kUnnamedBinary:
            if (display) return {std::u16string(kBinaryDataText), LiteralForm::Hex};
            return Hex(bytes);
        case typeids::kBinary:
        case typeids::kTimestamp: return Hex(bytes);
        case typeids::kText:
            // In-row text bytes with a zero byte inside were kept as UTF-16.
            if (std::find(bytes.begin(), bytes.end(), std::uint8_t{0}) != bytes.end())
                return UnicodeText(Utf16Text(bytes));
            return EightBitText(bytes, codePage);
        case typeids::kVarChar:
        case typeids::kChar: return EightBitText(bytes, codePage);
        case typeids::kNText:
        case typeids::kNVarChar:
        case typeids::kNChar:
        case typeids::kSysName: return UnicodeText(Utf16Text(bytes));
        case typeids::kXml: return XmlValue(bytes);
        case typeids::kUniqueIdentifier: return Quoted(GuidText(bytes), u"uniqueidentifier");
        case typeids::kTinyInt:
        case typeids::kSmallInt:
        case typeids::kInt:
        case typeids::kBigInt: return Plain(IntegerText(bytes), u"integer");
        case typeids::kBit: return {BitText(bytes, display), LiteralForm::Plain};
        case typeids::kMoney:
        case typeids::kSmallMoney: return Plain(MoneyText(bytes), u"money value");
        case typeids::kDecimal:
        case typeids::kNumeric: return Plain(DecimalText(bytes, type.scale), u"decimal");
        case typeids::kReal: return Plain(RealText(bytes), u"real");
        case typeids::kFloat: return Plain(FloatText(bytes), u"float");
        case typeids::kDate: return Quoted(DateValueText(bytes), u"date");
        case typeids::kTime: return Quoted(TimeText(bytes, type.scale), u"time");
        case typeids::kDateTime2: return Quoted(DateTime2Text(bytes, type.scale, dateStyle), u"datetime2");
        case typeids::kDateTimeOffset:
            return Quoted(DateTimeOffsetText(bytes, type.scale, dateStyle), u"datetimeoffset");
        case typeids::kSmallDateTime: return Quoted(SmallDateTimeText(bytes, dateStyle), u"smalldatetime");
        case typeids::kDateTime: return Quoted(DateTimeText(bytes, dateStyle), u"datetime");
        case typeids::kSqlVariant: return VariantValue(bytes, style);
        default: return Failed(u"values of type " + Number(type.typeId) + u" are not converted");
    }
}

std::u16string CDataConversion::ConvertToText(const ITEM& value, std::uint32_t typeId, std::uint8_t scale,
                                              bool displayMode, std::uint32_t codePage) {
    if (value.isNull) return std::u16string(kNullText);
    const ValueText decoded =
        DecodeValue(value, {typeId, scale, codePage}, displayMode ? ValueStyle::Display : ValueStyle::Exact);
    if (!decoded.decoded) return InvalidText(value);
    return decoded.text;
}

std::optional<std::u16string> ExchangeText(const ITEM& value, const ValueType& type) {
    if (value.isNull) return std::nullopt;
    const ValueText decoded = DecodeValue(value, type, ValueStyle::Exact);
    if (!decoded.decoded) return InvalidText(value);
    if (decoded.form == LiteralForm::Hex) return u"0x" + decoded.text;
    return decoded.text;
}

void CDataConversion::SetCharCodePage(std::uint32_t codePage) { charCodePage.store(codePage); }

std::uint32_t CDataConversion::CharCodePage() { return charCodePage.load(); }

}  // namespace pendrel

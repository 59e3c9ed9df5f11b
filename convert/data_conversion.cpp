#include "convert/data_conversion.h"

#include <atomic>

#include "convert/data_conversion_numbers.h"
#include "convert/data_conversion_text.h"
#include "convert/data_conversion_time.h"

namespace pendrel {
namespace {

using namespace conversion;

std::atomic<std::uint32_t> charCodePage{0};

std::u16string Null() { return std::u16string(kNullText); }

// sql_variant: byte 0 is the base type, the value's own bytes start at a place
// that depends on it.
std::u16string VariantText(Bytes variant) {
    const std::uint32_t baseType = variant[0];
    auto from = [variant](std::size_t at) { return at < variant.size() ? variant.subspan(at) : Bytes{}; };
    switch (baseType) {
        case typeids::kUniqueIdentifier: return GuidText(from(2));
        case typeids::kTinyInt:
        case typeids::kSmallInt:
        case typeids::kInt:
        case typeids::kBigInt: return IntegerText(from(2));
        case typeids::kSmallDateTime: return SmallDateTimeText(from(2));
        case typeids::kDateTime: return DateTimeText(from(2));
        case typeids::kReal: return RealText(from(2));
        case typeids::kFloat: return FloatText(from(2));
        case typeids::kMoney:
        case typeids::kSmallMoney: return MoneyText(from(2));
        case typeids::kBit: return BitText(from(2), true);
        case typeids::kDecimal:
        case typeids::kNumeric: return DecimalText(from(4), variant.size() > 3 ? variant[3] : std::uint8_t{0});
        case typeids::kVarBinary: return std::u16string(kBinaryDataText);
        case typeids::kBinary: return HexText(from(4));
        case typeids::kVarChar:
        case typeids::kChar: return AnsiOrUtf16Text(from(8));
        case typeids::kNVarChar:
        case typeids::kNChar: return Utf16Text(from(8));
        default: return {};
    }
}

std::u16string TypedText(const ITEM& value, std::uint32_t typeId, std::uint8_t scale, bool displayMode,
                         std::uint32_t codePage) {
    const Bytes bytes = value.data;
    switch (typeId) {
        case typeids::kImage:
        case typeids::kVarBinary:
        case typeids::kUnnamedBinary: return displayMode ? std::u16string(kBinaryDataText) : HexText(bytes);
        case typeids::kBinary: return HexText(bytes);
        case typeids::kHierarchyId:
        case typeids::kGeometry:
        case typeids::kGeography: return u"0x" + HexText(bytes);
        case typeids::kText: return value.inFile != 0 ? ByteFileText(value) : AnsiOrUtf16Text(bytes);
        case typeids::kVarChar:
        case typeids::kChar:
            if (value.inFile != 0) return ByteFileText(value);
            return CodePageText(bytes, codePage != 0 ? codePage : charCodePage.load());
        case typeids::kNText:
        case typeids::kNVarChar:
        case typeids::kSysName: return value.inFile != 0 ? Utf16FileText(value) : Utf16Text(bytes);
        case typeids::kNChar: return Utf16Text(bytes);
        case typeids::kUniqueIdentifier: return GuidText(bytes);
        case typeids::kTinyInt:
        case typeids::kSmallInt:
        case typeids::kInt:
        case typeids::kBigInt: return IntegerText(bytes);
        case typeids::kBit: return BitText(bytes, displayMode);
        case typeids::kMoney:
        case typeids::kSmallMoney: return MoneyText(bytes);
        case typeids::kDecimal:
        case typeids::kNumeric: return DecimalText(bytes, scale);
        case typeids::kReal: return RealText(bytes);
        case typeids::kFloat: return FloatText(bytes);
        case typeids::kDate: return DateValueText(bytes);
        case typeids::kTime: return TimeText(bytes, scale);
        case typeids::kDateTime2: return DateTime2Text(bytes, scale);
        case typeids::kDateTimeOffset: return DateTimeOffsetText(bytes, scale);
        case typeids::kSmallDateTime: return SmallDateTimeText(bytes);
        case typeids::kDateTime: return DateTimeText(bytes);
        case typeids::kSqlVariant: return VariantText(bytes);
        default: return Null();
    }
}

}  // namespace

std::u16string CDataConversion::ConvertToText(const ITEM& value, std::uint32_t typeId, std::uint8_t scale,
                                              bool displayMode, std::uint32_t codePage) {
    // The row decoder's NULL marker means NULL whatever the column's type.
    if (value.length() == kNullMarker.size() * 2 && AnsiOrUtf16Text(value.data) == kNullMarker) return Null();
    if (value.data.empty()) return std::u16string(kNullMarker);
    return TypedText(value, typeId, scale, displayMode, codePage);
}

void CDataConversion::SetCharCodePage(std::uint32_t codePage) { charCodePage.store(codePage); }

std::uint32_t CDataConversion::CharCodePage() { return charCodePage.load(); }

}  // namespace pendrel

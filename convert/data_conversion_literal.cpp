#include "convert/data_conversion.h"

namespace pendrel {
namespace {

enum class LiteralForm { Plain, Hex, Quoted, UnicodeQuoted };

LiteralForm FormOf(std::uint32_t typeId) {
    switch (typeId) {
        case typeids::kImage:
        case typeids::kVarBinary:
        case typeids::kBinary: return LiteralForm::Hex;
        case typeids::kText:
        case typeids::kUniqueIdentifier:
        case typeids::kDate:
        case typeids::kTime:
        case typeids::kDateTime2:
        case typeids::kDateTimeOffset:
        case typeids::kSmallDateTime:
        case typeids::kDateTime:
        case typeids::kSqlVariant:
        case typeids::kVarChar:
        case typeids::kChar:
        case typeids::kXml: return LiteralForm::Quoted;
        case typeids::kNText:
        case typeids::kNVarChar:
        case typeids::kNChar: return LiteralForm::UnicodeQuoted;
        default: return LiteralForm::Plain;
    }
}

}  // namespace

std::u16string RenderScriptLiteral(std::u16string_view text, std::uint32_t typeId) {
    // An empty string is saved as NULL too.
    if (text.empty() || text == kNullText || text == kBinaryDataText) return std::u16string(kNullText);

    std::u16string body;
    body.reserve(text.size() + 2);
    for (const char16_t c : text) {
        body.push_back(c);
        if (c == u'\'') body.push_back(u'\'');
    }
    switch (FormOf(typeId)) {
        case LiteralForm::Hex: return u"0x" + body;
        case LiteralForm::Quoted: return u"'" + body + u"'";
        case LiteralForm::UnicodeQuoted: return u"N'" + body + u"'";
        case LiteralForm::Plain: break;
    }
    return body;
}

}  // namespace pendrel

#include "convert/data_conversion_text.h"

#include "convert/code_page.h"
#include "convert/utf.h"
#include "engine/ansi_text.h"
#include "engine/le.h"

namespace pendrel::conversion {
namespace {

constexpr std::size_t kMaxHexBytes = 102400;
constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

void AppendHex(std::u16string& text, std::uint8_t byte) {
    text.push_back(kHexDigits[byte >> 4]);
    text.push_back(kHexDigits[byte & 0x0F]);
}

}  // namespace

void AppendFullHexText(std::u16string& out, Bytes value) {
    out.reserve(out.size() + 2 * value.size());
    for (const std::uint8_t byte : value) AppendHex(out, byte);
}

std::u16string FullHexText(Bytes value) {
    std::u16string text;
    AppendFullHexText(text, value);
    return text;
}

std::u16string HexText(Bytes value) {
    if (value.size() > kMaxHexBytes) return u"00";
    return FullHexText(value);
}

bool AppendGuidText(std::u16string& out, Bytes value) {
    if (value.size() != 16) return false;
    static constexpr int kOrder[] = {3, 2, 1, 0, -1, 5, 4, -1, 7, 6, -1, 8, 9, -1, 10, 11, 12, 13, 14, 15};
    for (const int index : kOrder) {
        if (index < 0) {
            out.push_back(u'-');
        } else {
            AppendHex(out, value[static_cast<std::size_t>(index)]);
        }
    }
    return true;
}

std::optional<std::u16string> GuidText(Bytes value) {
    std::u16string text;
    if (!AppendGuidText(text, value)) return std::nullopt;
    return text;
}

std::u16string AnsiOrUtf16Text(Bytes value) {
    std::u16string ansi = AnsiToUtf16(value);
    if (ansi.size() == value.size()) return ansi;
    return utf16leText(value);
}

std::u16string Utf16Text(Bytes value) { return utf16leText(value); }

std::optional<std::u16string> CodePageText(Bytes value, std::uint32_t codePage) {
    return DecodeCodePage(codePage, value);
}

}  // namespace pendrel::conversion

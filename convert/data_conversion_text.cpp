#include "convert/data_conversion_text.h"

#include <filesystem>
#include <fstream>
#include <iterator>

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

std::u16string FullHexText(Bytes value) {
    std::u16string text;
    text.reserve(2 * value.size());
    for (const std::uint8_t byte : value) AppendHex(text, byte);
    return text;
}

std::u16string HexText(Bytes value) {
    if (value.size() > kMaxHexBytes) return u"00";
    return FullHexText(value);
}

std::optional<std::u16string> GuidText(Bytes value) {
    if (value.size() != 16) return std::nullopt;
    static constexpr int kOrder[] = {3, 2, 1, 0, -1, 5, 4, -1, 7, 6, -1, 8, 9, -1, 10, 11, 12, 13, 14, 15};
    std::u16string text;
    text.reserve(36);
    for (const int index : kOrder) {
        if (index < 0) {
            text.push_back(u'-');
        } else {
            AppendHex(text, value[static_cast<std::size_t>(index)]);
        }
    }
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

std::optional<std::vector<std::uint8_t>> ScratchFileBytes(const ITEM& value) {
    const std::filesystem::path path(ToUtf8(utf16leText(value.data)));
    if (path.empty()) return std::nullopt;
    // Read in one piece: the file is one value the save wrote a moment ago.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return bytes;
}

}  // namespace pendrel::conversion

#include "tests/support/bytes.h"

#include <algorithm>

namespace pendrel::testsupport {

void putBytes(std::span<std::uint8_t> out, std::size_t offset, std::span<const std::uint8_t> bytes) {
    if (offset > out.size() || out.size() - offset < bytes.size()) {
        throw std::out_of_range("byte copy past the end of the buffer");
    }
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
}

Bytes utf16le(std::u16string_view text) {
    Bytes out;
    out.reserve(text.size() * 2);
    for (char16_t unit : text) appendLE<std::uint16_t>(out, static_cast<std::uint16_t>(unit));
    return out;
}

std::u16string utf16FromUtf8(std::string_view text) {
    std::u16string out;
    std::size_t i = 0;
    auto continuation = [&](std::size_t at) -> std::uint32_t {
        if (at >= text.size() || (static_cast<std::uint8_t>(text[at]) & 0xC0) != 0x80) {
            throw std::invalid_argument("invalid UTF-8 text");
        }
        return static_cast<std::uint8_t>(text[at]) & 0x3Fu;
    };
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::uint32_t cp = 0;
        std::size_t extra = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1Fu;
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0Fu;
            extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07u;
            extra = 3;
        } else {
            throw std::invalid_argument("invalid UTF-8 text");
        }
        for (std::size_t k = 1; k <= extra; ++k) cp = (cp << 6) | continuation(i + k);
        i += extra + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

Bytes rawBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace pendrel::testsupport

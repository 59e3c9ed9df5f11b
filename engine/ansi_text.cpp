#include "engine/ansi_text.h"

namespace pendrel {

std::u16string AnsiToUtf16(std::span<const std::uint8_t> bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    for (const std::uint8_t b : bytes) {
        if (b == 0) break;
        text.push_back(AnsiToUtf16(b));
    }
    return text;
}

}  // namespace pendrel

#include "engine/item.h"

#include "engine/le.h"

namespace pendrel {

ITEM ITEM::fromBytes(std::span<const std::uint8_t> bytes, std::int32_t inFileMark) {
    ITEM item;
    item.data.assign(bytes.begin(), bytes.end());
    item.inFile = inFileMark;
    return item;
}

ITEM ITEM::fromText(std::u16string_view text, std::uint8_t placeholderMark) {
    ITEM item;
    item.data.resize(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        item.data[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        item.data[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    item.placeholder = placeholderMark;
    return item;
}

std::u16string ITEM::text() const { return utf16leText(data); }

bool ITEM::isNullMarker() const { return text() == kNullMarker && data.size() == kNullMarker.size() * 2; }

}  // namespace pendrel

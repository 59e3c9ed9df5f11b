#include "engine/item.h"

#include "engine/le.h"
#include "engine/small_copy.h"

namespace pendrel {

ITEM ITEM::fromBytes(std::span<const std::uint8_t> bytes, std::int32_t inFileMark) {
    ITEM item;
    item.setBytes(bytes, inFileMark);
    return item;
}

ITEM ITEM::fromText(std::u16string_view text, std::uint8_t placeholderMark) {
    ITEM item;
    item.setText(text, placeholderMark);
    return item;
}

void ITEM::setBytes(std::span<const std::uint8_t> bytes, std::int32_t inFileMark) {
    // A row decoded into again mostly gets values of the sizes it had: no growth, no zeroing.
    if (bytes.size() > data.size()) {
        data.assign(bytes.begin(), bytes.end());
    } else {
        data.resize(bytes.size());
        CopyValueBytes(data.data(), bytes.data(), bytes.size());
    }
    inFile = inFileMark;
    placeholder = 0;
    isNull = false;
}

void ITEM::setText(std::u16string_view text, std::uint8_t placeholderMark) {
    data.resize(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        data[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        data[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    inFile = 0;
    placeholder = placeholderMark;
    isNull = false;
}

std::u16string ITEM::text() const { return utf16leText(data); }

bool ITEM::isNullMarker() const { return text() == kNullMarker && data.size() == kNullMarker.size() * 2; }

}  // namespace pendrel

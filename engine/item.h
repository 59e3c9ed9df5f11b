#pragma once
// One decoded column value and one decoded row.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pendrel {

// Marker texts stored in place of a value.
inline constexpr std::u16string_view kNullMarker = u"<NULL>";
inline constexpr std::u16string_view kFormulaMarker = u"Formula based data";

// ITEM::inFile of a complex value (one stored outside its record).
inline constexpr std::int32_t kLargeValueInFile = 1;    // a scratch file's UTF-16 path, or the in-record bytes
inline constexpr std::int32_t kLargeValueInMemory = 2;  // the fetched value's own bytes

// One column value of a decoded row. The bytes are owned; no terminator is
// stored (text() stops at the first zero character, as a terminated buffer would).
//
// A stored NULL has isNull set. Its bytes still spell the NULL marker, which the
// catalog readers compare by text; user-table values are told apart by the flag
// alone, so that a stored text "<NULL>" stays a text. A value without bytes, flag
// or placeholder is a zero-length value (an empty string or binary).
struct ITEM {
    std::vector<std::uint8_t> data;
    std::int32_t inFile = 0;      // non-zero: a complex value (kLargeValueInFile, kLargeValueInMemory)
    std::uint8_t placeholder = 0; // 1: data is a substitute text, not stored bytes
    bool isNull = false;          // a stored NULL

    std::uint32_t length() const { return static_cast<std::uint32_t>(data.size()); }

    static ITEM fromBytes(std::span<const std::uint8_t> bytes, std::int32_t inFile = 0);
    // Stores the text as UTF-16LE code units.
    static ITEM fromText(std::u16string_view text, std::uint8_t placeholder = 0);
    static ITEM null() {
        ITEM item;
        item.setNull();
        return item;
    }
    static ITEM notDecoded() { return fromText(kNullMarker, 1); }
    static ITEM formula() { return fromText(kFormulaMarker, 1); }

    // The same values set in place: every field is set, and the bytes are assigned
    // into the existing vector, so that a row decoded into again keeps its storage.
    void setBytes(std::span<const std::uint8_t> bytes, std::int32_t inFileMark = 0);
    void setText(std::u16string_view text, std::uint8_t placeholderMark = 0);
    void setNull() {
        setText(kNullMarker);
        isNull = true;
    }
    void setNotDecoded() { setText(kNullMarker, 1); }
    void setFormula() { setText(kFormulaMarker, 1); }

    // The bytes read as UTF-16LE up to the first zero character.
    std::u16string text() const;
    // The bytes spell the NULL marker (catalog values); says nothing of isNull.
    bool isNullMarker() const;
    // Neither NULL nor a placeholder nor a complex value, and no bytes.
    bool isEmptyValue() const { return !isNull && placeholder == 0 && inFile == 0 && data.empty(); }

    friend bool operator==(const ITEM&, const ITEM&) = default;
};

// A decoded row: one value per declared column, in column order.
using ROWS = std::vector<ITEM>;

}  // namespace pendrel

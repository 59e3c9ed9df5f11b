#pragma once
// Builds the bytes of one data record: status bytes, fixed part, column count,
// null bitmap and variable-length part. Every stored field can be overridden so
// that tests can craft records that break the format's rules.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "tests/support/bytes.h"

namespace pendrel::testsupport {

inline constexpr std::uint8_t kStatusNullBitmap = 0x10;
inline constexpr std::uint8_t kStatusVariablePart = 0x20;
inline constexpr std::uint16_t kComplexColumnBit = 0x8000;

class RecordBuilder {
public:
    explicit RecordBuilder(std::uint16_t columnCount) : columnCount_(columnCount) {}

    // Fixed part: the bytes that follow the 4-byte record header (offset 4 onwards).
    RecordBuilder& fixed(Bytes bytes);
    // Writes bytes at a record offset (4 or more) inside the fixed part, growing it as needed.
    RecordBuilder& fixedAt(std::size_t recordOffset, std::span<const std::uint8_t> bytes);

    // Null bitmap: present by default; bit k (column k, 0-based) set means NULL.
    RecordBuilder& nullBitmap(bool present);
    RecordBuilder& setNull(std::size_t column, bool isNull = true);
    // Replaces the computed bitmap with exactly these bytes (any length).
    RecordBuilder& rawNullBitmap(Bytes bytes);

    // Appends variable column n (1-based, in call order).
    RecordBuilder& addVariable(Bytes bytes, bool complex = false);
    // Writes the variable part (count and offsets) even when there is no variable column.
    RecordBuilder& variablePart(bool present);

    // Overrides of the stored fields; the physical arrangement of the record stays as built.
    RecordBuilder& statusA(std::uint8_t value);
    RecordBuilder& statusB(std::uint8_t value);
    RecordBuilder& fixedEndField(std::uint16_t value);      // F at offset 2
    RecordBuilder& columnCountField(std::uint16_t value);   // C at offset F
    RecordBuilder& variableCountField(std::uint16_t value); // v after the bitmap
    RecordBuilder& endOffsetEntry(std::size_t index, std::uint16_t rawEntry);  // entry of column index+1

    Bytes build() const;

    // Layout facts of the record as built, for tests that check positions.
    std::uint16_t fixedEnd() const { return static_cast<std::uint16_t>(4 + fixed_.size()); }
    std::size_t bitmapSize() const;
    std::size_t variableCount() const { return variables_.size(); }
    bool hasVariablePart() const { return variablePart_.value_or(!variables_.empty()); }

private:
    struct Variable {
        Bytes bytes;
        bool complex = false;
    };

    std::uint16_t columnCount_;
    Bytes fixed_;
    bool bitmapPresent_ = true;
    std::vector<bool> nulls_;
    std::optional<Bytes> rawBitmap_;
    std::vector<Variable> variables_;
    std::optional<bool> variablePart_;
    std::optional<std::uint8_t> statusA_;
    std::uint8_t statusB_ = 0;
    std::optional<std::uint16_t> fixedEndField_;
    std::optional<std::uint16_t> columnCountField_;
    std::optional<std::uint16_t> variableCountField_;
    std::map<std::size_t, std::uint16_t> endOffsetEntries_;
};

}  // namespace pendrel::testsupport

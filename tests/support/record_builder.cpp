#include "tests/support/record_builder.h"

#include <stdexcept>

namespace pendrel::testsupport {

RecordBuilder& RecordBuilder::fixed(Bytes bytes) {
    fixed_ = std::move(bytes);
    return *this;
}

RecordBuilder& RecordBuilder::fixedAt(std::size_t recordOffset, std::span<const std::uint8_t> bytes) {
    if (recordOffset < 4) throw std::invalid_argument("fixed columns start at record offset 4");
    const std::size_t at = recordOffset - 4;
    if (fixed_.size() < at + bytes.size()) fixed_.resize(at + bytes.size());
    putBytes(fixed_, at, bytes);
    return *this;
}

RecordBuilder& RecordBuilder::nullBitmap(bool present) {
    bitmapPresent_ = present;
    return *this;
}

RecordBuilder& RecordBuilder::setNull(std::size_t column, bool isNull) {
    if (column >= columnCount_) throw std::out_of_range("null bit beyond the column count");
    if (nulls_.size() <= column) nulls_.resize(column + 1, false);
    nulls_[column] = isNull;
    return *this;
}

RecordBuilder& RecordBuilder::rawNullBitmap(Bytes bytes) {
    rawBitmap_ = std::move(bytes);
    return *this;
}

RecordBuilder& RecordBuilder::addVariable(Bytes bytes, bool complex) {
    variables_.push_back({std::move(bytes), complex});
    return *this;
}

RecordBuilder& RecordBuilder::variablePart(bool present) {
    variablePart_ = present;
    return *this;
}

RecordBuilder& RecordBuilder::statusA(std::uint8_t value) {
    statusA_ = value;
    return *this;
}

RecordBuilder& RecordBuilder::statusB(std::uint8_t value) {
    statusB_ = value;
    return *this;
}

RecordBuilder& RecordBuilder::fixedEndField(std::uint16_t value) {
    fixedEndField_ = value;
    return *this;
}

RecordBuilder& RecordBuilder::columnCountField(std::uint16_t value) {
    columnCountField_ = value;
    return *this;
}

RecordBuilder& RecordBuilder::variableCountField(std::uint16_t value) {
    variableCountField_ = value;
    return *this;
}

RecordBuilder& RecordBuilder::endOffsetEntry(std::size_t index, std::uint16_t rawEntry) {
    endOffsetEntries_[index] = rawEntry;
    return *this;
}

std::size_t RecordBuilder::bitmapSize() const {
    if (!bitmapPresent_) return 0;
    if (rawBitmap_) return rawBitmap_->size();
    return (static_cast<std::size_t>(columnCount_) + 7) / 8;
}

Bytes RecordBuilder::build() const {
    const bool varPart = hasVariablePart();
    std::uint8_t a = 0;
    if (bitmapPresent_) a |= kStatusNullBitmap;
    if (varPart) a |= kStatusVariablePart;

    Bytes out;
    out.push_back(statusA_.value_or(a));
    out.push_back(statusB_);
    appendLE<std::uint16_t>(out, fixedEndField_.value_or(fixedEnd()));
    appendBytes(out, fixed_);
    appendLE<std::uint16_t>(out, columnCountField_.value_or(columnCount_));

    if (bitmapPresent_) {
        if (rawBitmap_) {
            appendBytes(out, *rawBitmap_);
        } else {
            Bytes bitmap(bitmapSize(), 0);
            for (std::size_t k = 0; k < nulls_.size(); ++k) {
                if (nulls_[k]) bitmap[k / 8] = static_cast<std::uint8_t>(bitmap[k / 8] | (1u << (k % 8)));
            }
            appendBytes(out, bitmap);
        }
    }

    if (varPart) {
        appendLE<std::uint16_t>(out, variableCountField_.value_or(static_cast<std::uint16_t>(variables_.size())));
        std::size_t end = out.size() + 2 * variables_.size();
        for (std::size_t i = 0; i < variables_.size(); ++i) {
            end += variables_[i].bytes.size();
            if (end > 0x1FFF) throw std::length_error("variable column ends beyond offset 8191");
            auto entry = static_cast<std::uint16_t>(end);
            if (variables_[i].complex) entry = static_cast<std::uint16_t>(entry | kComplexColumnBit);
            if (auto it = endOffsetEntries_.find(i); it != endOffsetEntries_.end()) entry = it->second;
            appendLE<std::uint16_t>(out, entry);
        }
        for (const Variable& v : variables_) appendBytes(out, v.bytes);
    }
    return out;
}

}  // namespace pendrel::testsupport

#include "tables/record_decoder.h"

#include <optional>

#include "engine/record.h"
#include "engine/recovery_session.h"
#include "tables/large_value_reader.h"
#include "tables/large_value_root.h"
#include "tables/large_value_scratch.h"

namespace pendrel {
namespace {

constexpr std::uint32_t kText = 35;
constexpr std::uint32_t kNText = 99;
constexpr std::uint32_t kVarBinary = 165;
constexpr std::uint32_t kVarChar = 167;
constexpr std::uint32_t kNVarChar = 231;

constexpr std::uint32_t kFirstFixedOffset = 4;  // after status bytes and F

ITEM FixedValue(PageView page, const RecordCut& cut, const ColumnPlan& column) {
    const std::uint64_t width = column.isBitValue() ? 1 : column.length;
    // Fixed values are read only where the record keeps them, in 4..F-1. An offset
    // past the record's fixed part (a column added to the table after the row was
    // written, or a damaged record) would land on the column count, the null bitmap
    // or the variable part; such a column is NULL rather than those bytes.
    if (column.fixedOffset < kFirstFixedOffset || column.fixedOffset + width > cut.fixedEnd) return ITEM::null();
    const auto bytes = FixedColumnBytes(page, cut, column.fixedOffset, static_cast<std::uint32_t>(width));
    if (!bytes) return ITEM::null();
    if (!column.isBitValue()) return ITEM::fromBytes(*bytes);
    if (column.bitPosition > 7) return ITEM::null();  // names no bit of the byte
    const std::uint8_t bit = (*bytes)[0] & static_cast<std::uint8_t>(1u << column.bitPosition);
    return ITEM::fromBytes(std::span<const std::uint8_t>(&bit, 1));
}

bool ShouldResolve(const CVantorSQLParser& session, std::uint32_t typeId) {
    if (session.exporting) return true;
    return typeId == kText || typeId == kNText || typeId == kVarChar || typeId == kNVarChar;
}

// The in-record bytes of a complex value are a 16-byte text pointer (text, ntext,
// image) or an in-row root: a 12-byte header and 12-byte entries (the large-value
// types, and values of variable-length columns moved out of an oversized row). A
// varbinary value is always read as a root. So is a root-shaped value of any other
// type: read as a pointer, the header's timestamp would be taken for a page number.
bool HoldsInRowRoot(std::uint32_t typeId, std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kRootHeader = 12, kRootEntry = 12;
    if (typeId == kVarBinary) return true;
    return bytes.size() >= kRootHeader + kRootEntry && (bytes.size() - kRootHeader) % kRootEntry == 0;
}

ITEM VariableValue(CVantorSQLParser& session, PageView page, const RecordCut& cut, const ColumnPlan& column) {
    std::int32_t n = column.variableNumber;
    if (n > static_cast<std::int32_t>(cut.variableColumnCount())) n = column.fallbackNumber;
    if (n <= 0) return ITEM::null();
    const std::optional<VariableColumnBytes> value = VariableColumnValue(page, cut, static_cast<std::size_t>(n));
    if (!value) return ITEM::null();
    if (!value->complex || !ShouldResolve(session, column.typeId)) {
        return ITEM::fromBytes(value->bytes, value->complex ? 1 : 0);
    }
    const std::filesystem::path file = HoldsInRowRoot(column.typeId, value->bytes)
                                           ? InRowRootToFile(session, value->bytes)
                                           : LargeValueToFile(session, value->bytes);
    ITEM item = ITEM::fromText(ScratchPathText(file));
    item.inFile = 1;
    return item;
}

ITEM DecodeColumn(CVantorSQLParser& session, PageView page, const RecordCut& cut, const ColumnPlan& column) {
    switch (column.source) {
        case ColumnSource::NotDecoded: return ITEM::notDecoded();
        case ColumnSource::Formula: return ITEM::formula();
        case ColumnSource::Fixed:
        case ColumnSource::Variable: break;
    }
    if (cut.isNull(column.nullBit)) return ITEM::null();
    return column.source == ColumnSource::Fixed ? FixedValue(page, cut, column)
                                                : VariableValue(session, page, cut, column);
}

}  // namespace

void DecodeRecord(CVantorSQLParser& session, std::uint16_t r, PageView page, std::span<const ColumnPlan> plan,
                  ROWS& out) {
    const std::optional<RecordCut> cut = CutRecord(page, r);
    if (!cut) return;
    out.reserve(out.size() + plan.size());
    for (const ColumnPlan& column : plan) out.push_back(DecodeColumn(session, page, *cut, column));
}

void DecodeRecord(CVantorSQLParser& session, std::uint16_t r, PageView page, const CSysTableReader& layout,
                  ROWS& out) {
    DecodeRecord(session, r, page, PlanColumns(layout, session.IsSql2000()), out);
}

}  // namespace pendrel

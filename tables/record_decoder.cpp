#include "tables/record_decoder.h"

#include <optional>
#include <variant>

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

// A value the record should hold but that cannot be read from it.
struct Undecodable {};

std::variant<ITEM, Undecodable> FixedValue(PageView page, const RecordCut& cut, const ColumnPlan& column) {
    const std::uint64_t width = column.isBitValue() ? 1 : column.length;
    // Fixed values are read only where the record keeps them, in 4..F-1. An offset
    // past the record's fixed part would land on the column count, the null bitmap or
    // the variable part. When the catalog's null bit says the record holds the column,
    // such an offset is damage; without it, it is taken for a column added to the
    // table after the row was written, which is NULL.
    if (column.fixedOffset < kFirstFixedOffset || column.fixedOffset + width > cut.fixedEnd) {
        if (column.nullBitFromCatalog) return Undecodable{};
        return ITEM::null();
    }
    const auto bytes = FixedColumnBytes(page, cut, column.fixedOffset, static_cast<std::uint32_t>(width));
    if (!bytes) return Undecodable{};
    if (!column.isBitValue()) return ITEM::fromBytes(*bytes);
    if (column.bitPosition > 7) return Undecodable{};  // names no bit of the byte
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

std::variant<ITEM, Undecodable> VariableValue(CVantorSQLParser& session, PageView page, const RecordCut& cut,
                                              const ColumnPlan& column) {
    const std::int32_t n = column.variableNumber;
    if (n <= 0) return Undecodable{};
    // Trailing variable columns without a value are left out of the record: with its
    // null bit clear, such a column holds a zero-length value.
    if (static_cast<std::size_t>(n) > cut.variableColumnCount()) return ITEM::fromBytes({});
    const std::optional<VariableColumnBytes> value = VariableColumnValue(page, cut, static_cast<std::size_t>(n));
    if (!value) return Undecodable{};
    if (value->bytes.empty()) return ITEM::fromBytes({});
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

// A column the record does not reach: its null bit lies beyond the record's column
// count, so the column was added to the table after the row was written. Such a row
// reads the column as NULL. (A column added NOT NULL with a default is either written
// into every row by the ALTER TABLE, or, from 2012 on, kept as a default in the
// catalog that this decoder does not read; the second case also comes out as NULL.)
bool AddedAfterTheRow(const RecordCut& cut, const ColumnPlan& column) {
    return column.nullBitFromCatalog && column.nullBit >= cut.columnCount;
}

ITEM DecodeColumn(CVantorSQLParser& session, PageView page, const RecordCut& cut, const ColumnPlan& column,
                  std::size_t k, DecodeTally* tally) {
    switch (column.source) {
        case ColumnSource::NotDecoded:
            if (tally != nullptr) tally->CountValue(k);
            return ITEM::notDecoded();
        case ColumnSource::Formula: return ITEM::formula();
        case ColumnSource::Fixed:
        case ColumnSource::Variable: break;
    }
    if (AddedAfterTheRow(cut, column) || cut.isNull(column.nullBit)) return ITEM::null();
    std::variant<ITEM, Undecodable> value = column.source == ColumnSource::Fixed
                                                ? FixedValue(page, cut, column)
                                                : VariableValue(session, page, cut, column);
    if (ITEM* item = std::get_if<ITEM>(&value)) return std::move(*item);
    if (tally != nullptr) tally->CountValue(k);
    return ITEM::null();
}

}  // namespace

void DecodeRecord(CVantorSQLParser& session, std::uint16_t r, PageView page, std::span<const ColumnPlan> plan,
                  ROWS& out, DecodeTally* tally) {
    const std::optional<RecordCut> cut = CutRecord(page, r);
    if (!cut) return;
    out.reserve(out.size() + plan.size());
    for (std::size_t k = 0; k < plan.size(); ++k) out.push_back(DecodeColumn(session, page, *cut, plan[k], k, tally));
}

void DecodeRecord(CVantorSQLParser& session, std::uint16_t r, PageView page, const CSysTableReader& layout,
                  ROWS& out) {
    DecodeRecord(session, r, page, PlanColumns(layout, session.IsSql2000()), out);
}

}  // namespace pendrel

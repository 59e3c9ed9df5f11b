#include "tables/record_decoder.h"

#include <optional>
#include <variant>

#include "engine/record.h"
#include "engine/recovery_session.h"
#include "tables/column_placeholder.h"
#include "tables/complex_value.h"
#include "tables/compressed_record.h"
#include "tables/compressed_record_decoder.h"
#include "tables/sparse_vector.h"
#include "tables/vardecimal.h"

namespace pendrel {
namespace {

constexpr std::uint32_t kDecimal = 106;
constexpr std::uint32_t kNumeric = 108;

constexpr std::uint32_t kFirstFixedOffset = 4;  // after status bytes and F

using Undecodable = UndecodableValue;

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

std::variant<ITEM, Undecodable> VarDecimalItem(std::span<const std::uint8_t> bytes, const ColumnPlan& column) {
    const auto decimal = VarDecimalToDecimal(bytes, column.scale, column.length);
    if (!decimal) return Undecodable{};
    return ITEM::fromBytes(*decimal);
}

std::variant<ITEM, Undecodable> VariableValue(CVantorSQLParser& session, PageView page, const RecordCut& cut,
                                              const ColumnPlan& column) {
    const std::int32_t n = column.variableNumber;
    if (n <= 0) return Undecodable{};
    // Trailing variable columns without a value are left out of the record: with its
    // null bit clear, such a column holds a zero-length value.
    // A decimal kept among the variable columns is stored in the vardecimal form, where
    // no bytes stand for 0.
    const bool varDecimal = column.typeId == kDecimal || column.typeId == kNumeric;
    if (static_cast<std::size_t>(n) > cut.variableColumnCount()) {
        return varDecimal ? VarDecimalItem({}, column) : ITEM::fromBytes({});
    }
    const std::optional<VariableColumnBytes> value = VariableColumnValue(page, cut, static_cast<std::size_t>(n));
    if (!value) return Undecodable{};
    if (value->complex && !value->bytes.empty()) {
        std::optional<ITEM> item = ComplexColumnValue(session, column.typeId, value->bytes);
        if (!item) return Undecodable{};
        return std::move(*item);
    }
    if (varDecimal) return VarDecimalItem(value->bytes, column);
    return ITEM::fromBytes(value->bytes);
}

// The record's sparse values, read when the first sparse column asks for them.
class SparseValues {
public:
    SparseValues(PageView page, const RecordCut& cut) : page_(page), cut_(cut) {}

    // Nothing when the record's sparse vector is damaged.
    const std::vector<SparseValue>* Get() {
        if (!read_) {
            read_ = true;
            const std::span<const std::uint8_t> vector = FindSparseVector(page_, cut_);
            if (!vector.empty()) {
                std::optional<std::vector<SparseValue>> values = ReadSparseVector(vector);
                damaged_ = !values;
                if (values) values_ = std::move(*values);
            }
        }
        return damaged_ ? nullptr : &values_;
    }

private:
    PageView page_;
    const RecordCut& cut_;
    bool read_ = false;
    bool damaged_ = false;
    std::vector<SparseValue> values_;
};

// A sparse column's value: NULL when the vector does not name the column. A fixed-length
// type keeps its usual bytes there (a bit column one byte), so any other width is damage.
std::variant<ITEM, Undecodable> SparseColumnValue(SparseValues& sparse, const ColumnPlan& column) {
    const std::vector<SparseValue>* values = sparse.Get();
    if (values == nullptr) return Undecodable{};
    for (const SparseValue& value : *values) {
        if (value.columnId != column.columnId) continue;
        // A value kept outside the record: its root is not the value, and how the server
        // reaches such a value from the sparse vector is not known here.
        if (value.complex) return Undecodable{};
        if (!IsFixedLengthType(column.typeId)) return ITEM::fromBytes(value.bytes);
        const std::size_t width = column.isBitValue() ? 1 : column.length;
        if (value.bytes.size() != width) return Undecodable{};
        if (!column.isBitValue()) return ITEM::fromBytes(value.bytes);
        const std::uint8_t bit = value.bytes[0] & 1u;
        return ITEM::fromBytes(std::span<const std::uint8_t>(&bit, 1));
    }
    return ITEM::null();
}

// A column the record does not reach: its null bit lies beyond the record's column
// count, so the column was added to the table after the row was written.
bool AddedAfterTheRow(const RecordCut& cut, const ColumnPlan& column) {
    return column.nullBitFromCatalog && column.nullBit >= cut.columnCount;
}

ITEM DecodeColumn(CVantorSQLParser& session, PageView page, const RecordCut& cut, SparseValues& sparse,
                  const ColumnPlan& column, std::size_t k, DecodeTally* tally) {
    if (std::optional<ITEM> placeholder = PlaceholderValue(column, k, tally)) return std::move(*placeholder);
    // Every branch below sets the value: no NULL item is made for nothing.
    std::variant<ITEM, Undecodable> value = Undecodable{};
    if (column.source == ColumnSource::Sparse) {
        value = SparseColumnValue(sparse, column);
    } else if (AddedAfterTheRow(cut, column)) {
        value = EarlierRowsItem(column);
    } else if (cut.isNull(column.nullBit)) {
        return ITEM::null();
    } else {
        value = column.source == ColumnSource::Fixed ? FixedValue(page, cut, column)
                                                     : VariableValue(session, page, cut, column);
    }
    if (ITEM* item = std::get_if<ITEM>(&value)) return std::move(*item);
    if (tally != nullptr) tally->CountValue(k);
    return ITEM::null();
}

}  // namespace

std::variant<ITEM, UndecodableValue> EarlierRowsItem(const ColumnPlan& column) {
    switch (column.earlierRows.kind) {
        case EarlierRowsValue::Kind::Null: return ITEM::null();
        case EarlierRowsValue::Kind::Value: return ITEM::fromBytes(column.earlierRows.bytes);
        case EarlierRowsValue::Kind::Unreadable: break;
    }
    return UndecodableValue{};
}

void DecodeRecord(CVantorSQLParser& session, std::uint16_t r, PageView page, std::span<const ColumnPlan> plan,
                  ROWS& out, DecodeTally* tally, DataCompression compression) {
    session.largeValueMemory.StartRow();
    // Row- and page-compressed records (2008 and later) mark their format in the header
    // byte. Only a compressed table's records are taken for such: elsewhere the bit is
    // damage, and the record is cut as it always was.
    const bool compressedTable = compression != DataCompression::None && !session.IsSql2000();
    if (compressedTable && r < kPageSize && IsCompressedRecordHeader(page[r])) {
        DecodeCompressedRecord(session, r, page, plan, out, tally, compression);
        return;
    }
    const std::optional<RecordCut> cut = CutRecord(page, r);
    if (!cut) return;
    out.reserve(out.size() + plan.size());
    SparseValues sparse(page, *cut);
    for (std::size_t k = 0; k < plan.size(); ++k) {
        out.push_back(DecodeColumn(session, page, *cut, sparse, plan[k], k, tally));
    }
}

void DecodeRecord(CVantorSQLParser& session, std::uint16_t r, PageView page, const CSysTableReader& layout,
                  ROWS& out) {
    DecodeRecord(session, r, page, PlanColumns(layout, session.IsSql2000()), out, nullptr, layout.Compression());
}

}  // namespace pendrel

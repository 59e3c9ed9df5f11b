#include "tables/record_decoder.h"

#include <optional>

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

// The value readers below set every field of `out` and return true, or return false
// when the value the record should hold cannot be read (the caller then stores NULL).

bool FixedValue(PageView page, const RecordCut& cut, const ColumnPlan& column, ITEM& out) {
    const std::uint64_t width = column.isBitValue() ? 1 : column.length;
    // Fixed values are read only where the record keeps them, in 4..F-1. An offset
    // past the record's fixed part would land on the column count, the null bitmap or
    // the variable part. When the catalog's null bit says the record holds the column,
    // such an offset is damage; without it, it is taken for a column added to the
    // table after the row was written, which is NULL.
    if (column.fixedOffset < kFirstFixedOffset || column.fixedOffset + width > cut.fixedEnd) {
        if (column.nullBitFromCatalog) return false;
        out.setNull();
        return true;
    }
    const auto bytes = FixedColumnBytes(page, cut, column.fixedOffset, static_cast<std::uint32_t>(width));
    if (!bytes) return false;
    if (!column.isBitValue()) {
        out.setBytes(*bytes);
        return true;
    }
    if (column.bitPosition > 7) return false;  // names no bit of the byte
    const std::uint8_t bit = (*bytes)[0] & static_cast<std::uint8_t>(1u << column.bitPosition);
    out.setBytes(std::span<const std::uint8_t>(&bit, 1));
    return true;
}

bool VarDecimalValue(std::span<const std::uint8_t> bytes, const ColumnPlan& column, ITEM& out) {
    const auto decimal = VarDecimalToDecimal(bytes, column.scale, column.length);
    if (!decimal) return false;
    out.setBytes(*decimal);
    return true;
}

bool VariableValue(CVantorSQLParser& session, PageView page, const RecordCut& cut, const ColumnPlan& column,
                   ITEM& out) {
    const std::int32_t n = column.variableNumber;
    if (n <= 0) return false;
    // Trailing variable columns without a value are left out of the record: with its
    // null bit clear, such a column holds a zero-length value.
    // A decimal kept among the variable columns is stored in the vardecimal form, where
    // no bytes stand for 0.
    const bool varDecimal = column.typeId == kDecimal || column.typeId == kNumeric;
    if (static_cast<std::size_t>(n) > cut.variableColumnCount()) {
        if (varDecimal) return VarDecimalValue({}, column, out);
        out.setBytes({});
        return true;
    }
    const std::optional<VariableColumnBytes> value = VariableColumnValue(page, cut, static_cast<std::size_t>(n));
    if (!value) return false;
    if (value->complex && !value->bytes.empty()) {
        std::optional<ITEM> item = ComplexColumnValue(session, column.typeId, value->bytes);
        if (!item) return false;
        out = std::move(*item);
        return true;
    }
    if (varDecimal) return VarDecimalValue(value->bytes, column, out);
    out.setBytes(value->bytes);
    return true;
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
bool SparseColumnValue(SparseValues& sparse, const ColumnPlan& column, ITEM& out) {
    const std::vector<SparseValue>* values = sparse.Get();
    if (values == nullptr) return false;
    for (const SparseValue& value : *values) {
        if (value.columnId != column.columnId) continue;
        // A value kept outside the record: its root is not the value, and how the server
        // reaches such a value from the sparse vector is not known here.
        if (value.complex) return false;
        const std::size_t width = column.isBitValue() ? 1 : column.length;
        const bool fixed = IsFixedLengthType(column.typeId);
        if (fixed && value.bytes.size() != width) return false;
        if (fixed && column.isBitValue()) {
            const std::uint8_t bit = value.bytes[0] & 1u;
            out.setBytes(std::span<const std::uint8_t>(&bit, 1));
        } else {
            out.setBytes(value.bytes);
        }
        return true;
    }
    out.setNull();
    return true;
}

// A column the record does not reach: its null bit lies beyond the record's column
// count, so the column was added to the table after the row was written.
bool AddedAfterTheRow(const RecordCut& cut, const ColumnPlan& column) {
    return column.nullBitFromCatalog && column.nullBit >= cut.columnCount;
}

void DecodeColumn(CVantorSQLParser& session, PageView page, const RecordCut& cut, SparseValues& sparse,
                  const ColumnPlan& column, std::size_t k, DecodeTally* tally, ITEM& out) {
    if (SetPlaceholderValue(column, k, tally, out)) return;
    bool read = false;
    if (column.source == ColumnSource::Sparse) {
        read = SparseColumnValue(sparse, column, out);
    } else if (AddedAfterTheRow(cut, column)) {
        read = SetEarlierRowsValue(column, out);
    } else if (cut.isNull(column.nullBit)) {
        out.setNull();
        return;
    } else {
        read = column.source == ColumnSource::Fixed ? FixedValue(page, cut, column, out)
                                                    : VariableValue(session, page, cut, column, out);
    }
    if (read) return;
    if (tally != nullptr) tally->CountValue(k);
    out.setNull();
}

}  // namespace

bool SetEarlierRowsValue(const ColumnPlan& column, ITEM& out) {
    switch (column.earlierRows.kind) {
        case EarlierRowsValue::Kind::Null: out.setNull(); return true;
        case EarlierRowsValue::Kind::Value: out.setBytes(column.earlierRows.bytes); return true;
        case EarlierRowsValue::Kind::Unreadable: break;
    }
    return false;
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
    if (!cut) {
        out.clear();
        return;
    }
    out.resize(plan.size());
    SparseValues sparse(page, *cut);
    for (std::size_t k = 0; k < plan.size(); ++k) {
        DecodeColumn(session, page, *cut, sparse, plan[k], k, tally, out[k]);
    }
}

void DecodeRecord(CVantorSQLParser& session, std::uint16_t r, PageView page, const CSysTableReader& layout,
                  ROWS& out) {
    DecodeRecord(session, r, page, PlanColumns(layout, session.IsSql2000()), out, nullptr, layout.Compression());
}

}  // namespace pendrel

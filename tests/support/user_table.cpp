/*
 * Turns column definitions and row values into the bytes of a stored record. recordLayout gives
 * each column a place, and encodeUserRecord follows that layout to fill the fixed part, the null
 * bits and the variable columns. Values too large for the row go to a LobStore, and the record
 * keeps the pointer or root it returns. Columns without a place in the record are gathered into
 * one sparse vector, added as the last variable column. The sign of a column's offset ties the two
 * steps together: fixed places are 4 or more, variable ones negative.
 */
#include "tests/support/user_table.h"

#include <algorithm>
#include <stdexcept>

#include "tests/support/lob_store.h"
#include "tests/support/record_builder.h"
#include "tests/support/value_encoding.h"

namespace pendrel::testsupport {

// Types not listed, including text, image and xml, go to the variable part, even where what they
// keep in the row has a constant size.
bool storedInFixedPart(std::uint8_t type) {
    using namespace sqltype;
    switch (type) {
        case kUniqueIdentifier: case kDate: case kTime: case kDateTime2: case kDateTimeOffset:
        case kTinyInt: case kSmallInt: case kInt: case kSmallDateTime: case kReal: case kMoney:
        case kDateTime: case kFloat: case kBit: case kDecimal: case kNumeric: case kSmallMoney:
        case kBigInt: case kBinary: case kChar: case kTimestamp: case kNChar:
            return true;
        default:
            return false;
    }
}

// A negative length marks the max form of varchar, nvarchar and varbinary; with an ordinary length
// they are not large types, though a value may still overflow the row.
bool isLargeValueType(const ColumnDef& column) {
    using namespace sqltype;
    switch (column.type) {
        case kImage: case kText: case kNText: case kXml: return true;
        case kVarBinary: case kVarChar: case kNVarChar: return column.length < 0;
        default: return false;
    }
}

// An explicit length wins, including -1. Otherwise it follows from the type: at scale 7 a time
// takes 5 bytes, a datetime2 adds 3 for the date (8), and a datetimeoffset adds 2 more for the
// offset (10). Types such as char and varchar have no default and throw.
std::int16_t storedLength(const ColumnDef& column) {
    using namespace sqltype;
    if (column.length != 0) return column.length;
    switch (column.type) {
        case kTinyInt: case kBit: return 1;
        case kSmallInt: return 2;
        case kInt: case kReal: case kSmallMoney: case kSmallDateTime: return 4;
        case kBigInt: case kFloat: case kMoney: case kDateTime: case kTimestamp: return 8;
        // For image, text and ntext this is the size of the text pointer, not of the value.
        case kUniqueIdentifier: case kImage: case kText: case kNText: return 16;
        case kDate: return 3;
        case kTime: return static_cast<std::int16_t>(encode::timeLength(column.scale));
        case kDateTime2: return static_cast<std::int16_t>(encode::timeLength(column.scale) + 3);
        case kDateTimeOffset: return static_cast<std::int16_t>(encode::timeLength(column.scale) + 5);
        case kDecimal: case kNumeric: return static_cast<std::int16_t>(encode::decimalLength(column.precision));
        default: throw std::invalid_argument("column " + column.name + " needs a length");
    }
}

// Returns 0 for types without a collation; a character column whose own collation is 0 gets the
// default.
std::int32_t columnCollation(const ColumnDef& column) {
    using namespace sqltype;
    const bool character = column.type == kChar || column.type == kVarChar || column.type == kText ||
                           column.type == kNChar || column.type == kNVarChar || column.type == kNText;
    if (!character) return 0;
    return column.collation != 0 ? column.collation : kDefaultCollation;
}

// For int, bit, char(5), bit, varchar the offsets are 4, 8, 9, 8 and -1. The second bit shares
// byte 8 at position 1, although a char lies between them, and fixedEnd is 14.
RecordLayout recordLayout(const std::vector<ColumnDef>& columns) {
    RecordLayout layout;
    // The fixed columns follow the record's 4 header bytes.
    std::size_t cursor = 4;
    std::size_t bitByte = 0;
    std::uint8_t bitsUsed = 8;  // no open bit byte
    std::int16_t variables = 0;
    for (const ColumnDef& column : columns) {
        StoredColumn stored;
        if (!column.storedInRecordPlace()) {
            // kept in the sparse vector, or not at all
        } else if (column.type == sqltype::kBit) {
            // Starting at 8 makes the first bit column open a byte; the ninth opens another at the
            // cursor.
            if (bitsUsed == 8) {
                bitByte = cursor++;
                bitsUsed = 0;
            }
            stored.offset = static_cast<std::int16_t>(bitByte);
            stored.bitPos = bitsUsed++;
        } else if (storedInFixedPart(column.type)) {
            stored.offset = static_cast<std::int16_t>(cursor);
            cursor += static_cast<std::size_t>(storedLength(column));
        } else {
            // Variable columns are numbered from -1 downwards, which keeps them apart from fixed
            // offsets.
            stored.offset = static_cast<std::int16_t>(-++variables);
        }
        layout.columns.push_back(stored);
    }
    if (cursor > 8000) throw std::length_error("fixed part too long");
    layout.fixedEnd = static_cast<std::uint16_t>(cursor);
    layout.variableColumns = static_cast<std::uint16_t>(variables);
    return layout;
}

namespace {

// Plain bytes stay in the row. A LargeValue is stored outside it, and the returned flag marks the
// bytes as complex. The caller has already dealt with nulls.
Blob variableValue(const ColumnDef& column, const FieldValue& value, LobStore* lobs) {
    if (const auto* bytes = std::get_if<Bytes>(&value)) return {*bytes, false};
    const auto& large = std::get<LargeValue>(value);
    if (lobs == nullptr) throw std::invalid_argument("column " + column.name + ": no store for large values");
    using namespace sqltype;
    const bool pointer = column.type == kText || column.type == kNText || column.type == kImage;
    if (pointer) return {lobs->storeWithTextPointer(large.bytes), true};
    const bool sized = column.type == kVarChar || column.type == kNVarChar || column.type == kVarBinary;
    // A column with a declared length uses the row-overflow form; max columns and the remaining
    // types, such as xml, use an in-row root.
    if (sized && column.length != -1) return {lobs->storeRowOverflow(large.bytes), true};
    return {lobs->storeWithInRowRoot(large.bytes), true};
}

}  // namespace

// Lays out the kind, the count, the column ids, the end offsets and then the data. Flags missing
// from complex count as false.
Bytes sparseVector(const std::vector<std::pair<std::uint16_t, Bytes>>& values, const std::vector<bool>& complex) {
    Bytes vector;
    const auto put16 = [&vector](std::size_t v) {
        vector.push_back(static_cast<std::uint8_t>(v));
        vector.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    put16(5);  // the sparse vector's complex-column kind
    put16(values.size());
    for (const auto& [columnId, bytes] : values) put16(columnId);
    // Offsets count from the start of the vector, past 4 header bytes and 4 bytes per value. Two
    // values of 4 and 2 bytes therefore end at 16 and 18.
    std::size_t end = 4 + 4 * values.size();
    for (std::size_t i = 0; i < values.size(); ++i) {
        end += values[i].second.size();
        // The high bit of an end offset marks a complex value, which leaves 15 bits for the
        // offset.
        put16(i < complex.size() && complex[i] ? (end | 0x8000) : end);
    }
    for (const auto& [columnId, bytes] : values) vector.insert(vector.end(), bytes.begin(), bytes.end());
    return vector;
}

// Null bits count from 1, and 0 means the column takes its position: k = 0 gives 1.
std::uint16_t nullBitOf(const ColumnDef& column, std::size_t k) {
    return column.nullBit != 0 ? column.nullBit : static_cast<std::uint16_t>(k + 1);
}

// Joins the seed as the starting value, the increment, the seed again and a final byte of 1. An
// int identity(1,1) gives 13 bytes; a column without identity gives none.
Bytes identityValue(const ColumnDef& column) {
    if (!column.identity) return {};
    const auto integer = [](std::int64_t v, std::size_t width) {
        Bytes out;
        // The unsigned cast keeps two's complement for negative numbers: -1 in two bytes is FF FF.
        for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
        return out;
    };
    const auto one = [&](std::int64_t v) {
        using namespace sqltype;
        switch (column.type) {
            case kTinyInt: return integer(v, 1);
            case kSmallInt: return integer(v, 2);
            case kBigInt: return integer(v, 8);
            case kDecimal: case kNumeric: return encode::decimal(std::to_string(v), column.precision, 0);
            default: return integer(v, 4);
        }
    };
    Bytes value = one(column.identity->seed);
    const Bytes increment = one(column.identity->increment), seed = one(column.identity->seed);
    value.insert(value.end(), increment.begin(), increment.end());
    value.insert(value.end(), seed.begin(), seed.end());
    value.push_back(1);
    return value;
}

Bytes encodeUserRecord(const std::vector<ColumnDef>& allColumns, const RecordLayout& allLayout, const UserRow& row,
                       LobStore* lobs) {
    if (row.size() > allColumns.size()) throw std::invalid_argument("row has the wrong number of values");
    // A shorter row predates the columns it has no values for.
    const std::vector<ColumnDef> columns(allColumns.begin(), allColumns.begin() + static_cast<std::ptrdiff_t>(row.size()));
    // A shorter row needs its own layout, since its fixed part and its variable count may be
    // smaller than the full table's.
    const RecordLayout layout = row.size() == allColumns.size() ? allLayout : recordLayout(columns);
    std::size_t columnCount = 0;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        // The count is the highest null bit in use, not the number of columns: bits 1, 2 and 5
        // give 5, so setNull has room for each.
        if (columns[k].storedInRecordPlace()) columnCount = std::max<std::size_t>(columnCount, nullBitOf(columns[k], k));
    }
    columnCount = std::max<std::size_t>(columnCount, 1);
    RecordBuilder record(static_cast<std::uint16_t>(columnCount));
    // The buffer omits the 4 header bytes, so offsets below are reduced by 4. Zero filling gives
    // null fixed columns and unset bits their content.
    Bytes fixed(layout.fixedEnd - 4u, 0);
    std::vector<std::optional<Blob>> variables(layout.variableColumns);
    std::vector<std::pair<std::uint16_t, Bytes>> sparseValues;
    std::vector<bool> sparseComplex;

    for (std::size_t k = 0; k < columns.size(); ++k) {
        const ColumnDef& column = columns[k];
        const StoredColumn& stored = layout.columns[k];
        const FieldValue& value = row[k];
        if (!column.storedInRecordPlace()) {
            // A null sparse value is simply absent from the vector and sets no null bit.
            if (std::holds_alternative<SqlNull>(value)) continue;
            if (column.columnSet) throw std::invalid_argument("column " + column.name + ": a column set stores nothing");
            if (const auto* large = std::get_if<LargeValue>(&value)) {
                if (lobs == nullptr) throw std::invalid_argument("column " + column.name + ": no store for large values");
                sparseValues.emplace_back(static_cast<std::uint16_t>(k + 1), lobs->storeWithInRowRoot(large->bytes));
                sparseComplex.push_back(true);
                continue;
            }
            sparseValues.emplace_back(static_cast<std::uint16_t>(k + 1), std::get<Bytes>(value));
            sparseComplex.push_back(false);
            continue;
        }
        if (std::holds_alternative<SqlNull>(value)) {
            if (!column.nullable) throw std::invalid_argument("column " + column.name + " is not nullable");
            // setNull counts from 0, nullBitOf from 1.
            record.setNull(nullBitOf(column, k) - 1u);
            continue;
        }
        if (stored.offset >= 4) {
            const auto* bytes = std::get_if<Bytes>(&value);
            if (bytes == nullptr) throw std::invalid_argument("column " + column.name + " is fixed-length");
            const auto at = static_cast<std::size_t>(stored.offset) - 4;
            if (column.type == sqltype::kBit) {
                if (bytes->size() != 1) throw std::invalid_argument("bit value must be one byte");
                // Any nonzero byte sets the bit. OR keeps the neighbours sharing the byte:
                // position 1 adds 2.
                if ((*bytes)[0] != 0) fixed[at] = static_cast<std::uint8_t>(fixed[at] | (1u << stored.bitPos));
                continue;
            }
            if (bytes->size() != static_cast<std::size_t>(storedLength(column))) {
                throw std::invalid_argument("column " + column.name + ": value has the wrong length");
            }
            putBytes(fixed, at, *bytes);
        } else {
            // Offset -1 maps to index 0. Null columns leave their entry unset.
            variables[static_cast<std::size_t>(-stored.offset) - 1] = variableValue(column, value, lobs);
        }
    }

    record.fixed(std::move(fixed));
    // Trailing nulls are dropped to shorten the record: a, null, b, null keeps three entries.
    std::size_t count = variables.size();
    // The sparse vector follows every variable column, so none is left out before it.
    if (sparseValues.empty()) {
        while (count > 0 && !variables[count - 1]) --count;
    }
    for (std::size_t n = 0; n < count; ++n) {
        if (variables[n]) {
            record.addVariable(variables[n]->bytes, variables[n]->complex);
        } else {
            // A null between values still needs an empty entry so later columns keep their
            // positions; its null bit tells it from an empty value.
            record.addVariable({});
        }
    }
    if (!sparseValues.empty()) record.addVariable(sparseVector(sparseValues, sparseComplex), true);
    return record.build();
}

}  // namespace pendrel::testsupport

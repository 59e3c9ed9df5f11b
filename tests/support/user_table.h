#pragma once
// A user table as the writer stores it: the column definitions, the physical
// record layout derived from them, and the record of one row.
//
// Layout rules: columns keep their order; fixed-length columns (including date and
// time types) get consecutive offsets from 4, bit columns share bytes eight at a time
// (the first bit of a group takes the next fixed byte); variable-length columns are
// variable columns 1, 2, ... in column order. Column k (0-based) has column id,
// stored column id and rowset column id k + 1 and null bit k.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/catalog_row.h"

namespace pendrel::testsupport {

class LobStore;

namespace sqltype {
inline constexpr std::uint8_t kImage = 34, kText = 35, kUniqueIdentifier = 36, kDate = 40, kTime = 41,
                              kDateTime2 = 42, kDateTimeOffset = 43, kTinyInt = 48, kSmallInt = 52, kInt = 56,
                              kSmallDateTime = 58, kReal = 59, kMoney = 60, kDateTime = 61, kFloat = 62,
                              kSqlVariant = 98, kNText = 99, kBit = 104, kDecimal = 106, kNumeric = 108,
                              kSmallMoney = 122, kBigInt = 127, kVarBinary = 165, kVarChar = 167, kBinary = 173,
                              kChar = 175, kTimestamp = 189, kNVarChar = 231, kNChar = 239, kXml = 241;
}  // namespace sqltype

// Default collation of character columns: sort order 52, code page 1252.
inline constexpr std::int32_t kDefaultCollation = 872468488;

struct Identity {
    std::int64_t seed = 1;
    std::int64_t increment = 1;
};

struct ColumnDef {
    ColumnDef(std::string columnName, std::uint8_t typeId, std::int16_t byteLength = 0)
        : name(std::move(columnName)), type(typeId), length(byteLength) {}

    ColumnDef& withPrecision(std::uint8_t p, std::uint8_t s) {
        precision = p;
        scale = s;
        return *this;
    }
    ColumnDef& notNull() {
        nullable = false;
        return *this;
    }
    ColumnDef& withIdentity(std::int64_t seed, std::int64_t increment) {
        identity = Identity{seed, increment};
        return *this;
    }
    // The column's bit in the null bitmap, from 1 (as the catalog stores it).
    ColumnDef& withNullBit(std::uint16_t bit) {
        nullBit = bit;
        return *this;
    }
    // A column that DROP COLUMN removed: the records keep its place, the column catalog
    // no longer lists it, and the rowset marks its stored column dropped.
    ColumnDef& asDropped() {
        dropped = true;
        return *this;
    }
    ColumnDef& ofUserType(std::int32_t id) {
        userType = id;
        return *this;
    }
    // The collation id of a character column; without one, character columns take
    // kDefaultCollation.
    ColumnDef& withCollation(std::int32_t id) {
        collation = id;
        return *this;
    }
    // A computed column with this formula, its value stored in the record when
    // persisted. The writer stores every column's value, so rows give a value (NULL
    // for a column that is not persisted) as for any other column.
    ColumnDef& computedAs(std::string formula, bool isPersisted = false) {
        computedDefinition = std::move(formula);
        persisted = isPersisted;
        return *this;
    }
    bool isComputed() const { return !computedDefinition.empty(); }
    // A sparse column (2008 and later): its value, when not NULL, goes into the record's
    // sparse vector; a large value (a LargeValue) goes to the store and its root into the
    // vector. A column set (the XML view of the sparse columns) stores nothing;
    // rows give it NULL.
    ColumnDef& asSparse() {
        sparse = true;
        return *this;
    }
    ColumnDef& asColumnSet() {
        columnSet = true;
        type = sqltype::kXml;
        length = -1;
        return *this;
    }
    bool storedInRecordPlace() const { return !sparse && !columnSet; }
    // 2008 layout: a column added NOT NULL with a default after rows were written
    // (2012 and later). The catalog keeps the default, a sql_variant (base type, version
    // 1, the base type's properties, the value), as the value rows written before the
    // column read; those rows are given fewer values than columns.
    ColumnDef& addedWithDefault(Bytes variant) {
        earlierRowsValue = std::move(variant);
        nullable = false;
        return *this;
    }

    std::string name;
    std::uint8_t type = sqltype::kInt;  // base type id
    std::int16_t length = 0;    // bytes; 0 = the type's own width; -1 = (max)
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;     // also the fraction digits of time, datetime2, datetimeoffset
    bool nullable = true;
    std::int32_t userType = 0;  // id (257 or more) of the user type the column is declared with
    std::optional<Identity> identity;
    std::int32_t defaultObject = 0;  // object id of the column's default
    std::int32_t checkObject = 0;    // object id of a column check constraint
    std::uint16_t nullBit = 0;       // 0: the column's place k + 1
    bool dropped = false;
    std::int32_t collation = 0;      // 0: kDefaultCollation for character columns
    std::string computedDefinition;  // empty: not a computed column
    bool persisted = false;
    bool sparse = false;
    bool columnSet = false;
    std::optional<Bytes> earlierRowsValue;
};

// The sparse vector of a record: (column id, value bytes) in column id order. A value
// marked complex is the root of a value kept outside the record; its end offset has the
// high bit set, as a record's complex variable columns have.
Bytes sparseVector(const std::vector<std::pair<std::uint16_t, Bytes>>& values, const std::vector<bool>& complex = {});
// The null bit (from 1) of column k.
std::uint16_t nullBitOf(const ColumnDef& column, std::size_t k);
// The identity value the column catalog stores: last value (the seed), increment and
// seed, each in the column's stored width (1, 2, 4 or 8 bytes, or a decimal's), and a
// closing byte 1.
Bytes identityValue(const ColumnDef& column);
// The collation id the catalog keeps for a column: its own, the default one for
// character columns, 0 for others.
std::int32_t columnCollation(const ColumnDef& column);

struct TableDef {
    TableDef(std::int32_t id, std::string tableName, std::vector<ColumnDef> tableColumns, std::int32_t schema = 1)
        : name(std::move(tableName)), objectId(id), schemaId(schema), columns(std::move(tableColumns)) {}

    std::string name;
    std::int32_t objectId = 0;
    std::int32_t schemaId = 1;  // schema (2005 and later) or owner user id (2000)
    std::vector<ColumnDef> columns;
    // SysRowSets cmprlevel: 0 none, 1 ROW (records in the column-descriptor format), 2 PAGE.
    std::uint8_t compression = 0;
    // The filegroup (data space) its heap or clustered index is kept on: 1 is PRIMARY.
    std::int32_t dataSpace = 1;
};

// Stored length of a column: its own length, or the width its type and precision fix.
std::int16_t storedLength(const ColumnDef& column);
// Whether the writer places the type in the fixed part of the record.
bool storedInFixedPart(std::uint8_t type);
// Types whose values may live outside the record.
bool isLargeValueType(const ColumnDef& column);

struct StoredColumn {
    std::int16_t offset = 0;  // 4 or more: fixed offset; -n: variable column n; 0: sparse or column set
    std::uint8_t bitPos = 0;
};

struct RecordLayout {
    std::vector<StoredColumn> columns;  // one per column
    std::uint16_t fixedEnd = 4;         // F
    std::uint16_t variableColumns = 0;
};

RecordLayout recordLayout(const std::vector<ColumnDef>& columns);

// A value kept on text pages; the record holds a text pointer (text, ntext, image), a
// row-overflow pointer (varchar, nvarchar and varbinary of a given length: the value was
// moved out of an oversized row) or an in-row root (every other type, the max types
// among them) as a complex variable column.
struct LargeValue {
    Bytes bytes;
};
using FieldValue = std::variant<SqlNull, Bytes, LargeValue>;
using UserRow = std::vector<FieldValue>;

// The record of one row: null bitmap always present, NULL fixed values zero, trailing NULL
// variable columns not stored. A row with fewer values than columns was written before the
// later columns were added: its record ends with the columns it has. Fixed values must have exactly the stored length (bit: one
// byte, non-zero for true). Large values go through the store. Throws
// std::invalid_argument for a row that does not suit the columns.
Bytes encodeUserRecord(const std::vector<ColumnDef>& columns, const RecordLayout& layout, const UserRow& row,
                       LobStore* lobs);

}  // namespace pendrel::testsupport

#pragma once
// What a record written before one of its table's columns was added reads for that
// column. From 2012 on, ALTER TABLE ... ADD c ... NOT NULL DEFAULT x leaves the existing
// rows as they are and keeps x in the catalog, per rowset column, as a sql_variant; rows
// written earlier read x. Without such a value the column reads NULL, as a nullable
// column added later does.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pendrel {

struct EarlierRowsValue {
    enum class Kind : std::uint8_t {
        Null,        // the catalog keeps no value: NULL
        Value,       // bytes hold the value in the column's stored form
        Unreadable,  // the catalog keeps a value that does not suit the column
    };
    Kind kind = Kind::Null;
    std::vector<std::uint8_t> bytes;

    friend bool operator==(const EarlierRowsValue&, const EarlierRowsValue&) = default;
};

// The catalog's sql_variant (base type, version 1, the base type's properties, the
// value) as a value of a column of this type, stored length and scale. The base type
// must be the column's or its fixed- or variable-length twin (char and varchar, nchar and
// nvarchar, binary and varbinary, decimal and numeric); a fixed-length character or
// binary value shorter than the column is padded as the server pads it (blanks, zero
// bytes), a decimal of another precision is widened or narrowed when its digits fit,
// and a scale must match the column's. Anything else is Unreadable.
EarlierRowsValue EarlierRowsValueOf(const std::optional<std::vector<std::uint8_t>>& variant, std::uint32_t typeId,
                                    std::uint32_t length, std::uint8_t scale);

}  // namespace pendrel

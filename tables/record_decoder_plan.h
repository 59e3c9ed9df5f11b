#pragma once
// Where every column of a column layout lies in a record. Column places depend on
// the layout only, so a layout is planned once and the plan serves every record
// of a page.
//
// A column's null bit is the one the catalog gives (it survives dropped and added
// columns); a layout without one takes the column's place in the rowset.
//
// A column is looked up by its column id (the SQL Server 2000 lookup through the
// column's position-map entry, or the 2005-and-later lookup through the position
// map entry of its column id) and placed at the physical column's offset. Columns
// the layout does not place take the running cursors: the fixed cursor (from 4,
// advanced by each fixed-length column), the variable cursor (from -1, down by one
// for each variable-length column) and the bit counter (eight bit columns share a
// byte).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tables/earlier_rows_value.h"

namespace pendrel {

class CSysTableReader;

// Type ids of the values kept in the fixed part of a record.
bool IsFixedLengthType(std::uint32_t typeId);

inline constexpr std::uint32_t kBitTypeId = 104;

// A column found by a lookup.
struct ColumnLookup {
    std::int16_t positionMapEntry = 0;  // p; 0 marks a computed column
    std::int16_t offset = 0;            // >= 1 fixed offset; -n variable column n; 0 placed by the cursors
    std::uint8_t bitPosition = 0;       // the stored bit of a bit column placed by its offset
    std::uint16_t nullBit = 0;          // the catalog's null bit, from 1; 0 when it gave none

    friend bool operator==(const ColumnLookup&, const ColumnLookup&) = default;
};

// SQL Server 2000: the position-map entry p of the first column with this id (its
// colorder); p 0 is found with offset 0, p -1 is not found, any other p needs the
// column's own physical entry (the physical column with the same id).
std::optional<ColumnLookup> LookUpColumn2000(std::uint32_t columnId, const CSysTableReader& layout);
// SQL Server 2005 and later: position-map entry c (1-based) for column id c, 0 when
// the map has none; p 0 and -1 are found with offset 0; any other p takes the
// physical column of id p when there is one, and is found with offset 0 otherwise.
std::optional<ColumnLookup> LookUpColumn2005(std::uint32_t columnId, const CSysTableReader& layout);

enum class ColumnSource {
    NotDecoded,  // not found or not kept: "<NULL>" placeholder
    Formula,     // computed column: "Formula based data"
    Fixed,       // a value of the record's fixed part
    Variable,    // a variable column
    Sparse,      // a sparse column: its value, if any, is in the record's sparse vector
    ColumnSet,   // a column set: the XML view of the sparse columns, not stored
};

struct ColumnPlan {
    ColumnSource source = ColumnSource::NotDecoded;
    std::uint32_t typeId = 0;
    std::uint32_t length = 0;
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;           // decimal, numeric, time, datetime2, datetimeoffset
    std::size_t nullBit = 0;          // the column's bit in the null bitmap
    // The null bit is the catalog's own. A record with fewer columns than that bit was
    // written before the column was added to the table.
    bool nullBitFromCatalog = false;
    std::uint32_t fixedOffset = 0;    // Fixed: record offset of the value
    std::uint8_t bitPosition = 0;     // Fixed bit value: the bit of the byte
    std::int32_t variableNumber = 0;  // Variable: n (1-based) as the layout or the cursor gives it
    std::uint32_t columnId = 0;       // Sparse: the id the sparse vector names the value by
    // What a record written before the column was added reads for it (see
    // earlier_rows_value.h).
    EarlierRowsValue earlierRows = {};

    // A bit column stored as one bit of a byte.
    bool isBitValue() const { return typeId == kBitTypeId && length == 1; }

    friend bool operator==(const ColumnPlan&, const ColumnPlan&) = default;
};

// One plan per column of the layout's column block, in block order.
std::vector<ColumnPlan> PlanColumns(const CSysTableReader& layout, bool sql2000);

}  // namespace pendrel

#pragma once
// One value in a bcp data file of the 'widenative' kind: SQL Server's own binary form
// for every type but the 8-bit texts, which are written as UTF-16LE, as nchar data is.
// Each field is a length prefix and the value's bytes:
//  - tinyint, smallint, int, bigint, bit, real, float, money, smallmoney, datetime,
//    smalldatetime: the stored bytes; a prefix of 1 byte (the length, or FF for NULL)
//    when the column takes NULL, none when it does not;
//  - decimal and numeric: 1-byte prefix, then precision, scale, sign (1 positive) and
//    a 16-byte little-endian magnitude (19 bytes);
//  - uniqueidentifier (16 bytes), timestamp (8 bytes): 1-byte prefix;
//  - date (3 bytes: days since 0001-01-01), time (5 bytes), datetime2 (5 + 3 bytes),
//    datetimeoffset (5 + 3 + 2 bytes of offset minutes): 1-byte prefix; the time part
//    always in units of 100 ns, whatever the column's scale;
//  - char, varchar, nchar, nvarchar, binary, varbinary up to 8000 bytes: 2-byte prefix
//    (FFFF for NULL); text, ntext, image: 4-byte prefix;
//  - the max types, xml, sql_variant and the CLR types: 8-byte prefix; a value longer
//    than 1020 bytes is written as bcp writes it, an unknown-length marker
//    (FE FF FF FF FF FF FF FF) and chunks of a 4-byte length and data, ended by a
//    zero length.
// Prefixes are little-endian byte counts; NULL is a prefix of all FF bytes.

#include <cstdint>
#include <string>

#include "engine/item.h"
#include "engine/sys_table_reader.h"

namespace pendrel {

struct NativeColumn {
    ColumnDef def;
    std::uint8_t prefix = 0;        // bytes of the length prefix: 0, 1, 2, 4 or 8
    std::uint32_t valueLength = 0;  // the bytes of every value of a type of one length; 0 when they vary
    bool text = false;              // written as UTF-16LE text
};

// The layout of a column's field; `nullable` as the table is declared on the target.
NativeColumn NativeColumnOf(const ColumnDef& column, bool nullable);

// Appends the field of one value. A value that cannot be written exactly is written as
// NULL (as 0 in a column without NULL) and the reason returned; empty otherwise.
std::u16string AppendNativeField(std::string& out, const NativeColumn& column, const ITEM& item);

// Appends a NULL field (zero bytes where the column takes no NULL).
void AppendNativeNull(std::string& out, const NativeColumn& column);

// The longest value an 8-byte-prefix field holds without chunks.
inline constexpr std::size_t kNativeChunk = 1020;

}  // namespace pendrel

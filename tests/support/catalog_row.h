#pragma once
// One row of a system table, given by column name, and its record bytes laid out
// exactly as the table's declaration places every column.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "engine/catalog_schema.h"
#include "tests/support/bytes.h"

namespace pendrel::testsupport {

enum class CatalogLayout { Sql2000, Sql2005, Sql2008 };

struct SqlNull {
    friend bool operator==(SqlNull, SqlNull) = default;
};

// Raw bytes; complex marks a variable column that holds a text pointer or a root.
struct Blob {
    Bytes bytes;
    bool complex = false;
};

// Integers are stored in the column's declared width (low bytes); char texts (std::string)
// are padded with blanks in fixed columns; nvarchar texts (std::u16string) are UTF-16LE.
using CatalogValue = std::variant<SqlNull, std::int64_t, std::u16string, std::string, Blob>;
using CatalogRow = std::map<std::string, CatalogValue, std::less<>>;

// Tables of a layout in slot order (the 2005 layout has no SysRSCols).
std::span<const CatalogTableDecl> catalogTables(CatalogLayout layout);
// Throws std::invalid_argument when the layout has no such table.
const CatalogTableDecl& catalogTable(CatalogLayout layout, std::string_view name);
// Index id carried by the catalog's data pages: 1 from 2005 on, 0 in the 2000 layout.
std::uint16_t catalogPageIndexId(CatalogLayout layout);

// The record of one row. Fixed columns that the row leaves out are zero; variable columns
// it leaves out are NULL (their bitmap bit set), trailing ones are not stored at all.
// Every record has a null bitmap with one bit per declared column (bit k = column k).
// Where declared fixed columns overlap, the later column's bytes win.
// Throws std::invalid_argument for a column the table does not declare or a value that
// does not suit its column.
Bytes encodeCatalogRecord(const CatalogTableDecl& table, const CatalogRow& row);

}  // namespace pendrel::testsupport

#pragma once
// Decoding a record of a catalog table with the layout of its catalog reader.
// Catalog layouts place every column directly (fixed offset or variable column
// number); the rules that only user-table layouts reach (computed columns,
// columns placed by position, bit columns) belong to the full record decoder.

#include <cstdint>

#include "engine/item.h"
#include "engine/page.h"

namespace pendrel {

class CSysTableReader;

// One value per declared column of the reader, in column order; empty when the
// record is refused. A complex variable value keeps its in-record bytes with
// inFile = 1: fetching the value stored outside the record is up to the caller
// (the large-value reader), which recognises such values by inFile != 0.
ROWS DecodeCatalogRecord(PageView page, std::uint16_t r, const CSysTableReader& layout);

}  // namespace pendrel

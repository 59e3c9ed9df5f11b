#pragma once
// The record decoder for row- and page-compressed records (the column-descriptor
// format): one value per planned column, as the uncompressed decoder gives it.

#include <cstdint>
#include <span>

#include "engine/item.h"
#include "engine/page.h"
#include "tables/decode_tally.h"
#include "tables/record_decoder_plan.h"

namespace pendrel {

class CVantorSQLParser;

// Decodes the compressed record at page offset r into `out`, one value per planned
// column set in place (as DecodeRecord does); no value when the record cannot be cut. A column is found by its null
// bit, which is its place in the rowset and so its descriptor; a descriptor beyond the
// record's column count belongs to a column added after the row was written (NULL). In a
// PAGE-compressed table, a page's CI record (dictionary and anchor prefixes) is applied first.
// A value that cannot be read is NULL and counted in the tally.
void DecodeCompressedRecord(CVantorSQLParser& session, std::uint16_t r, PageView page,
                            std::span<const ColumnPlan> plan, ROWS& out, DecodeTally* tally,
                            DataCompression compression);

}  // namespace pendrel

#pragma once
// The record decoder: turns one record of a data page into one value per column
// of a column layout. The catalog scan decodes the rows of the system tables with
// it, the record preview and the export the rows of user tables.

#include <cstdint>
#include <span>

#include "engine/item.h"
#include "engine/page.h"
#include "tables/decode_tally.h"
#include "tables/record_decoder_plan.h"

namespace pendrel {

class CSysTableReader;
class CVantorSQLParser;

// Decodes the record at page offset r into `out`: one value per column of the layout's
// column block, in block order; no value when the record is refused. The row's values
// are set in place, every field of every one, so that a row decoded into again and
// again keeps the storage of its values.
//
// A column that is not found or not kept gives "<NULL>" with placeholder 1, a
// computed column "Formula based data" (placeholder 1), a NULL or unreadable value
// "<NULL>". A column whose catalog null bit lies beyond the record's column count was
// added after the row was written and reads EarlierRowsItem. A zero-length variable value, and a
// trailing variable column the record leaves out while its null bit is clear, is a
// value of no bytes, not NULL. A complex variable value (stored outside the record) keeps its in-record
// bytes with inFile 1, except that text, ntext, varchar and nvarchar values, and
// during an export (session.exporting) every complex value, are fetched into memory
// or a scratch file (see ComplexColumnValue): a varbinary value or
// any in-row root through its entries, a text pointer through the large-value
// reader. The session's version
// chooses the column lookup; its source file and temporary folder serve the fetch.
// Nothing is read beyond the page.
void DecodeRecord(CVantorSQLParser& session, std::uint16_t r, PageView page, const CSysTableReader& layout,
                  ROWS& out);

// Sets `out` to the value of a column that the record does not reach (added after the
// row was written): the catalog's value for earlier rows, NULL without one. False,
// leaving `out` as it was, when the catalog's value does not suit the column.
bool SetEarlierRowsValue(const ColumnPlan& column, ITEM& out);

// The same with the layout planned beforehand (PlanColumns), for the records of one page.
// With a tally, every column not found in the layout and every value the record should
// hold but that cannot be read is counted against its column. The table's compression
// (the layout's, from the catalog) says whether records marked in the column-descriptor
// format are read as row- or page-compressed records (see compressed_record_decoder.h);
// the layout overload takes it from the layout.
void DecodeRecord(CVantorSQLParser& session, std::uint16_t r, PageView page, std::span<const ColumnPlan> plan,
                  ROWS& out, DecodeTally* tally = nullptr, DataCompression compression = DataCompression::None);

}  // namespace pendrel

#pragma once
// The whole fetch of one table: every page the page map gives the table, in page
// order, with the table's account of what came back and what was lost. The export
// and the accounting after a recovery both go through it; the record preview, which
// reads a list page at a time, does not.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/recovery_session.h"

namespace pendrel {

// Fetches the table's rows into the consumer (or only counts them without one),
// calling afterPage after each page, and returns the table's account: the rows
// decoded, the records refused, the pages refused and the pages the table's chain
// names that are no page of the table. The catalog count comes from the session's
// results. A consumer that ends a page gets no more rows of it, but they are still
// counted. A stop request ends the fetch early; the account then covers the pages
// read before it.
TableAccount FetchTableRows(CVantorSQLParser& session, std::uint32_t objectId, CSysTableReader& layout,
                            IPageRowConsumer* consumer, const std::function<void()>& afterPage = {});

// Fetches every user table of the session's results without keeping its rows,
// stores each table's account in the session and logs each incomplete one. False
// when a stop request cut it short.
bool AccountUserTables(CVantorSQLParser& session);

// One line per file that was not given: each file the tables' page chains lead into and
// each data file the catalog names, with the tables whose pages (by the chains or by
// their catalog page pointers) lie there, e.g. "File id 3 (Archive, D:\data\shop_3.ndf)
// of the database was not given; tables with pages there are incomplete: dbo.Orders,
// dbo.Notes" (the names when the catalog keeps them). Then one line per given file
// that a catalog with a file list does not name. Empty when all is in order.
std::vector<std::u16string> AbsentFileLines(const CVantorSQLParser& session);

// Whether the object is a user table that a recovery accounts for (and searches for
// deleted rows): not a system-shipped or internal table.
bool IsAccountedUserTable(const CatalogObject& object);

// The catalog count of a table: the sum over its partitions, or nothing.
std::optional<std::uint64_t> CatalogRowCount(const CatalogResults& results, std::uint32_t objectId);

}  // namespace pendrel

#pragma once
// Writes one user table's rows straight to a page sink as they come: data pages
// linked into one chain, values kept outside their rows on the table's text pages.
// Holds only the page being filled, so a table may be far larger than memory.

#include <cstdint>
#include <optional>

#include "tests/support/database_builder.h"
#include "tests/support/database_objects.h"
#include "tests/support/lob_store.h"
#include "tests/support/page_builder.h"
#include "tests/support/page_sink.h"
#include "tests/support/user_table.h"

namespace pendrel::testsupport {

class TableStream {
public:
    // placement carries the ids (tablePlacementIds); ordinal is the table's position
    // among the database's tables.
    TableStream(PageSink& pages, TableDef table, TablePlacement placement, std::size_t ordinal);
    // The same, with the text pages taken from their own sink.
    TableStream(PageSink& dataPages, PageSink& textPages, TableDef table, TablePlacement placement,
                std::size_t ordinal);

    // One value per column, in column order; throws std::invalid_argument otherwise.
    void addRow(const UserRow& row);
    // Writes the pages still being filled. The placement then lists the first data page
    // and the first text page (enough for the catalog's page pointers) and the row count.
    const TablePlacement& finish();

    const TableDef& table() const { return table_; }
    // Pages taken so far, data and text pages together.
    std::uint64_t pagesUsed() const { return dataPages_ + lobs_.pages().size(); }

private:
    void startDataPage(std::uint32_t n, std::uint32_t previous);

    PageSink& pages_;
    TableDef table_;
    RecordLayout layout_;
    TablePlacement placement_;
    LobStore lobs_;
    std::optional<PageBuilder> current_;
    std::uint32_t currentPage_ = 0;
    std::uint64_t dataPages_ = 0;
};

}  // namespace pendrel::testsupport

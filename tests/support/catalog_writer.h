#pragma once
// Collects rows of the system tables of one catalog layout and lays each table out
// on its own chain of data pages, with the header object id and index id by which
// the scan recognises the table.

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/catalog_row.h"

namespace pendrel::testsupport {

class MdfBuilder;

// Pages of each catalog table's chain, in chain order, by table name.
using CatalogPages = std::map<std::string, std::vector<std::uint32_t>, std::less<>>;

class CatalogWriter {
public:
    explicit CatalogWriter(CatalogLayout layout) : layout_(layout) {}

    CatalogLayout layout() const { return layout_; }

    // Appends a row; throws std::invalid_argument for a table the layout does not have
    // or a column the table does not declare.
    void add(std::string_view table, CatalogRow row);
    const std::vector<CatalogRow>& rows(std::string_view table) const;

    // Spreads the records of multi-row tables over several pages (chain tests).
    void setMaxRecordsPerPage(std::size_t n) { maxRecordsPerPage_ = n; }

    // Writes every table that has rows, in slot order, onto pages taken from the file.
    CatalogPages writeTo(MdfBuilder& mdf) const;

private:
    CatalogLayout layout_;
    std::map<std::string, std::vector<CatalogRow>, std::less<>> rows_;
    std::size_t maxRecordsPerPage_ = std::numeric_limits<std::size_t>::max();
};

}  // namespace pendrel::testsupport

#include "tests/support/catalog_writer.h"

#include "tests/support/mdf_builder.h"
#include "tests/support/page_chain.h"

namespace pendrel::testsupport {

void CatalogWriter::add(std::string_view table, CatalogRow row) {
    const CatalogTableDecl& decl = catalogTable(layout_, table);
    encodeCatalogRecord(decl, row);  // reject bad rows where they are added
    auto it = rows_.find(table);
    if (it == rows_.end()) it = rows_.emplace(std::string(table), std::vector<CatalogRow>{}).first;
    it->second.push_back(std::move(row));
}

const std::vector<CatalogRow>& CatalogWriter::rows(std::string_view table) const {
    static const std::vector<CatalogRow> kNone;
    catalogTable(layout_, table);
    const auto it = rows_.find(table);
    return it == rows_.end() ? kNone : it->second;
}

CatalogPages CatalogWriter::writeTo(MdfBuilder& mdf) const {
    CatalogPages pages;
    for (const CatalogTableDecl& decl : catalogTables(layout_)) {
        const auto it = rows_.find(decl.name);
        if (it == rows_.end() || it->second.empty()) continue;
        std::vector<Bytes> records;
        records.reserve(it->second.size());
        for (const CatalogRow& row : it->second) records.push_back(encodeCatalogRecord(decl, row));
        ChainSpec spec;
        spec.objectId = decl.headerObjectId;
        spec.indexId = catalogPageIndexId(layout_);
        spec.maxRecordsPerPage = maxRecordsPerPage_;
        pages.emplace(std::string(decl.name), writeChain(mdf, records, spec));
    }
    return pages;
}

}  // namespace pendrel::testsupport

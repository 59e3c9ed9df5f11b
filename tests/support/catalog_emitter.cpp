#include "tests/support/catalog_emitter.h"

#include "tests/support/catalog_writer.h"
#include "tests/support/value_encoding.h"

namespace pendrel::testsupport {

std::unique_ptr<CatalogEmitter> makeCatalogEmitter(CatalogWriter& catalog, LobStore& catalogLobs) {
    if (catalog.layout() == CatalogLayout::Sql2000) return makeCatalogEmitter2000(catalog);
    return makeCatalogEmitter2005(catalog, catalogLobs);
}

namespace emit {

Blob fixedTimestamp() { return {encode::datetime(2011, 4, 1, 10, 0, 0), false}; }

bool isCharacterType(std::uint8_t type) {
    using namespace sqltype;
    return type == kChar || type == kVarChar || type == kText || type == kNChar || type == kNVarChar ||
           type == kNText;
}

Blob firstPagePointer(const std::vector<std::uint32_t>& pages) {
    return {encode::pagePointer(pages.empty() ? 0 : pages.front(), pages.empty() ? 0 : 1), false};
}

}  // namespace emit
}  // namespace pendrel::testsupport

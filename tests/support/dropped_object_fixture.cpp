#include "tests/support/dropped_object_fixture.h"

#include "engine/le.h"
#include "engine/page.h"
#include "tests/support/page_builder.h"

namespace pendrel::testsupport {
namespace {

// Header object ids of the object catalog: sysobjects (2000), SysSchObjs (later).
constexpr std::uint32_t kObjectCatalog2000 = 1;
constexpr std::uint32_t kObjectCatalog = 34;

}  // namespace

bool ghostObjectRow(DatabaseBuilder& db, CatalogLayout layout, std::int32_t objectId) {
    const std::uint32_t catalog = layout == CatalogLayout::Sql2000 ? kObjectCatalog2000 : kObjectCatalog;
    for (std::uint32_t n = 0; n < db.mdf().pageCount(); ++n) {
        const PageHeader header = PageHeader::read(db.mdf().page(n));
        if (header.type != page_type::kData || header.objectId != catalog) continue;
        PageBuilder page(db.mdf().page(n));
        for (std::uint16_t slot = 0; slot < header.slotCount; ++slot) {
            // An object row's first fixed column is its id, at offset 4.
            const std::uint16_t r = slotOffset(page.bytes(), slot);
            if (loadLE<std::int32_t>(page.bytes().data() + r + 4) != objectId) continue;
            page.ghostRecord(slot);
            db.mdf().setPage(n, page);
            return true;
        }
    }
    return false;
}

}  // namespace pendrel::testsupport

#include "tests/support/dropped_object_fixture.h"

#include <set>

#include "engine/le.h"
#include "engine/page.h"
#include "tests/support/page_builder.h"

namespace pendrel::testsupport {
namespace {

// Header object ids of the object catalog: sysobjects (2000), SysSchObjs (later).
constexpr std::uint32_t kObjectCatalog2000 = 1;
constexpr std::uint32_t kObjectCatalog = 34;

// Marks as ghosts the records of the catalog table (header object id) whose value at
// `at` (in the fixed part) is one of `keys`; returns the values at `collect` of those
// records.
template <typename Key>
std::set<std::int64_t> ghostRowsWhere(DatabaseBuilder& db, std::uint32_t catalog, std::size_t at,
                                      const std::set<std::int64_t>& keys, std::size_t collect, std::size_t& marked) {
    std::set<std::int64_t> collected;
    for (std::uint32_t n = 0; n < db.mdf().pageCount(); ++n) {
        const PageHeader header = PageHeader::read(db.mdf().page(n));
        if (header.type != page_type::kData || header.objectId != catalog || header.indexId >= 256) continue;
        PageBuilder page(db.mdf().page(n));
        bool changed = false;
        for (std::uint16_t slot = 0; slot < header.slotCount; ++slot) {
            const std::uint16_t r = slotOffset(page.bytes(), slot);
            if (!keys.contains(loadLE<Key>(page.bytes().data() + r + at))) continue;
            collected.insert(loadLE<std::int64_t>(page.bytes().data() + r + collect));
            page.ghostRecord(slot);
            changed = true;
            ++marked;
        }
        if (changed) db.mdf().setPage(n, page);
    }
    return collected;
}

}  // namespace

std::size_t ghostCatalogRows(DatabaseBuilder& db, CatalogLayout layout, std::int32_t objectId) {
    std::size_t marked = 0;
    const std::set<std::int64_t> object{objectId};
    if (layout == CatalogLayout::Sql2000) {
        ghostRowsWhere<std::int32_t>(db, kObjectCatalog2000, 4, object, 4, marked);
        ghostRowsWhere<std::int32_t>(db, 3, 4, object, 4, marked);  // syscolumns: id first
        return marked;
    }
    ghostRowsWhere<std::int32_t>(db, kObjectCatalog, 4, object, 4, marked);
    ghostRowsWhere<std::int32_t>(db, 41, 4, object, 4, marked);  // SysColPars: id first
    // SysRowSets: idmajor at 13, rowsetid at 4; SysAllocUnits: ownerid at 13; SysRSCols: rsid at 4.
    const std::set<std::int64_t> rowsets = ghostRowsWhere<std::int32_t>(db, 5, 13, object, 4, marked);
    ghostRowsWhere<std::int64_t>(db, 7, 13, rowsets, 4, marked);
    ghostRowsWhere<std::int64_t>(db, 3, 4, rowsets, 4, marked);
    return marked;
}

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

#include "tests/support/dropped_object_fixture.h"

#include <set>
#include <vector>

#include "engine/deleted_records.h"
#include "engine/le.h"
#include "engine/page.h"
#include "tests/support/page_builder.h"

namespace pendrel::testsupport {
namespace {

// Header object ids of the object catalog: sysobjects (2000), SysSchObjs (later).
constexpr std::uint32_t kObjectCatalog2000 = 1;
constexpr std::uint32_t kObjectCatalog = 34;

// The page with the records of the given slots moved out of the slot array into its
// free space, after the records the other slots keep: a page the server compacted
// after the rows were deleted, whose bytes were not yet reused.
PageBuilder WithRecordsLeftInFreeSpace(PageView page, const std::set<std::uint16_t>& leaving) {
    PageBuilder rebuilt;
    rebuilt.bytesAt(0, page.subspan(0, kPageHeaderSize));
    std::vector<Bytes> left;
    const std::uint16_t slots = PageHeader::read(page).slotCount;
    for (std::uint16_t slot = 0; slot < slots; ++slot) {
        const std::uint16_t r = slotOffset(page, slot);
        const Bytes record(page.begin() + r, page.begin() + r + RecordLength(page, r));
        if (leaving.contains(slot)) {
            left.push_back(record);
        } else {
            rebuilt.addRecord(record);
        }
    }
    rebuilt.slotCountField(rebuilt.slotCount());
    for (const Bytes& record : left) rebuilt.leaveRecord(record);
    return rebuilt;
}

// Deletes the records of the catalog table (header object id) whose value at `at` (in
// the fixed part) is one of `keys`, as ghosts or left in free space; returns the values
// at `collect` of those records.
template <typename Key>
std::set<std::int64_t> deleteRowsWhere(DatabaseBuilder& db, DroppedRowsLeft left, std::uint32_t catalog,
                                       std::size_t at, const std::set<std::int64_t>& keys, std::size_t collect,
                                       std::size_t& marked) {
    std::set<std::int64_t> collected;
    for (std::uint32_t n = 0; n < db.mdf().pageCount(); ++n) {
        const PageView bytes = db.mdf().page(n);
        const PageHeader header = PageHeader::read(bytes);
        if (header.type != page_type::kData || header.objectId != catalog || header.indexId >= 256) continue;
        PageBuilder page(bytes);
        std::set<std::uint16_t> deleted;
        for (std::uint16_t slot = 0; slot < header.slotCount; ++slot) {
            const std::uint16_t r = slotOffset(bytes, slot);
            if (!keys.contains(loadLE<Key>(bytes.data() + r + at))) continue;
            collected.insert(loadLE<std::int64_t>(bytes.data() + r + collect));
            page.ghostRecord(slot);
            if (left == DroppedRowsLeft::AsGhostsWithEarlierCopies)
                page.leaveRecord(Bytes(bytes.begin() + r, bytes.begin() + r + RecordLength(bytes, r)));
            deleted.insert(slot);
        }
        marked += deleted.size();
        if (deleted.empty()) continue;
        db.mdf().setPage(n, left == DroppedRowsLeft::InFreeSpace ? WithRecordsLeftInFreeSpace(bytes, deleted) : page);
    }
    return collected;
}

}  // namespace

std::size_t deleteCatalogRows(DatabaseBuilder& db, CatalogLayout layout, std::int32_t objectId, DroppedRowsLeft left) {
    std::size_t marked = 0;
    const std::set<std::int64_t> object{objectId};
    if (layout == CatalogLayout::Sql2000) {
        deleteRowsWhere<std::int32_t>(db, left, kObjectCatalog2000, 4, object, 4, marked);
        deleteRowsWhere<std::int32_t>(db, left, 3, 4, object, 4, marked);  // syscolumns: id first
        return marked;
    }
    deleteRowsWhere<std::int32_t>(db, left, kObjectCatalog, 4, object, 4, marked);
    deleteRowsWhere<std::int32_t>(db, left, 41, 4, object, 4, marked);  // SysColPars: id first
    // SysRowSets: idmajor at 13, rowsetid at 4; SysAllocUnits: ownerid at 13; SysRSCols: rsid at 4.
    const std::set<std::int64_t> rowsets = deleteRowsWhere<std::int32_t>(db, left, 5, 13, object, 4, marked);
    deleteRowsWhere<std::int64_t>(db, left, 7, 13, rowsets, 4, marked);
    deleteRowsWhere<std::int64_t>(db, left, 3, 4, rowsets, 4, marked);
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

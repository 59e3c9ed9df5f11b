#include "engine/dropped_objects.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "convert/utf.h"
#include "engine/dropped_catalog_rows.h"
#include "engine/record.h"
#include "tables/table_rebuild.h"

namespace pendrel {
namespace {

// Pages of user tables have object ids from 100 on in the 2000 layout; in the later
// layouts their allocation unit ids have index id 256 and up.
constexpr std::uint32_t kFirstUser2000ObjectId = 100;
constexpr std::uint16_t kFirstUserIndexId = 256;
// Pages whose records are looked at for a raw layout's shape.
constexpr std::size_t kShapePages = 4;
// Forms of the records kept for the free-space search.

// The header keys (object-id field) whose pages a layout claims.
void AddClaims(const CSysTableReader& layout, std::int32_t id, bool is2000, std::set<std::uint32_t>& claimed) {
    if (is2000) {
        claimed.insert(static_cast<std::uint32_t>(id));
        return;
    }
    if (layout.AllocationUnitId() != 0) claimed.insert(static_cast<std::uint32_t>(layout.AllocationUnitId() >> 16));
    for (const AllocationUnit& unit : layout.AllocationUnits()) {
        if (unit.holdsRows()) claimed.insert(static_cast<std::uint32_t>(unit.id >> 16));
    }
}

// Header keys of pages whose object the catalog still names: the 2000 object ids with
// an object row; in the later layouts the allocation units whose rowset belongs to an
// object with an object row (internal tables such as the query store's, which the
// tree does not list, included).
std::set<std::uint32_t> KeysOfNamedObjects(CVantorSQLParser& session) {
    const bool is2000 = session.IsSql2000();
    std::set<std::uint32_t> objects;
    if (const CSysTableReader* rows = session.Catalog().ByName(is2000 ? u"SysObjects" : u"SysSchObjs")) {
        for (std::size_t row = 0, count = rows->RowCount(); row < count; ++row) {
            objects.insert(static_cast<std::uint32_t>(rows->GetInt32(row, u"id")));
        }
    }
    if (is2000) return objects;
    std::map<std::uint64_t, std::uint32_t> objectOfRowset;
    if (const CSysTableReader* rowsets = session.Catalog().ByName(u"SysRowSets")) {
        for (std::size_t row = 0, count = rowsets->RowCount(); row < count; ++row) {
            objectOfRowset.emplace(static_cast<std::uint64_t>(rowsets->GetInt64(row, u"rowsetid")),
                                   static_cast<std::uint32_t>(rowsets->GetInt32(row, u"idmajor")));
        }
    }
    std::set<std::uint32_t> keys;
    if (const CSysTableReader* units = session.Catalog().ByName(u"SysAllocUnits")) {
        for (std::size_t row = 0, count = units->RowCount(); row < count; ++row) {
            const auto owner = objectOfRowset.find(static_cast<std::uint64_t>(units->GetInt64(row, u"ownerid")));
            if (owner == objectOfRowset.end() || !objects.contains(owner->second)) continue;
            keys.insert(static_cast<std::uint32_t>(static_cast<std::uint64_t>(units->GetInt64(row, u"auid")) >> 16));
        }
    }
    return keys;
}

// "Dropped_<id>", or "Dropped_<name>_<id>" when the catalog's ghost rows still name it:
// the id keeps it apart from a live table of the same name.
std::u16string NameOf(std::uint32_t id, const DroppedCatalog& ghosts) {
    const std::u16string number = FromUtf8(std::to_string(id));
    const auto named = ghosts.names.find(id);
    if (named == ghosts.names.end()) return u"Dropped_" + number;
    return u"Dropped_" + named->second + u"_" + number;
}

}  // namespace

std::vector<DroppedObject> FindDroppedObjects(CVantorSQLParser& session) {
    const bool is2000 = session.IsSql2000();
    const CFileManager files = session.Files();
    std::vector<DroppedObject> found;
    if (files.TemporaryFolder().empty()) return found;

    std::map<std::uint32_t, DroppedObject> groups;
    for (const PageMapEntry& entry : session.PageMap()) {
        if (entry.type != page_type::kData) continue;
        if (is2000 ? entry.objectId < kFirstUser2000ObjectId : entry.indexId < kFirstUserIndexId) continue;
        DroppedObject& group = groups[entry.objectId];
        if (group.pages.empty()) {
            group.headerObjectId = entry.objectId;
            group.allocationUnit = is2000 ? 0 : allocationUnitId(entry.indexId, entry.objectId);
        }
        group.pages.push_back(entry.pageNumber);
        if (session.PageDeallocated(entry.pageNumber)) ++group.deallocatedPages;
    }

    // What the listed objects claim, and which object's column rows claim the rest.
    std::set<std::uint32_t> listed;
    std::set<std::uint32_t> claimed;
    for (const CatalogObject& object : session.Results().objects) {
        listed.insert(object.id);
        CSysTableReader layout;
        const bool loaded = layout.LoadColumnLayout(files.ColumnLayoutPath(static_cast<std::int32_t>(object.id)));
        if (is2000 || loaded) AddClaims(layout, static_cast<std::int32_t>(object.id), is2000, claimed);
    }
    std::map<std::uint32_t, std::int32_t> unlistedOwner;
    for (const std::int32_t id : session.LaidOutObjects()) {
        if (listed.contains(static_cast<std::uint32_t>(id))) continue;
        CSysTableReader layout;
        if (!layout.LoadColumnLayout(files.ColumnLayoutPath(id)) || layout.Columns().empty()) continue;
        std::set<std::uint32_t> keys;
        AddClaims(layout, id, is2000, keys);
        for (const std::uint32_t key : keys) unlistedOwner.emplace(key, id);
    }

    const std::set<std::uint32_t> named = KeysOfNamedObjects(session);
    std::optional<DroppedCatalog> ghosts;
    for (auto& [key, group] : groups) {
        if (session.ShouldStop()) break;
        if (claimed.contains(key) || named.contains(key)) continue;
        // The catalog's deleted rows are read once, and only when some page needs them.
        if (!ghosts) ghosts = ReadDroppedCatalog(session);
        const auto ghostOwner = ghosts->objectOfKey.find(key);
        std::uint32_t id = is2000 ? key : 0;
        if (const auto owner = unlistedOwner.find(key); owner != unlistedOwner.end()) {
            group.catalogObjectId = static_cast<std::uint32_t>(owner->second);
            id = group.catalogObjectId;
        } else if (ghostOwner != ghosts->objectOfKey.end() && ghosts->laidOut.contains(ghostOwner->second)) {
            group.catalogObjectId = ghostOwner->second;
            group.layoutFromDeletedCatalogRows = true;
            id = group.catalogObjectId;
        } else {
            if (ghostOwner != ghosts->objectOfKey.end()) id = ghostOwner->second;
            CSysTableReader raw;
            LoadDroppedObjectLayout(session, group, raw);
            if (raw.Columns().empty()) continue;
        }
        group.name = id != 0 ? NameOf(id, *ghosts) : NameOf(key, DroppedCatalog{});
        found.push_back(std::move(group));
    }
    return found;
}

namespace {

// The shape of the object's records on its first pages.
std::optional<RecordShape> ShapeOfObject(CVantorSQLParser& session, const DroppedObject& object) {
    const std::vector<std::uint32_t> sample(
        object.pages.begin(), object.pages.begin() + static_cast<std::ptrdiff_t>(std::min(kShapePages, object.pages.size())));
    return ShapeOfPages(
        [&session](std::uint32_t page, PageBuffer& buffer) { return ReadDataPage(session, page, buffer); }, sample);
}

}  // namespace

void LoadDroppedObjectLayout(CVantorSQLParser& session, const DroppedObject& object, CSysTableReader& layout) {
    layout = CSysTableReader();
    if (object.catalogObjectId != 0) {
        const CFileManager files = object.layoutFromDeletedCatalogRows ? DroppedCatalogFiles(session) : session.Files();
        layout.LoadColumnLayout(files.ColumnLayoutPath(static_cast<std::int32_t>(object.catalogObjectId)));
        return;
    }
    const std::optional<RecordShape> shape = ShapeOfObject(session, object);
    if (!shape) return;
    const ColumnLayoutLists lists = RawLayoutOfShape(*shape);
    layout.DeclareColumns(object.name, lists.columns, lists.positionMap);
    layout.SetPhysicalColumns(lists.physical);
    layout.SetIdentityPairs(lists.identity);
    layout.SetAllocationUnitId(object.allocationUnit);
}

DeletedRowCounts FetchDroppedObjectRows(CVantorSQLParser& session, const DroppedObject& object,
                                        const CSysTableReader& layout, const DeletedRowSink& sink) {
    DeletedRowCounts counts;
    if (layout.Columns().empty()) return counts;
    if (layout.Compression() != DataCompression::None) {
        counts.searched = false;
        session.Log().Log(object.name, kCompressedNotSearched);
        return counts;
    }
    // The forms of the records: the layout's (or the raw shape's), then those the slots show.
    std::vector<RowForm> forms;
    if (object.catalogObjectId != 0) {
        const RecordShape shape = ShapeOfLayout(layout, session.IsSql2000());
        forms.push_back({shape.fixedEnd, shape.columnCount, shape.variableCount});
    } else if (const std::optional<RecordShape> shape = ShapeOfObject(session, object)) {
        forms.push_back({shape->fixedEnd, shape->columnCount, shape->variableCount});
    }
    AddFormsOfSlotRecords(session, object.pages, DeletedKind::UnknownObject, forms);

    const std::unordered_set<std::uint64_t> nothingSkipped;
    PageBuffer page{};
    for (const std::uint32_t pageNumber : object.pages) {
        if (session.ShouldStop()) break;
        if (!ReadDataPage(session, pageNumber, page)) continue;
        std::vector<DeletedRecordSpot> spots;
        if (session.PageDeallocated(pageNumber)) {
            spots = FindRecordsOfGivenUpPage(page, forms);
        } else {
            spots = FindDeletedRecords(page, forms);
            const std::vector<DeletedRecordSpot> named = FindSlotRecords(page, DeletedKind::UnknownObject);
            spots.insert(spots.end(), named.begin(), named.end());
        }
        const std::uint32_t owner = object.catalogObjectId != 0 ? object.catalogObjectId : object.headerObjectId;
        if (!DecodeDeletedRecords(session, owner, pageNumber, page, spots, layout, nothingSkipped, counts, sink)) break;
    }
    LogNullLargeValues(session, object.name, counts);
    return counts;
}

std::optional<DroppedObject> FindDroppedObject(CVantorSQLParser& session, std::u16string_view name) {
    if (!name.starts_with(u"Dropped_")) return std::nullopt;
    for (DroppedObject& object : FindDroppedObjects(session)) {
        if (object.name == name) return std::move(object);
    }
    return std::nullopt;
}

std::vector<DroppedObjectRows> CountDroppedObjectRows(CVantorSQLParser& session) {
    std::vector<DroppedObjectRows> counted;
    for (DroppedObject& object : FindDroppedObjects(session)) {
        if (session.ShouldStop()) break;
        CSysTableReader layout;
        LoadDroppedObjectLayout(session, object, layout);
        const DeletedRowCounts rows = FetchDroppedObjectRows(session, object, layout);
        counted.push_back({std::move(object), rows});
    }
    return counted;
}

}  // namespace pendrel

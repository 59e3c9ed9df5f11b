#include "engine/dropped_catalog_rows.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "engine/catalog_sets.h"
#include "engine/deleted_records.h"
#include "engine/deleted_rows.h"
#include "tables/column_layout.h"
#include "tables/table_rebuild.h"

namespace pendrel {
namespace {

// Catalog pages carry small header keys; in the later layouts their index id is below
// that of user allocation units.
constexpr std::uint16_t kFirstUserIndexId = 256;
// The catalog pages of the table in the slot, in page order.
std::vector<std::uint32_t> PagesOfCatalogTable(const CVantorSQLParser& session, std::uint32_t headerKey) {
    std::vector<std::uint32_t> pages;
    for (const PageMapEntry& entry : session.PageMap()) {
        if (entry.type != page_type::kData || entry.objectId != headerKey) continue;
        if (!session.IsSql2000() && entry.indexId >= kFirstUserIndexId) continue;
        pages.push_back(entry.pageNumber);
    }
    return pages;
}

// The forms the catalog table's records take: its declared layout's and those its live
// records show (the catalog's records hold more columns than the ones read).
std::vector<RowForm> FormsOfCatalogTable(CVantorSQLParser& session, const CSysTableReader& layout,
                                         const std::vector<std::uint32_t>& pages) {
    const RecordShape declared = ShapeOfLayout(layout, session.IsSql2000());
    std::vector<RowForm> forms{{declared.fixedEnd, declared.columnCount, declared.variableCount}};
    AddFormsOfSlotRecords(session, pages, DeletedKind::Ghost, forms);
    return forms;
}

// The ghost and unreferenced records of one catalog table that decode with its layout,
// appended as rows to `into`.
void CollectDeletedCatalogRows(CVantorSQLParser& session, const CSysTableReader& layout, std::uint32_t headerKey,
                               CSysTableReader& into) {
    const std::vector<std::uint32_t> pages = PagesOfCatalogTable(session, headerKey);
    if (pages.empty()) return;
    const std::vector<RowForm> forms = FormsOfCatalogTable(session, layout, pages);
    const std::unordered_set<std::uint64_t> nothingSkipped;
    DeletedRowCounts counts;
    PageBuffer page{};
    for (const std::uint32_t pageNumber : pages) {
        if (session.ShouldStop()) return;
        if (!ReadDataPage(session, pageNumber, page)) continue;
        const std::vector<DeletedRecordSpot> spots = FindDeletedRecords(page, forms);
        DecodeDeletedRecords(session, headerKey, pageNumber, page, spots, layout, nothingSkipped, counts,
                             [&into](const DeletedRowOrigin&, ROWS row) {
                                 into.AppendRow(std::move(row));
                                 return true;
                             });
    }
}

// The columns that tell one catalog row from another, by catalog table. A dropped
// object's rows can be left more than once (a ghost and an earlier version in free
// space); the first met of each is kept, as a live catalog holds one.
struct CatalogKey {
    std::u16string_view table;
    std::vector<std::u16string_view> columns;
};
const std::vector<CatalogKey>& CatalogKeys() {
    static const std::vector<CatalogKey> keys = {
        {u"SysObjects", {u"id"}},
        {u"SysColumns", {u"id", u"number", u"colid"}},
        {u"SysSchObjs", {u"id"}},
        {u"SysColPars", {u"id", u"number", u"colid"}},
        {u"SysRowSets", {u"rowsetid"}},
        {u"SysAllocUnits", {u"auid"}},
        {u"SysRSCols", {u"rsid", u"rscolid"}},
        {u"SysRowSetcolumns", {u"rowsetid", u"rowsetcolid"}},
        {u"SysHobtcolumns", {u"hobtid", u"hobtcolumnid"}},
    };
    return keys;
}

// The reader with only the first row of each key (every row for a table without one).
CSysTableReader FirstRowOfEachKey(const CSysTableReader& rows) {
    const auto key = std::find_if(CatalogKeys().begin(), CatalogKeys().end(),
                                  [&rows](const CatalogKey& k) { return k.table == rows.Name(); });
    CSysTableReader kept;
    kept.DeclareColumns(rows.Name(), rows.Columns(), rows.PositionMap());
    kept.SetPhysicalColumns(rows.PhysicalColumns());
    std::set<std::vector<std::uint8_t>> seen;
    for (std::size_t row = 0, count = rows.RowCount(); row < count; ++row) {
        std::vector<std::uint8_t> value;
        if (key != CatalogKeys().end()) {
            for (const std::u16string_view column : key->columns) {
                const std::optional<ColumnValue> part = rows.GetColumnValue(row, column);
                const std::size_t size = part ? part->size() : 0;
                value.push_back(static_cast<std::uint8_t>(size));
                if (part) value.insert(value.end(), part->bytes().begin(), part->bytes().end());
            }
            if (!seen.insert(std::move(value)).second) continue;
        }
        kept.AppendRow(rows.MemoryRows()[row]);
    }
    return kept;
}

std::unique_ptr<CVantorSysTables> EmptyCatalogLike(const CVantorSQLParser& session) {
    if (session.IsSql2000()) return std::make_unique<CVantorSysTables2000>();
    return std::make_unique<CVantorSysTables2008>();
}

bool RunPassOf(SqlVersion version, ColumnLayoutEnv& env) {
    switch (version) {
        case SqlVersion::Sql2000: return RunColumnLayoutPass2000(env);
        case SqlVersion::Sql2008: return RunColumnLayoutPass2008(env);
        default: return RunColumnLayoutPass2005(env);
    }
}

// 2005 and later: the header key of each allocation unit the ghost rows give an object.
void MapUnitsToObjects(const CVantorSysTables& ghosts, DroppedCatalog& found) {
    const CSysTableReader* rowsets = ghosts.ByName(u"SysRowSets");
    const CSysTableReader* units = ghosts.ByName(u"SysAllocUnits");
    if (rowsets == nullptr || units == nullptr) return;
    std::map<std::uint64_t, std::uint32_t> objectOfRowset;
    for (std::size_t row = 0, count = rowsets->RowCount(); row < count; ++row) {
        objectOfRowset.emplace(static_cast<std::uint64_t>(rowsets->GetInt64(row, u"rowsetid")),
                               static_cast<std::uint32_t>(rowsets->GetInt32(row, u"idmajor")));
    }
    for (std::size_t row = 0, count = units->RowCount(); row < count; ++row) {
        const auto owner = objectOfRowset.find(static_cast<std::uint64_t>(units->GetInt64(row, u"ownerid")));
        if (owner == objectOfRowset.end()) continue;
        const auto unit = static_cast<std::uint64_t>(units->GetInt64(row, u"auid"));
        found.objectOfKey.emplace(static_cast<std::uint32_t>(unit >> 16), owner->second);
    }
}

}  // namespace

void AddFormsOfSlotRecords(CVantorSQLParser& session, std::span<const std::uint32_t> pages, DeletedKind kind,
                           std::vector<RowForm>& forms) {
    PageBuffer page{};
    for (const std::uint32_t pageNumber : pages) {
        if (forms.size() == kMostRowForms) break;
        if (!ReadDataPage(session, pageNumber, page)) continue;
        for (const DeletedRecordSpot& spot : FindSlotRecords(page, kind)) {
            const RowForm form = FormOfRecord(page, spot.offset);
            if (form.columnCount == 0 || forms.size() == kMostRowForms) continue;
            const auto same = std::find_if(forms.begin(), forms.end(), [&](const RowForm& f) {
                return f.fixedEnd == form.fixedEnd && f.columnCount == form.columnCount;
            });
            if (same == forms.end()) {
                forms.push_back(form);
            } else {
                same->variableCount = std::max(same->variableCount, form.variableCount);
            }
        }
    }
}

bool ReadDataPage(CVantorSQLParser& session, std::uint32_t pageNumber, PageBuffer& buffer) {
    if (!session.ReadPage(pageNumber, buffer)) return false;
    const PageHeader header = PageHeader::read(buffer);
    if (header.type != page_type::kData || header.slotCount >= 8190) return false;
    if (!session.considerAllPagesCorrupted && header.pageId != pageNumber) return false;
    if (header.tornBitsInEffect()) RestoreTornBits(buffer);
    return true;
}

CFileManager DroppedCatalogFiles(const CVantorSQLParser& session) {
    const std::filesystem::path folder = session.TemporaryFolder();
    return CFileManager(folder.empty() ? folder : folder / "DroppedCatalog");
}

DroppedCatalog ReadDroppedCatalog(CVantorSQLParser& session) {
    DroppedCatalog found;
    const CFileManager files = DroppedCatalogFiles(session);
    std::error_code error;
    if (session.TemporaryFolder().empty()) return found;
    std::filesystem::remove_all(files.ColumnInfoFolder(), error);
    if (!std::filesystem::create_directories(files.ColumnInfoFolder(), error)) return found;

    // A catalog of the deleted rows alone, declared as the live one is read.
    CVantorSysTables& live = session.Catalog();
    const std::unique_ptr<CVantorSysTables> ghosts = EmptyCatalogLike(session);
    for (std::size_t slot = 1; slot <= std::min(live.SlotCount(), ghosts->SlotCount()); ++slot) {
        const CSysTableReader& layout = *live.Slot(slot);
        CSysTableReader rows;
        rows.DeclareColumns(layout.Name(), layout.Columns(), layout.PositionMap());
        rows.SetPhysicalColumns(layout.PhysicalColumns());
        CollectDeletedCatalogRows(session, layout, live.HeaderObjectId(slot), rows);
        *ghosts->Slot(slot) = FirstRowOfEachKey(rows);
    }

    const bool is2000 = session.IsSql2000();
    if (const CSysTableReader* objects = ghosts->ByName(is2000 ? u"SysObjects" : u"SysSchObjs")) {
        for (std::size_t row = 0, count = objects->RowCount(); row < count; ++row) {
            const std::u16string name = objects->GetText(row, u"name", true);
            if (!name.empty()) found.names.emplace(static_cast<std::uint32_t>(objects->GetInt32(row, u"id")), name);
        }
    }
    if (!is2000) MapUnitsToObjects(*ghosts, found);

    ColumnLayoutEnv env(*ghosts, files, [&session] { return session.ShouldStop(); }, {});
    RunPassOf(session.version, env);
    for (const std::int32_t id : env.objectsLaidOut) {
        found.laidOut.insert(static_cast<std::uint32_t>(id));
        if (is2000) found.objectOfKey.emplace(static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(id));
    }
    if (is2000) {
        for (const auto& [id, name] : found.names) found.objectOfKey.emplace(id, id);
    }
    return found;
}

}  // namespace pendrel

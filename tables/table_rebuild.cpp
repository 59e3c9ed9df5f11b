// Tables put back together after their catalog rows were damaged. Data pages carry the
// ids of their table (2000: the object id; later layouts: the allocation unit id that the
// header's object id and index id encode), so a table whose link to its pages was lost is
// found again by the shape of its records, and pages that no layout claims still come
// back, under "Unknown_<id>" with columns inferred from their records.
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "convert/utf.h"
#include "engine/record.h"
#include "engine/recovery_session.h"
#include "tables/column_layout.h"
#include "tables/table_rebuild.h"

namespace pendrel {
namespace {

// Pages of user tables have object ids from 100 on in the 2000 layout; in the later
// layouts their allocation unit ids have index id 256 and up (72057594...).
constexpr std::uint32_t kFirstUser2000ObjectId = 100;
constexpr std::uint16_t kFirstUserIndexId = 256;
// Pages whose records are looked at for a group's shape.
constexpr std::size_t kShapePages = 4;

constexpr std::string_view kUserTableType = "U ";

// The data pages of one header key, in page order.
struct PageGroup {
    std::uint64_t allocationUnit = 0;  // later layouts: the unit the headers encode
    std::vector<std::uint32_t> pages;
};

}  // namespace

std::vector<std::string> DescribeTableRebuild(const TableRebuild& rebuild) {
    std::vector<std::string> lines;
    if (rebuild.columnPlaces > 1) {
        lines.push_back("columns merged from " + std::to_string(rebuild.columnPlaces) + " places of the column catalog");
    }
    if (rebuild.columnsIncomplete) lines.push_back("column set incomplete: column rows were lost");
    if (rebuild.layoutUnknown) {
        lines.push_back("layout unknown: raw columns inferred from the record shape; pages found by header ids");
    } else if (rebuild.pagesFromHeaders) {
        lines.push_back("pages found by header ids");
    }
    return lines;
}

void CVantorSQLParser::RebuildLostTables() {
    if (TemporaryFolder().empty() || ShouldStop()) return;
    const CFileManager files = Files();
    const bool is2000 = IsSql2000();

    // Data pages of user tables by the key the page map matches tables with.
    std::map<std::uint32_t, PageGroup> groups;
    for (const PageMapEntry& entry : pageMap_) {
        if (entry.type != page_type::kData) continue;
        if (is2000 ? entry.objectId < kFirstUser2000ObjectId : entry.indexId < kFirstUserIndexId) continue;
        // A page the allocation map gave up holds no live rows (the deleted-rows pass reads it).
        if (PageDeallocated(entry.pageNumber)) continue;
        PageGroup& group = groups[entry.objectId];
        if (group.pages.empty()) group.allocationUnit = allocationUnitId(entry.indexId, entry.objectId);
        group.pages.push_back(entry.pageNumber);
    }

    std::set<std::uint32_t> listed;
    for (const CatalogObject& object : results_.objects) listed.insert(object.id);
    // Every object the object catalog still has a row for, listed or not.
    std::set<std::uint32_t> objectRows;
    if (const CSysTableReader* objects = Catalog().ByName(is2000 ? u"SysObjects" : u"SysSchObjs")) {
        for (std::size_t row = 0, rows = objects->RowCount(); row < rows; ++row) {
            objectRows.insert(static_cast<std::uint32_t>(objects->GetInt32(row, u"id")));
        }
    }

    // Only user tables the catalog lists count: internal objects and table types have
    // column rows but no pages of their own, or pages the object catalog does not list.
    const auto isUserTable = [&](std::int32_t id) {
        return std::any_of(results_.objects.begin(), results_.objects.end(), [&](const CatalogObject& o) {
            return o.id == static_cast<std::uint32_t>(id) && o.type == kUserTableType;
        });
    };

    // Keys a layout claims, and the tables whose layout names no unit (later layouts).
    std::map<std::uint32_t, std::int32_t> ownerOfKey;
    std::vector<std::int32_t> unlinked;
    for (const std::int32_t id : laidOutObjects_) {
        if (is2000) {
            ownerOfKey.emplace(static_cast<std::uint32_t>(id), id);
            continue;
        }
        CSysTableReader layout;
        if (!layout.LoadColumnLayout(files.ColumnLayoutPath(id))) continue;
        bool linked = false;
        for (const AllocationUnit& unit : layout.AllocationUnits()) {
            if (!unit.holdsRows()) continue;
            ownerOfKey.emplace(static_cast<std::uint32_t>(unit.id >> 16), id);
            linked = true;
        }
        if (layout.AllocationUnitId() != 0) {
            ownerOfKey.emplace(static_cast<std::uint32_t>(layout.AllocationUnitId() >> 16), id);
            linked = true;
        }
        if (!linked && !layout.Columns().empty() && isUserTable(id)) unlinked.push_back(id);
    }

    // Groups no layout claims, with the shape of their records.
    std::vector<std::pair<std::uint32_t, RecordShape>> orphans;
    for (const auto& [key, group] : groups) {
        if (ShouldStop()) return;
        if (ownerOfKey.contains(key)) continue;
        std::vector<std::uint32_t> sample(group.pages.begin(),
                                          group.pages.begin() + static_cast<std::ptrdiff_t>(std::min(kShapePages, group.pages.size())));
        const std::optional<RecordShape> shape = ShapeOfPages([this](std::uint32_t page, PageBuffer& buffer) {
            return ReadPage(page, buffer);
        }, sample);
        if (shape) orphans.emplace_back(key, *shape);
    }

    // A table whose link was lost takes the one group whose records have its shape, when
    // no other such table has that shape too.
    std::map<std::uint32_t, std::vector<std::int32_t>> tablesOfGroup;
    std::map<std::int32_t, std::vector<std::uint32_t>> groupsOfTable;
    for (const std::int32_t id : unlinked) {
        CSysTableReader layout;
        if (!layout.LoadColumnLayout(files.ColumnLayoutPath(id))) continue;
        const RecordShape expected = ShapeOfLayout(layout, is2000);
        for (const auto& [key, shape] : orphans) {
            if (shape.Fits(expected)) {
                tablesOfGroup[key].push_back(id);
                groupsOfTable[id].push_back(key);
            }
        }
    }
    std::set<std::uint32_t> matched;
    for (const auto& [id, keys] : groupsOfTable) {
        if (keys.size() != 1 || tablesOfGroup[keys.front()].size() != 1) continue;
        CSysTableReader layout;
        if (!layout.LoadColumnLayout(files.ColumnLayoutPath(id))) continue;
        const std::uint64_t unit = groups[keys.front()].allocationUnit;
        layout.SetAllocationUnitId(unit);
        std::vector<AllocationUnit> units = layout.AllocationUnits();
        units.push_back({unit, 1});
        layout.SetAllocationUnits(std::move(units));
        std::string failure;
        if (!layout.SaveColumnLayout(files.ColumnLayoutPath(id), failure)) continue;
        matched.insert(keys.front());
        ownerOfKey.emplace(keys.front(), id);
        results_.rebuilt[static_cast<std::uint32_t>(id)].pagesFromHeaders = true;
    }

    // What follows is done only when the catalog shows a loss (a user table without its
    // layout or its link to its pages, or no object catalog at all): a healthy catalog
    // leaves pages no layout claims too (a dropped or truncated table's keep their old
    // rows), and layouts of internal objects the object catalog does not list.
    std::set<std::int32_t> laidOut(laidOutObjects_.begin(), laidOutObjects_.end());
    // In the later catalogs a listed user table can lack column rows of its own while the
    // catalog is healthy; there only a column catalog without any user table is a loss.
    std::size_t userTables = 0;
    std::size_t withoutLayout = 0;
    for (const CatalogObject& o : results_.objects) {
        if (o.type != kUserTableType) continue;
        ++userTables;
        if (!laidOut.contains(static_cast<std::int32_t>(o.id))) ++withoutLayout;
    }
    const bool layoutLost = withoutLayout != 0 && (is2000 || withoutLayout == userTables);
    if (!layoutLost && unlinked.empty() && !objectRows.empty()) return;

    // Tables whose pages are there but whose object row was lost are listed by their id.
    for (const auto& [key, id] : ownerOfKey) {
        if (!groups.contains(key) || objectRows.contains(static_cast<std::uint32_t>(id))) continue;
        if (listed.contains(static_cast<std::uint32_t>(id))) continue;
        listed.insert(static_cast<std::uint32_t>(id));
        results_.objects.push_back(
            CatalogObject{u"Unknown_" + FromUtf8(std::to_string(id)), std::string(kUserTableType),
                          static_cast<std::uint32_t>(id), 1, 0, false});
        results_.rebuilt[static_cast<std::uint32_t>(id)].pagesFromHeaders = true;
    }

    // Pages no layout claims: a layout inferred from their records.
    for (const auto& [key, shape] : orphans) {
        if (matched.contains(key)) continue;
        // A 2000 table whose column rows were lost keeps its name; a later layout's header
        // object id can equal an object's id, so the new table takes a free one.
        const bool named = is2000 && listed.contains(key);
        std::uint32_t free = key;
        for (int tries = 0; !is2000 && tries < 4 && (listed.contains(free) || laidOut.contains(static_cast<std::int32_t>(free)));
             ++tries) {
            free += 0x40000000u;
        }
        const auto id = static_cast<std::int32_t>(free);
        if (!is2000 && (listed.contains(free) || laidOut.contains(id))) continue;
        ColumnLayoutLists lists = RawLayoutOfShape(shape);
        lists.allocationUnitId = is2000 ? 0 : groups[key].allocationUnit;
        if (!is2000) lists.units.push_back({lists.allocationUnitId, 1});
        std::string failure;
        if (!SaveUserTableLayout(files, id, lists, failure)) continue;
        laidOut.insert(id);
        if (!named) {
            listed.insert(static_cast<std::uint32_t>(id));
            results_.objects.push_back(CatalogObject{u"Unknown_" + FromUtf8(std::to_string(key)),
                                                     std::string(kUserTableType), static_cast<std::uint32_t>(id), 1,
                                                     0, false});
        }
        TableRebuild& noted = results_.rebuilt[static_cast<std::uint32_t>(id)];
        noted.pagesFromHeaders = true;
        noted.layoutUnknown = true;
    }
}

}  // namespace pendrel

#include "engine/deleted_rows.h"

#include <algorithm>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "convert/utf.h"
#include "engine/deleted_large_values.h"
#include "engine/record.h"
#include "engine/table_fetch.h"
#include "tables/record_decoder.h"
#include "tables/table_rebuild.h"

namespace pendrel {
namespace {

// Forms of the table's rows kept for the free-space search; a healthy table has one or
// two (rows written before and after a column was added).
constexpr std::size_t kMostForms = 8;

// A record's bytes with its ghost mark cleared, hashed: a ghost that differs from a live
// row only by that mark is the same row.
std::uint64_t RecordKey(PageView page, std::uint16_t r, std::uint16_t length) {
    constexpr std::uint64_t kPrime = 1099511628211ull;
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < length && r + i < kPageSize; ++i) {
        const std::uint8_t byte = i == 0 ? static_cast<std::uint8_t>(page[r] & ~0x0E) : page[r + i];
        hash = (hash ^ byte) * kPrime;
    }
    return hash;
}

// The table's live pages, or the pages that carry its ids but were given up.
enum class WhichPages { Live, GivenUp };

// One data page of the table, read and checked as the live fetch checks it.
class TablePages {
public:
    TablePages(CVantorSQLParser& session, std::uint32_t objectId, const CSysTableReader& layout)
        : session_(session), objectId_(objectId), layout_(layout) {}

    // Calls visit(page number, page) for each readable data page of the table; false when stopped.
    template <typename Visit>
    bool ForEach(WhichPages which, Visit&& visit) {
        for (const PageMapEntry& entry : session_.PageMap()) {
            if (entry.type != page_type::kData || !session_.PageCarriesTableIds(entry, objectId_, layout_)) continue;
            if (session_.PageDeallocated(entry.pageNumber) != (which == WhichPages::GivenUp)) continue;
            if (session_.ShouldStop()) return false;
            if (!session_.ReadPage(entry.pageNumber, buffer_)) continue;
            const PageHeader header = PageHeader::read(buffer_);
            if (header.type != page_type::kData ||
                !session_.HeaderOfTable(header, layout_, objectId_, layout_.AllocationUnitId()))
                continue;
            if (!session_.considerAllPagesCorrupted && !session_.CarriesOwnNumber(header, entry.pageNumber)) continue;
            if (header.slotCount >= 8190) continue;
            if (header.tornBitsInEffect()) RestoreTornBits(buffer_);
            if (!visit(entry.pageNumber, buffer_)) return false;
        }
        return true;
    }

private:
    CVantorSQLParser& session_;
    std::uint32_t objectId_;
    const CSysTableReader& layout_;
    PageBuffer buffer_{};
};

// What the live records of the table show: the forms of its rows and the keys of its live rows.
struct LiveRecords {
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::pair<std::size_t, std::uint16_t>> forms;  // -> rows, most variables
    std::unordered_set<std::uint64_t> keys;

    void Note(PageView page) {
        const std::size_t slots = std::min<std::size_t>(u16le(page.data() + page_header::kSlotCount), kSlotEntriesInPage);
        for (std::size_t slot = 0; slot < slots; ++slot) {
            const std::uint16_t r = slotOffset(page, slot);
            if (!slotOffsetUsable(r)) continue;
            const RowForm form = FormOfRecord(page, r);
            if (form.columnCount == 0) continue;
            auto& [rows, variables] = forms[{form.fixedEnd, form.columnCount}];
            ++rows;
            variables = std::max(variables, form.variableCount);
            if (RecordType(page[r]) == record_type::kPrimary) keys.insert(RecordKey(page, r, RecordLength(page, r)));
        }
    }

    // The layout's form first, then those most rows have.
    std::vector<RowForm> Forms(const RowForm& ofLayout) const {
        std::vector<std::pair<std::size_t, RowForm>> seen;
        for (const auto& [shape, rows] : forms) seen.push_back({rows.first, RowForm{shape.first, shape.second, rows.second}});
        std::stable_sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<RowForm> result{ofLayout};
        for (const auto& [rows, form] : seen) {
            if (result.size() == kMostForms) break;
            if (form.fixedEnd == ofLayout.fixedEnd && form.columnCount == ofLayout.columnCount) {
                result.front().variableCount = std::max(result.front().variableCount, form.variableCount);
            } else {
                result.push_back(form);
            }
        }
        return result;
    }
};

}  // namespace

bool OriginNamesFile(const CVantorSQLParser& session) { return session.Pages().HasSecondaries(); }

void DeletedRowCounts::Add(DeletedKind kind) {
    switch (kind) {
        case DeletedKind::Ghost: ++ghost; break;
        case DeletedKind::Unreferenced: ++unreferenced; break;
        case DeletedKind::DeallocatedPage: ++deallocatedPage; break;
        case DeletedKind::UnknownObject: ++unknownObject; break;
    }
}

namespace {

// The table's name in the error log.
std::u16string TableName(const CVantorSQLParser& session, std::uint32_t objectId) {
    const auto object = std::find_if(session.Results().objects.begin(), session.Results().objects.end(),
                                     [&](const CatalogObject& o) { return o.id == objectId; });
    return object == session.Results().objects.end() ? FromUtf8(std::to_string(objectId))
                                                     : session.Results().QualifiedName(*object);
}

// Complex values keep their in-record bytes while it lives.
class KeptLargeValuePointers {
public:
    explicit KeptLargeValuePointers(CVantorSQLParser& session)
        : session_(session), was_(std::exchange(session.keepLargeValuePointers, true)) {}
    ~KeptLargeValuePointers() { session_.keepLargeValuePointers = was_; }
    KeptLargeValuePointers(const KeptLargeValuePointers&) = delete;
    KeptLargeValuePointers& operator=(const KeptLargeValuePointers&) = delete;

private:
    CVantorSQLParser& session_;
    bool was_;
};

}  // namespace

DeletedRowCounts FetchDeletedRows(CVantorSQLParser& session, std::uint32_t objectId, const CSysTableReader& layout,
                                  const DeletedRowSink& sink) {
    DeletedRowCounts counts;
    if (layout.Columns().empty()) return counts;
    if (layout.Compression() != DataCompression::None) {
        counts.searched = false;
        session.Log().Log(TableName(session, objectId), kCompressedNotSearched);
        return counts;
    }
    TablePages pages(session, objectId, layout);

    LiveRecords live;
    if (!pages.ForEach(WhichPages::Live, [&](std::uint32_t, const PageBuffer& page) {
            live.Note(page);
            return true;
        }))
        return counts;
    const RecordShape shape = ShapeOfLayout(layout, session.IsSql2000());
    const std::vector<RowForm> forms = live.Forms(RowForm{shape.fixedEnd, shape.columnCount, shape.variableCount});

    for (const WhichPages which : {WhichPages::Live, WhichPages::GivenUp}) {
        const bool going = pages.ForEach(which, [&](std::uint32_t pageNumber, const PageBuffer& page) {
            const std::vector<DeletedRecordSpot> spots =
                which == WhichPages::Live ? FindDeletedRecords(page, forms) : FindRecordsOfGivenUpPage(page, forms);
            return DecodeDeletedRecords(session, objectId, pageNumber, page, spots, layout, live.keys, counts, sink) &&
                   !session.ShouldStop();
        });
        if (!going) break;
    }
    LogNullLargeValues(session, TableName(session, objectId), counts);
    return counts;
}

bool DecodeDeletedRecords(CVantorSQLParser& session, std::uint32_t objectId, std::uint32_t pageNumber,
                          const PageBuffer& page, std::span<const DeletedRecordSpot> spots,
                          const CSysTableReader& layout, const std::unordered_set<std::uint64_t>& skip,
                          DeletedRowCounts& counts, const DeletedRowSink& sink) {
    // Large values are read after the record is decoded, and only for rows a sink takes.
    const KeptLargeValuePointers pointers(session);
    const LargeValueOwner owner(session.IsSql2000(), objectId, layout);
    std::vector<DeletedRecordSpot> ordered(spots.begin(), spots.end());
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    const std::vector<ColumnPlan> plan = PlanColumns(layout, session.IsSql2000());
    const std::size_t declared = layout.Columns().size();
    for (const DeletedRecordSpot& spot : ordered) {
        if (!skip.empty() && skip.contains(RecordKey(page, spot.offset, spot.length))) continue;
        // The decoder reads only live records: a copy of the page marks this one as such.
        PageBuffer copy = page;
        MarkAsPrimaryRecord(copy, spot.offset);
        ROWS row;
        DecodeRecord(session, spot.offset, copy, plan, row, nullptr, layout.Compression());
        if (row.size() != declared) continue;
        counts.Add(spot.kind);
        if (!sink) continue;
        ResolveDeletedRowLargeValues(session, owner, layout, row, counts.nullLargeValues);
        const PageAddress address = session.Pages().Address(pageNumber);
        if (!sink(DeletedRowOrigin{address.page, spot.offset, spot.kind, address.file}, std::move(row))) return false;
    }
    return true;
}

void LogNullLargeValues(CVantorSQLParser& session, std::u16string_view table, const DeletedRowCounts& counts) {
    for (const auto& [column, count] : counts.nullLargeValues) session.Log().Log(table, LostLargeValuesLine(column, count));
}

std::map<std::uint32_t, DeletedRowCounts> CountDeletedRowsOfUserTables(CVantorSQLParser& session) {
    std::map<std::uint32_t, DeletedRowCounts> counts;
    const CFileManager files = session.Files();
    for (const CatalogObject& object : session.Results().objects) {
        if (!IsAccountedUserTable(object)) continue;
        if (session.ShouldStop()) break;
        CSysTableReader layout;
        layout.LoadColumnLayout(files.ColumnLayoutPath(static_cast<std::int32_t>(object.id)));
        const DeletedRowCounts found = FetchDeletedRows(session, object.id, layout);
        if (found.Total() != 0 || !found.searched) counts[object.id] = found;
    }
    return counts;
}

std::u16string DeletedRowsNote(const DeletedRowCounts& counts) {
    if (!counts.searched) return u", deleted rows not searched (compressed)";
    if (counts.Total() == 0) return {};
    std::string parts;
    const auto add = [&](std::uint64_t count, DeletedKind kind) {
        if (count == 0) return;
        if (!parts.empty()) parts += ", ";
        parts += std::to_string(count) + " " + ToUtf8(DeletedKindName(kind));
    };
    add(counts.ghost, DeletedKind::Ghost);
    add(counts.unreferenced, DeletedKind::Unreferenced);
    add(counts.deallocatedPage, DeletedKind::DeallocatedPage);
    add(counts.unknownObject, DeletedKind::UnknownObject);
    return FromUtf8(", " + std::to_string(counts.Total()) + " deleted (" + parts + ")");
}

}  // namespace pendrel

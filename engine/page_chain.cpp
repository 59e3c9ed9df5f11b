// Walking a table's page chain and fetching its pages.
#include <algorithm>
#include <bitset>
#include <unordered_set>
#include <vector>

#include "convert/utf.h"
#include "engine/recovery_session.h"
#include "engine/record.h"
#include "tables/record_decoder.h"

namespace pendrel {

void CVantorSQLParser::CollectPageChain(std::uint32_t start, CSysTableReader& reader, std::uint32_t objectId) {
    if (reader.HasVisitedPage(start)) return;
    // Backwards to the head of the chain. A page whose back link is broken (its
    // previous page does not point forward to it) is walked forward from first, so
    // that every page is still decoded once.
    std::vector<std::uint32_t> visitedOrder;
    std::unordered_set<std::uint32_t> visited;
    PageBuffer buffer{};
    std::uint32_t a = start;
    while (true) {
        if (ShouldStop()) break;
        if (visited.contains(a)) break;
        visited.insert(a);
        visitedOrder.push_back(a);
        if (!ReadPage(a, buffer)) break;  // a page that cannot be read whole ends the chain
        const PageHeader header = PageHeader::read(buffer);
        const std::uint32_t p = PageNumber(header.prevFile, header.prevPage);
        if (p == 0 || visited.contains(p)) break;
        if (!ReadPage(p, buffer)) break;
        const PageHeader previous = PageHeader::read(buffer);
        if (PageNumber(previous.nextFile, previous.nextPage) != a) WalkChainForward(a, reader, objectId);
        a = p;
    }
    WalkChainForward(a, reader, objectId);
}

void CVantorSQLParser::WalkChainForward(std::uint32_t page, CSysTableReader& reader, std::uint32_t objectId) {
    if (ShouldStop()) return;
    if (reader.HasVisitedPage(page)) return;
    PageLinks links = ReadTablePage(page, reader, objectId);
    reader.AddVisitedPage(page);
    if (!links.read) return;
    std::uint32_t f = links.nextPage;
    while (f != 0) {
        if (reader.HasVisitedPage(f)) return;
        if (ShouldStop()) return;
        reader.AddVisitedPage(f);
        links = ReadTablePage(f, reader, objectId);
        if (!links.read) return;
        f = links.nextPage;
    }
}

CVantorSQLParser::PageLinks CVantorSQLParser::ReadTablePage(std::uint32_t page, CSysTableReader& reader,
                                                            std::uint32_t objectId, std::uint64_t allocationUnit,
                                                            IPageRowConsumer* consumer) {
    PageLinks links;
    if (ShouldStop()) return links;
    PageBuffer buffer{};
    if (!ReadPage(page, buffer)) return links;
    const PageHeader header = PageHeader::read(buffer);
    links.read = true;
    links.prev = LinkAddress(header.prevFile, header.prevPage);
    links.next = LinkAddress(header.nextFile, header.nextPage);
    links.prevPage = PageNumber(header.prevFile, header.prevPage);
    links.nextPage = PageNumber(header.nextFile, header.nextPage);

    if (!HeaderOfTable(header, reader, objectId, allocationUnit)) return links;
    links.ofTable = true;
    if (!considerAllPagesCorrupted && !CarriesOwnNumber(header, page)) {
        links.refused = true;
        return links;
    }
    if (header.tornBitsInEffect()) RestoreTornBits(buffer);
    if (header.slotCount == 0) return links;
    if (header.slotCount >= 8190) {
        links.refused = header.type == page_type::kData;
        return links;
    }

    const PageView view(buffer);
    const std::size_t declared = reader.Columns().size();
    const std::vector<ColumnPlan> plan = PlanColumns(reader, IsSql2000());
    std::size_t rowIndex = 0;
    // A damaged slot array may name one record from several slots: its row comes once.
    std::bitset<kPageSize> decoded;
    const std::size_t slots = std::min<std::size_t>(header.slotCount, kSlotEntriesInPage);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        if (ShouldStop()) return links;
        const std::uint16_t r = slotOffset(view, slot);
        if (header.type != page_type::kData) continue;
        if (!slotOffsetUsable(r)) {
            // Offset 0 marks a free slot; any other unusable offset names a record that cannot be reached.
            if (r != 0) CountRefusedRecord(links);
            continue;
        }
        if (decoded.test(r)) continue;
        decoded.set(r);
        ROWS& row = pageRow_;
        DecodeRecord(*this, r, view, plan, row, decodeTally, reader.Compression());
        if (row.size() != declared) {
            if (ClaimsToBeRow(view, r)) CountRefusedRecord(links);
            continue;
        }
        ++links.rowsDecoded;
        if (consumer == nullptr) {
            StoreRow(reader, std::move(row));
        } else if (!consumer->OnRow(page, rowIndex++, row)) {
            break;
        }
    }
    return links;
}

bool CVantorSQLParser::HeaderOfTable(const PageHeader& header, const CSysTableReader& reader, std::uint32_t objectId,
                                     std::uint64_t allocationUnit) const {
    if (IsSql2000()) return objectId == 0 || objectId == header.objectId;
    if (allocationUnit != 0) {
        // The given unit, or any in-row unit of the layout: a partitioned table has one per partition.
        const auto isTableUnit = [&](std::uint64_t unit) { return unit == allocationUnit || reader.HoldsRowsOfUnit(unit); };
        return isTableUnit(allocationUnitId(header.indexId, header.objectId)) ||
               (header.indexId == 0 && isTableUnit(allocationUnitId(1, header.objectId)));
    }
    return !systemPageSeen || objectId == header.objectId;
}

void CVantorSQLParser::CountRefusedRecord(PageLinks& links) {
    ++links.recordsRefused;
    if (decodeTally != nullptr) ++decodeTally->refusedRecords;
}

void CVantorSQLParser::StoreRow(CSysTableReader& reader, ROWS row) {
    if (scanMode == ScanMode::Standard) {
        reader.AppendRow(std::move(row));
        return;
    }
    const std::filesystem::path folder = RowFileFolder();
    if (folder.empty()) return;  // no temporary folder: the row cannot be kept
    reader.AppendRowToFile(folder / (ToUtf8(reader.Name()) + ".Dat"), row);
}

}  // namespace pendrel

#include "engine/catalog_layout_probe.h"

#include <algorithm>
#include <vector>

#include "engine/le.h"
#include "platform/file64.h"

namespace pendrel {

namespace {

enum class Family { Sql2000, Later, Only2005, Only2008 };

// A row shape of one catalog table: header object id, end of the fixed-length part
// and the range of column counts its rows carry (2000 rows made before a column
// was added keep the shorter count).
struct CatalogRowShape {
    std::uint32_t objectId;
    std::uint16_t fixedEnd;
    std::uint16_t minColumns;
    std::uint16_t maxColumns;
    Family family;
};

constexpr CatalogRowShape kShapes[] = {
    {1, 42, 11, 25, Family::Sql2000},   // sysobjects
    {2, 82, 26, 29, Family::Sql2000},   // sysindexes
    {34, 44, 11, 11, Family::Later},    // sysschobjs, 2005 to 2008 R2
    {34, 48, 12, 12, Family::Only2008}, // sysschobjs, 2012 on
    {41, 45, 16, 16, Family::Later},    // syscolpars
    {54, 39, 11, 11, Family::Later},    // sysidxstats
    {7, 69, 11, 11, Family::Later},     // sysallocunits, 2005 and 2012 on
    {7, 73, 12, 12, Family::Only2008},  // sysallocunits, 2008 and 2008 R2
    {5, 39, 8, 8, Family::Only2005},    // sysrowsets
    {5, 57, 18, 18, Family::Only2008},  // sysrowsets
    {3, 54, 13, 13, Family::Only2008},  // sysrscols, 2012 on
    {3, 58, 14, 14, Family::Only2008},  // sysrscols, 2008 and 2008 R2
};

constexpr std::uint8_t kRecordKindMask = 0x0E;  // bits 1-3 of the status byte; 0: a primary record
constexpr std::size_t kMaxSlotsLooked = 64;      // one matching row is enough

bool IsCatalogHeader(const PageHeader& header) {
    return header.headerVersion == 1 && header.type == page_type::kData && header.indexId <= 1 &&
           header.objectId != 0 && header.objectId <= 64;
}

// The shape the page's rows show, if any row has one of the table's shapes.
const CatalogRowShape* MatchingShape(PageView page, std::uint32_t objectId, std::uint16_t slotCount) {
    const std::size_t slots = std::min<std::size_t>(slotCount, kMaxSlotsLooked);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        const std::uint16_t offset = slotOffset(page, slot);
        if (!slotOffsetUsable(offset) || offset + 4u > kPageSize) continue;
        if ((page[offset] & kRecordKindMask) != 0) continue;
        const std::uint16_t fixedEnd = loadLE<std::uint16_t>(page.data() + offset + 2);
        if (offset + std::size_t{fixedEnd} + 2 > kPageSize) continue;
        const std::uint16_t columns = loadLE<std::uint16_t>(page.data() + offset + fixedEnd);
        for (const CatalogRowShape& shape : kShapes) {
            if (shape.objectId == objectId && shape.fixedEnd == fixedEnd && columns >= shape.minColumns &&
                columns <= shape.maxColumns) {
                return &shape;
            }
        }
    }
    return nullptr;
}

std::string Pages(std::uint32_t count) {
    if (count == 0) return "none";
    return std::to_string(count) + (count == 1 ? " page" : " pages");
}

}  // namespace

std::optional<SqlVersion> CatalogLayoutEvidence::Verdict() const {
    if (pagesLater > 2 * std::uint64_t{pages2000}) {
        // A 2005 file cannot hold a shape that only later servers write; a file
        // upgraded from 2005 may keep stale 2005 rows.
        if (pagesOnly2008 > 0) return SqlVersion::Sql2008;
        if (pagesOnly2005 > 0) return SqlVersion::Sql2005;
        return SqlVersion::Sql2008;
    }
    if (pages2000 > 2 * std::uint64_t{pagesLater}) return SqlVersion::Sql2000;
    return std::nullopt;
}

std::string CatalogLayoutEvidence::Summary() const {
    std::string text = Pages(pagesLater) + " of the 2005-and-later base tables";
    if (pagesOnly2008 != 0) text += " (" + std::to_string(pagesOnly2008) + " with rows only 2008 and later write)";
    else if (pagesOnly2005 != 0) text += " (" + std::to_string(pagesOnly2005) + " with rows only 2005 writes)";
    text += ", " + Pages(pages2000) + " of the 2000 system tables";
    return text;
}

void AddCatalogEvidence(PageView page, CatalogLayoutEvidence& evidence) {
    const PageHeader header = PageHeader::read(page);
    if (!IsCatalogHeader(header)) return;
    const CatalogRowShape* shape = nullptr;
    if (header.tornBitsInEffect()) {
        PageBuffer copy;
        std::copy(page.begin(), page.end(), copy.begin());
        RestoreTornBits(copy);
        shape = MatchingShape(copy, header.objectId, header.slotCount);
    } else {
        shape = MatchingShape(page, header.objectId, header.slotCount);
    }
    if (shape == nullptr) return;
    switch (shape->family) {
        case Family::Sql2000: ++evidence.pages2000; break;
        case Family::Only2005: ++evidence.pagesOnly2005; ++evidence.pagesLater; break;
        case Family::Only2008: ++evidence.pagesOnly2008; ++evidence.pagesLater; break;
        case Family::Later: ++evidence.pagesLater; break;
    }
}

CatalogLayoutEvidence ProbeCatalogLayout(CFile64& file, const std::function<bool()>& stop) {
    CatalogLayoutEvidence evidence;
    constexpr std::uint32_t kChunk = 64 * 1024;
    std::vector<std::uint8_t> buffer(kChunk);
    const std::uint64_t size = file.Size();
    for (std::uint64_t offset = 0; offset + kPageSize <= size; offset += kChunk) {
        if (stop && stop()) break;
        // An unreadable stretch is skipped; the pages after it still count.
        if (!file.Seek(offset)) continue;
        const std::uint32_t got = file.Read(kChunk, buffer.data());
        for (std::uint32_t at = 0; at + kPageSize <= got; at += kPageSize) {
            AddCatalogEvidence(PageView(buffer.data() + at, kPageSize), evidence);
        }
    }
    file.SeekToBegin();
    return evidence;
}

}  // namespace pendrel

#include "tests/support/grown_database.h"

#include <algorithm>
#include <stdexcept>

#include "convert/utf.h"
#include "engine/le.h"
#include "engine/page_allocation.h"
#include "engine/page_integrity.h"
#include "engine/recovery_session.h"
#include "engine/table_fetch.h"
#include "export/file_manager.h"
#include "platform/file64.h"
#include "platform/folders.h"
#include "tests/support/folder_owner.h"
#include "tests/support/row_counter.h"

namespace pendrel::testsupport {
namespace {

struct TablePage {
    std::uint32_t page;
    std::size_t table;  // index into the grown tables
    std::uint64_t rows;
};

constexpr std::size_t kPfsBytesAt = kPageHeaderSize + 4;
constexpr std::uint8_t kAllocatedBit = 0x40;

void SetChecksumWhenProtected(PageBuffer& page) {
    if ((PageHeader::read(page).flags & kChecksumFlag) == 0) return;
    storeLE<std::uint32_t>(page.data() + page_header::kTornBits, PageChecksum(page));
}

// The data pages of the source's user tables with their rows, in page order.
std::vector<TablePage> UserTablePages(CVantorSQLParser& session, GrownDatabase& grown) {
    std::vector<TablePage> pages;
    const CFileManager files = session.Files();
    for (const CatalogObject& object : session.Results().objects) {
        if (!IsAccountedUserTable(object)) continue;
        CSysTableReader layout;
        layout.LoadColumnLayout(files.ColumnLayoutPath(static_cast<std::int32_t>(object.id)));
        if (layout.Columns().empty()) continue;
        grown.tables.push_back({ToUtf8(session.Results().QualifiedName(object)), 0});
        for (const PageMapEntry& entry : session.PageMap()) {
            if (entry.type != page_type::kData || !session.PageBelongsToTable(entry, object.id, layout)) continue;
            RowCounter count;
            const CVantorSQLParser::PageLinks links =
                session.ReadTablePage(entry.pageNumber, layout, object.id, layout.AllocationUnitId(), &count);
            if (!links.ofTable || links.refused || count.rows == 0) continue;
            pages.push_back({entry.pageNumber, grown.tables.size() - 1, count.rows});
            grown.tables.back().rows += count.rows;
        }
        DeleteFolderTree(files.ScratchFolder());
    }
    std::sort(pages.begin(), pages.end(), [](const TablePage& a, const TablePage& b) { return a.page < b.page; });
    return pages;
}

void ReadPageOf(CFile64& file, std::uint32_t page, PageBuffer& buffer) {
    file.Seek(static_cast<std::uint64_t>(page) * kPageSize);
    if (file.Read(kPageSize, buffer.data()) != kPageSize) throw std::runtime_error("cannot read the source's pages");
}

void WritePage(CFile64& file, const PageBuffer& buffer) {
    if (file.Write(kPageSize, buffer.data()) != kPageSize) throw std::runtime_error("cannot write the grown file");
}

}  // namespace

std::uint64_t GrownDatabase::rows() const {
    std::uint64_t total = 0;
    for (const GrownTable& table : tables) total += table.rows;
    return total;
}

GrownDatabase GrowDatabase(const std::filesystem::path& source, const std::filesystem::path& out,
                           std::uint64_t sizeBytes, const std::filesystem::path& temporaryFolder) {
    GrownDatabase grown;
    std::vector<TablePage> pages;
    {
        FolderOwner owner(temporaryFolder);
        CVantorSQLParser session;
        session.version = SqlVersion::AutoDetect;
        session.owner = &owner;
        if (!session.Parse(source)) throw std::runtime_error("cannot recover " + source.string());
        pages = UserTablePages(session, grown);
    }
    if (pages.empty()) throw std::runtime_error(source.string() + " has no user table rows to copy");

    CFile64 in;
    if (!in.Open(source, CFile64::OpenMode::ReadExisting)) throw std::runtime_error("cannot open " + source.string());
    CFile64 file;
    if (!file.Open(out, CFile64::OpenMode::WriteTruncate)) throw std::runtime_error("cannot create " + out.string());
    const auto sourcePages = static_cast<std::uint32_t>(in.Size() / kPageSize);
    // The source's last allocation interval: its page free space page is written again last.
    const std::uint32_t lastInterval = (sourcePages - 1) / kPfsInterval;
    const std::uint32_t pfsPage = lastInterval == 0 ? 1 : lastInterval * kPfsInterval;
    PageBuffer page{};
    PageBuffer pfs{};
    for (std::uint32_t p = 0; p < sourcePages; ++p) {
        ReadPageOf(in, p, page);
        if (p == pfsPage) pfs = page;
        WritePage(file, page);
    }
    // Its sector stamps would undo the allocation bytes set below: it is kept unstamped.
    if (const PageHeader header = PageHeader::read(pfs); header.tornBitsInEffect()) {
        RestoreTornBits(pfs);
        storeLE<std::uint16_t>(pfs.data() + page_header::kFlags, static_cast<std::uint16_t>(header.flags & ~kTornBitsFlag));
    }
    const bool pfsIntact = IsIntactPfsPage(pfs, pfsPage);
    const auto totalPages = static_cast<std::uint32_t>(std::max<std::uint64_t>(sizeBytes / kPageSize, sourcePages));
    std::uint64_t copies = 0;
    for (std::uint32_t p = sourcePages; p < totalPages; ++p) {
        const TablePage& from = pages[copies++ % pages.size()];
        ReadPageOf(in, from.page, page);
        storeLE<std::uint32_t>(page.data() + page_header::kPageId, p);
        SetChecksumWhenProtected(page);
        WritePage(file, page);
        grown.tables[from.table].rows += from.rows;
        if (pfsIntact && p / kPfsInterval == lastInterval) pfs[kPfsBytesAt + p % kPfsInterval] |= kAllocatedBit;
    }
    if (pfsIntact) {
        SetChecksumWhenProtected(pfs);
        file.Seek(static_cast<std::uint64_t>(pfsPage) * kPageSize);
        WritePage(file, pfs);
    }
    return grown;
}

}  // namespace pendrel::testsupport

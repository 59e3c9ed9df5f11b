#include "engine/file_identity.h"

#include <map>

#include "engine/record.h"
#include "platform/file64.h"

namespace pendrel {
namespace {

constexpr std::size_t kBindingIdColumn = 1;
constexpr std::size_t kFileIdColumn = 3;
constexpr std::size_t kFilegroupColumn = 4;
// Pages whose headers vote on the id of a file whose header page is unusable.
constexpr std::uint32_t kVotingPages = 256;

std::optional<std::uint16_t> Column16(PageView page, const RecordCut& cut, std::size_t column) {
    const std::optional<VariableColumnBytes> value = VariableColumnValue(page, cut, column);
    if (!value || value->bytes.size() != 2) return std::nullopt;
    return loadLE<std::uint16_t>(value->bytes.data());
}

bool ReadWholePage(CFile64& file, std::uint32_t page, PageBuffer& buffer) {
    return file.Seek(std::uint64_t{page} * kPageSize) && file.Read(kPageSize, buffer.data()) == kPageSize;
}

}  // namespace

std::optional<FileIdentity> ReadFileHeaderPage(PageView page) {
    const PageHeader header = PageHeader::read(page);
    if (header.headerVersion != 1 || header.type != kFileHeaderPageType || header.pageId != 0) return std::nullopt;
    const std::uint16_t fileId = loadLE<std::uint16_t>(page.data() + page_header::kFileId);
    if (fileId == 0 || header.slotCount == 0) return std::nullopt;
    const std::uint16_t r = slotOffset(page, 0);
    if (!slotOffsetUsable(r)) return std::nullopt;
    const std::optional<RecordCut> cut = CutRecord(page, r);
    if (!cut) return std::nullopt;
    // The record must agree with the page header on the file's id.
    if (Column16(page, *cut, kFileIdColumn) != fileId) return std::nullopt;
    const std::optional<VariableColumnBytes> binding = VariableColumnValue(page, *cut, kBindingIdColumn);
    if (!binding || binding->bytes.size() != BindingId{}.size()) return std::nullopt;
    FileIdentity identity;
    identity.fileId = fileId;
    identity.bindingId.emplace();
    std::copy(binding->bytes.begin(), binding->bytes.end(), identity.bindingId->begin());
    identity.filegroupId = Column16(page, *cut, kFilegroupColumn).value_or(0);
    identity.fromHeaderPage = true;
    return identity;
}

std::optional<FileIdentity> IdentifyDataFile(CFile64& file) {
    PageBuffer buffer{};
    if (ReadWholePage(file, 0, buffer)) {
        if (std::optional<FileIdentity> identity = ReadFileHeaderPage(buffer)) return identity;
    }
    // A page that carries its own page number vouches for the file id beside it.
    std::map<std::uint16_t, std::uint32_t> votes;
    const std::uint64_t pages = file.Size() / kPageSize;
    for (std::uint32_t n = 1; n < pages && n <= kVotingPages; ++n) {
        if (!ReadWholePage(file, n, buffer)) break;
        const PageHeader header = PageHeader::read(buffer);
        if (header.headerVersion != 1 || header.pageId != n) continue;
        const std::uint16_t fileId = loadLE<std::uint16_t>(buffer.data() + page_header::kFileId);
        if (fileId != 0) ++votes[fileId];
    }
    std::optional<FileIdentity> best;
    std::uint32_t bestVotes = 0;
    for (const auto& [fileId, count] : votes) {
        if (count <= bestVotes) continue;
        bestVotes = count;
        best.emplace();
        best->fileId = fileId;
    }
    return best;
}

}  // namespace pendrel

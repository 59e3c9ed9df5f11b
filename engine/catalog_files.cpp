#include "engine/catalog_files.h"
#include "engine/catalog_files_start.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "engine/le.h"
#include "platform/file64.h"
#include "engine/record.h"
#include "engine/recovery_session.h"
#include "engine/table_fetch.h"

namespace pendrel {
namespace {

constexpr std::uint32_t kStatusLog2000 = 0x40;
constexpr std::size_t kNameChars2000 = 128;
constexpr std::size_t kFileNameChars2000 = 260;
constexpr std::uint32_t kStatusOffset2000 = 4;
constexpr std::uint32_t kFileIdOffset2000 = 8;
constexpr std::uint32_t kNameOffset2000 = 10;
constexpr std::uint32_t kFileNameOffset2000 = kNameOffset2000 + 2 * kNameChars2000;
constexpr std::uint32_t kFileIdOffset = 8;
constexpr std::uint32_t kGroupIdOffset = 12;

// A fixed nchar field: its characters up to the first zero, without the blank padding.
std::u16string FixedText(std::span<const std::uint8_t> bytes) {
    std::u16string text;
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const auto unit = static_cast<char16_t>(loadLE<std::uint16_t>(bytes.data() + at));
        if (unit == 0) break;
        text.push_back(unit);
    }
    while (!text.empty() && text.back() == u' ') text.pop_back();
    return text;
}

std::u16string VariableText(PageView page, const RecordCut& cut, std::size_t column) {
    const std::optional<VariableColumnBytes> value = VariableColumnValue(page, cut, column);
    if (!value || value->complex) return {};
    return FixedText(value->bytes);
}

std::optional<CatalogFile> Row2000(PageView page, const RecordCut& cut) {
    const auto fixed = FixedColumnBytes(page, cut, kStatusOffset2000, kFileNameOffset2000 + 2 * kFileNameChars2000 - 4);
    if (!fixed || cut.fixedEnd < kFileNameOffset2000 + 2 * kFileNameChars2000) return std::nullopt;
    CatalogFile file;
    const auto status = loadLE<std::uint32_t>(fixed->data());
    file.fileId = loadLE<std::uint16_t>(fixed->data() + (kFileIdOffset2000 - 4));
    file.log = (status & kStatusLog2000) != 0;
    file.logicalName = FixedText(fixed->subspan(kNameOffset2000 - 4, 2 * kNameChars2000));
    file.physicalName = FixedText(fixed->subspan(kFileNameOffset2000 - 4, 2 * kFileNameChars2000));
    return file;
}

std::optional<CatalogFile> RowLater(PageView page, const RecordCut& cut) {
    const auto fixed = FixedColumnBytes(page, cut, kFileIdOffset, 8);
    if (!fixed || cut.fixedEnd < kGroupIdOffset + 4) return std::nullopt;
    const auto fileId = loadLE<std::uint32_t>(fixed->data());
    const auto groupId = loadLE<std::uint32_t>(fixed->data() + 4);
    if (fileId > 0xFFFF || groupId > 0xFFFF) return std::nullopt;
    CatalogFile file;
    file.fileId = static_cast<std::uint16_t>(fileId);
    file.filegroupId = static_cast<std::uint16_t>(groupId);
    file.log = groupId == 0;
    file.logicalName = VariableText(page, cut, 1);
    file.physicalName = VariableText(page, cut, 2);
    return file;
}

// A catalog page pointer: page id, then file id.
std::optional<std::uint16_t> PointedFile(const std::optional<ColumnValue>& value) {
    if (!value || value->bytes().size() != 6) return std::nullopt;
    const std::span<const std::uint8_t> bytes = value->bytes();
    const auto page = loadLE<std::uint32_t>(bytes.data());
    const auto file = loadLE<std::uint16_t>(bytes.data() + 4);
    if (page == 0 || file == 0) return std::nullopt;  // no page
    return file;
}

}  // namespace

FileListPages FileListPagesOf(FileListLayout layout) {
    switch (layout) {
        case FileListLayout::Sql2000: return {8, std::nullopt};
        case FileListLayout::Sql2005: return {76, 1};
        case FileListLayout::Sql2008: break;
    }
    return {24, 1};
}

void ForEachCutRecord(PageView page, const std::function<void(const RecordCut&)>& visit) {
    const PageHeader header = PageHeader::read(page);
    for (std::size_t slot = 0; slot < header.slotCount; ++slot) {
        const std::uint16_t r = slotOffset(page, slot);
        if (!slotOffsetUsable(r)) continue;
        if (const std::optional<RecordCut> cut = CutRecord(page, r)) visit(*cut);
    }
}

std::vector<CatalogFile> ReadFileListPage(PageView page, FileListLayout layout) {
    std::vector<CatalogFile> files;
    ForEachCutRecord(page, [&](const RecordCut& cut) {
        std::optional<CatalogFile> file = layout == FileListLayout::Sql2000 ? Row2000(page, cut) : RowLater(page, cut);
        if (file && file->fileId != 0 && !file->logicalName.empty()) files.push_back(std::move(*file));
    });
    return files;
}

void MergeFileRows(std::vector<CatalogFile>& files, const std::vector<CatalogFile>& rows) {
    for (const CatalogFile& row : rows) {
        const auto at = std::lower_bound(files.begin(), files.end(), row.fileId,
                                         [](const CatalogFile& file, std::uint16_t id) { return file.fileId < id; });
        if (at == files.end() || at->fileId != row.fileId) files.insert(at, row);
    }
}

FileListLayout FileListLayoutOf(SqlVersion version) {
    switch (version) {
        case SqlVersion::Sql2000: return FileListLayout::Sql2000;
        case SqlVersion::Sql2005: return FileListLayout::Sql2005;
        default: break;
    }
    return FileListLayout::Sql2008;
}

namespace {

bool HoldsFileList(const FileListPages& wanted, std::uint8_t type, std::uint32_t objectId, std::uint16_t indexId) {
    return type == page_type::kData && objectId == wanted.objectId && (!wanted.indexId || indexId == *wanted.indexId);
}

}  // namespace

std::vector<CatalogFile> ReadFileList(CFile64& primary, FileListLayout layout) {
    return ReadFileListStart(primary, layout, UINT64_MAX);
}

std::vector<CatalogFile> ReadFileListStart(CFile64& primary, FileListLayout layout, std::uint64_t maxPages) {
    const FileListPages wanted = FileListPagesOf(layout);
    std::vector<CatalogFile> files;
    constexpr std::uint32_t kChunk = 64 * 1024;
    std::vector<std::uint8_t> buffer(kChunk);
    const std::uint64_t size = std::min(primary.Size(), maxPages > UINT64_MAX / kPageSize ? UINT64_MAX : maxPages * kPageSize);
    for (std::uint64_t offset = 0; offset + kPageSize <= size; offset += kChunk) {
        if (!primary.Seek(offset)) break;
        const std::uint32_t got = primary.Read(kChunk, buffer.data());
        for (std::uint32_t at = 0; at + kPageSize <= got; at += kPageSize) {
            const PageView page(buffer.data() + at, kPageSize);
            const PageHeader header = PageHeader::read(page);
            if (header.headerVersion != 1 || !HoldsFileList(wanted, header.type, header.objectId, header.indexId)) continue;
            MergeFileRows(files, ReadFileListPage(page, layout));
        }
        if (got < kChunk) break;
    }
    return files;
}

std::vector<CatalogFile> ReadCatalogFiles(CVantorSQLParser& session) {
    const FileListLayout layout = FileListLayoutOf(session.version);
    const FileListPages wanted = FileListPagesOf(layout);
    std::vector<CatalogFile> files;
    PageBuffer buffer{};
    for (const PageMapEntry& entry : session.PageMap()) {
        if (!HoldsFileList(wanted, entry.type, entry.objectId, entry.indexId)) continue;
        // The list is the primary file's own: a secondary file keeps none.
        if (session.Pages().Address(entry.pageNumber).file != kPrimaryFileId) continue;
        if (!session.ReadPage(entry.pageNumber, buffer)) continue;
        MergeFileRows(files, ReadFileListPage(buffer, layout));
    }
    return files;
}

std::map<std::uint16_t, std::set<std::uint32_t>> ReadTablesByPointedFile(CVantorSQLParser& session) {
    std::set<std::uint32_t> tables;
    for (const CatalogObject& object : session.Results().objects) {
        if (IsAccountedUserTable(object)) tables.insert(object.id);
    }
    std::map<std::uint16_t, std::set<std::uint32_t>> byFile;
    const auto note = [&](std::uint32_t object, const std::optional<ColumnValue>& pointer) {
        if (!tables.contains(object)) return;
        if (const std::optional<std::uint16_t> file = PointedFile(pointer)) byFile[*file].insert(object);
    };
    if (session.IsSql2000()) {
        const CSysTableReader* indexes = session.Catalog().ByName(u"SysIndexes");
        if (indexes == nullptr) return byFile;
        for (std::size_t i = 0; i < indexes->RowCount(); ++i) {
            const auto object = static_cast<std::uint32_t>(indexes->GetInt32(i, u"id"));
            note(object, indexes->GetColumnValue(i, u"first"));
            note(object, indexes->GetColumnValue(i, u"root"));
        }
        return byFile;
    }
    const CSysTableReader* rowsets = session.Catalog().ByName(u"SysRowSets");
    const CSysTableReader* units = session.Catalog().ByName(u"SysAllocUnits");
    if (rowsets == nullptr || units == nullptr) return byFile;
    std::map<std::int64_t, std::uint32_t> objectOfRowset;
    for (std::size_t i = 0; i < rowsets->RowCount(); ++i) {
        objectOfRowset[rowsets->GetInt64(i, u"rowsetid")] = static_cast<std::uint32_t>(rowsets->GetInt32(i, u"idmajor"));
    }
    for (std::size_t i = 0; i < units->RowCount(); ++i) {
        const auto owner = objectOfRowset.find(units->GetInt64(i, u"ownerid"));
        if (owner == objectOfRowset.end()) continue;
        for (const char16_t* column : {u"pgfirst", u"pgroot", u"pgfirstiam"}) note(owner->second, units->GetColumnValue(i, column));
    }
    return byFile;
}

}  // namespace pendrel

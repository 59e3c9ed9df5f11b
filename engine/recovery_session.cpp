#include "engine/recovery_session.h"

#include <vector>

#include "convert/utf.h"
#include "engine/catalog_files.h"
#include "platform/folders.h"

namespace pendrel {

namespace {

bool IsMappedPageType(std::uint8_t type) {
    return (type >= 1 && type <= 4) || (type >= 8 && type <= 10);
}

}  // namespace

CVantorSysTables& CVantorSQLParser::Catalog() {
    if (IsSql2000()) return catalog2000_;
    return catalog2005_;
}

const std::vector<IndexDefinition>& CVantorSQLParser::Indexes() {
    if (!indexes_ || indexesOf2000_ != IsSql2000()) {
        indexesOf2000_ = IsSql2000();
        indexes_ = ReadIndexes(Catalog(), indexesOf2000_);
    }
    return *indexes_;
}

std::filesystem::path CVantorSQLParser::TemporaryFolder() const {
    return owner == nullptr ? std::filesystem::path() : owner->TemporaryFolder();
}

void CVantorSQLParser::EmptyScratchFolder() {
    if (!scratchFolderUsed_) return;
    DeleteFolderTree(Files().ScratchFolder());
    scratchFolderUsed_ = false;
}

std::filesystem::path CVantorSQLParser::RowFileFolder() {
    const std::filesystem::path temp = TemporaryFolder();
    return temp.empty() ? std::filesystem::path() : temp / "SQLFile";
}

void CVantorSQLParser::Send(UserMessage message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (owner != nullptr) owner->SendMessage(message, wParam, lParam);
}

bool CVantorSQLParser::Parse(const std::filesystem::path& sourcePath) {
    return Parse(std::vector<std::filesystem::path>{sourcePath});
}

bool CVantorSQLParser::Parse(const std::vector<std::filesystem::path>& files) {
    if (scanMode == ScanMode::Advanced) {
        // A row-file folder that cannot be made leaves the rows unwritten; the run goes on.
        const std::filesystem::path rowFolder = RowFileFolder();
        if (!rowFolder.empty()) {
            DeleteFolderTree(rowFolder);
            CreateFolderPath(rowFolder);
        }
    }
    if (ShouldStop()) return false;
    exporting = false;
    if (kChunkSize % kPageSize != 0) {
        errorText_ = kChunkSizeError;
        return false;
    }
    if (!OpenFiles(files)) return false;
    fileSize_ = sourceFile_.Size();
    accounts_.clear();
    indexes_.reset();
    absentFiles_.clear();
    layout_.reset();
    if (version == SqlVersion::AutoDetect && !DetectVersion()) return false;
    ScanFile();
    allocation_ = PageAllocation::Read([this](std::uint32_t page, PageBuffer& buffer) { return ReadPage(page, buffer); },
                                       static_cast<std::uint32_t>(fileSize_ / kPageSize));
    DigestCatalog();
    catalogFiles_ = ReadCatalogFiles(*this);
    tablesByPointedFile_ = ReadTablesByPointedFile(*this);
    tableFilegroups_ = ReadTableFilegroups(*this);
    const bool laidOut = scanMode == ScanMode::Standard ? ParseUserTableColumnInfoStandard() : ParseUserTableColumnInfo();
    RebuildLostTables();
    return laidOut;
}

bool CVantorSQLParser::DetectVersion() {
    // A file too small to hold the boot page keeps AutoDetect and is scanned with the
    // 2005-and-later rules: every test of the layout only asks whether it is 2000.
    const LayoutDecision& layout = layout_.emplace(DetectLayout(sourceFile_, [this] { return ShouldStop(); }));
    if (!layout.Decided() && ShouldStop()) return false;  // stopped while the catalog was read
    if (layout.Noteworthy() && !TemporaryFolder().empty()) {
        Log().LogLine(FromUtf8("Catalog layout: " + layout.Explanation()));
    }
    if (!layout.Decided()) {
        errorText_ = kAutoDetectError;
        return false;
    }
    if (layout.source != LayoutSource::NoBootPage) version = layout.layout;
    return true;
}

void CVantorSQLParser::ScanFile() {
    std::uint64_t steps = fileSize_ / kChunkSize + 1;
    for (const PageSource::DataFile& data : pages_.Secondaries()) steps += data.file.Size() / kChunkSize + 1;
    Send(UM_PROGRESSPHASE, 0, static_cast<std::intptr_t>(steps));
    ScanPagesOf(sourceFile_, 0);
    for (PageSource::DataFile& data : pages_.Secondaries()) {
        if (ShouldStop()) return;
        ScanPagesOf(data.file, data.base);
    }
}

void CVantorSQLParser::ScanPagesOf(CFile64& file, std::uint32_t base) {
    const std::uint64_t size = file.Size();
    const std::uint64_t chunks = size / kChunkSize;
    const std::uint64_t remainder = size % kChunkSize;
    std::vector<std::uint8_t> buffer(kChunkSize);

    // Page numbers follow the file offset, so a chunk that cannot be read does not
    // shift the numbers of the pages after it.
    auto classifyWholePages = [&](std::uint64_t chunkOffset, std::uint32_t bytesRead) {
        for (std::uint32_t at = 0; at + kPageSize <= bytesRead; at += kPageSize) {
            if (ShouldStop()) return false;
            const auto pageNumber = static_cast<std::uint32_t>(base + (chunkOffset + at) / kPageSize);
            ClassifyPage(std::span<std::uint8_t, kPageSize>(buffer.data() + at, kPageSize), pageNumber);
        }
        return true;
    };

    for (std::uint64_t i = 0; i < chunks; ++i) {
        if (ShouldStop()) return;
        Send(UM_PROGRESSSTEP, 0, 0);
        file.Seek(i * kChunkSize);
        const std::uint32_t got = file.Read(static_cast<std::uint32_t>(kChunkSize), buffer.data());
        if (got == 0) continue;  // unreadable chunk: skipped
        if (!classifyWholePages(i * kChunkSize, got)) return;
    }
    if (remainder != 0) {
        file.Seek(chunks * kChunkSize);
        const std::uint32_t got = file.Read(static_cast<std::uint32_t>(remainder), buffer.data());
        classifyWholePages(chunks * kChunkSize, got);  // a trailing partial page is never looked at
    }
}

void CVantorSQLParser::ClassifyPage(std::span<std::uint8_t, kPageSize> page, std::uint32_t pageNumber) {
    const PageHeader header = PageHeader::read(page);
    if (!IsMappedPageType(header.type)) return;
    pageMap_.push_back({pageNumber, header.objectId, header.indexId, header.type});
    if (header.tornBitsInEffect()) RestoreTornBits(page);

    // Only data pages of catalog tables start a chain walk. In the later layouts,
    // pages of objects above 13 belong to a catalog table only as its clustered index.
    if (!IsSql2000() && header.objectId > 13 && header.indexId != 1) return;
    if (header.type != page_type::kData) return;
    CVantorSysTables& catalog = Catalog();
    const std::size_t slot = catalog.SlotOfObjectId(header.objectId);
    if (slot == 0) return;
    systemPageSeen = true;
    CSysTableReader& reader = *catalog.Slot(slot);
    if (reader.HasVisitedPage(pageNumber)) return;
    if (ShouldStop()) return;
    CollectPageChain(pageNumber, reader, header.objectId);
}

}  // namespace pendrel

#include "tests/support/file_split.h"

#include <algorithm>
#include <optional>

#include "engine/deleted_records.h"
#include "engine/record.h"
#include "tests/support/page_builder.h"
#include "tests/support/record_builder.h"

namespace pendrel::testsupport {
namespace {

constexpr std::uint8_t kFileHeaderType = 15;
constexpr std::uint16_t kSecondaryFilegroup = 2;

// Text-page record types and where their child entries lie.
constexpr std::uint16_t kInternalNode = 2;
constexpr std::uint16_t kLargeRoot = 4;
constexpr std::uint16_t kLargeRootYukon = 5;

}  // namespace

Bytes fileHeaderRecord(const BindingGuid& binding, std::uint16_t fileId, std::uint16_t filegroupId,
                       std::uint32_t sizePages) {
    RecordBuilder record(5);
    record.fixed(Bytes(4, 0));
    record.addVariable(Bytes(binding.begin(), binding.end()));
    record.addVariable({});
    Bytes id;
    appendLE<std::uint16_t>(id, fileId);
    record.addVariable(id);
    Bytes group;
    appendLE<std::uint16_t>(group, filegroupId);
    record.addVariable(group);
    Bytes size;
    appendLE<std::uint32_t>(size, sizePages);
    record.addVariable(size);
    return record.build();
}

void writeFileHeaderPage(MdfBuilder& file, const BindingGuid& binding, std::uint16_t fileId,
                         std::uint16_t filegroupId) {
    PageBuilder page(kFileHeaderType);
    page.pageId(0);
    page.addRecord(fileHeaderRecord(binding, fileId, filegroupId, file.pageCount()));
    file.setPage(0, page);
    storeLE<std::uint16_t>(file.page(0).data() + page_header::kFileId, fileId);
}

FileSplit& FileSplit::move(std::uint32_t page, std::uint16_t fileId) {
    moved_[page] = fileId;
    return *this;
}

std::uint16_t FileSplit::fileOf(std::uint32_t page) const {
    const auto found = moved_.find(page);
    return found == moved_.end() ? 1 : found->second;
}

void FileSplit::relink(std::span<std::uint8_t, kPageSize> page, std::uint16_t ownFile) const {
    std::uint8_t* p = page.data();
    // The file id of a pointer sits right after its page id.
    const auto fix = [&](std::size_t pageAt) {
        const std::uint32_t target = loadLE<std::uint32_t>(p + pageAt);
        if (target != 0) storeLE<std::uint16_t>(p + pageAt + 4, fileOf(target));
    };
    storeLE<std::uint16_t>(p + page_header::kFileId, ownFile);
    fix(page_header::kPrevPage);
    fix(page_header::kNextPage);

    const PageHeader header = PageHeader::read(PageView(page));
    for (std::size_t slot = 0; slot < header.slotCount; ++slot) {
        const std::uint16_t r = slotOffset(PageView(page), slot);
        if (!slotOffsetUsable(r)) continue;
        if (header.type == page_type::kData) {
            // A ghost keeps the pointers of the row it was: it is cut as that row.
            PageBuffer asRow{};
            std::copy(page.begin(), page.end(), asRow.begin());
            if (RecordType(page[r]) == record_type::kGhostData) MarkAsPrimaryRecord(asRow, r);
            const std::optional<RecordCut> cut = CutRecord(PageView(asRow), r);
            if (!cut) continue;
            for (const VariableColumn& column : cut->variableColumns) {
                if (!column.complex || column.end <= column.start) continue;
                const std::size_t at = r + column.start;
                const std::size_t length = column.end - column.start;
                if (length == 16) {
                    fix(at + 8);  // text pointer: timestamp, page, file, slot
                } else if (length >= 24 && (length - 12) % 12 == 0) {
                    // In-row root or row-overflow pointer: 12-byte entries (end, page, file, slot) from 12.
                    for (std::size_t entry = at + 12; entry + 12 <= at + length; entry += 12) fix(entry + 4);
                }
            }
        } else if (header.type == page_type::kTextMix || header.type == page_type::kTextTree) {
            const std::uint16_t type = loadLE<std::uint16_t>(p + r + 12);
            const std::uint16_t count = loadLE<std::uint16_t>(p + r + 16);
            if (type == kInternalNode) {
                for (std::size_t i = 0; i < count && r + 20 + 16 * (i + 1) <= kPageSize; ++i) fix(r + 20 + 16 * i + 8);
            } else if (type == kLargeRoot || type == kLargeRootYukon) {
                for (std::size_t i = 0; i < count && r + 24 + 12 * (i + 1) <= kPageSize; ++i) fix(r + 24 + 12 * i + 4);
            }
        }
    }
}

std::map<std::uint16_t, MdfBuilder> FileSplit::build(const BindingGuid& binding) const {
    std::map<std::uint16_t, MdfBuilder> files;
    files[1] = MdfBuilder();
    files[1].append(whole_.bytes());
    for (const auto& [page, fileId] : moved_) {
        MdfBuilder& secondary = files[fileId];
        const PageView from = whole_.page(page);
        std::copy(from.begin(), from.end(), secondary.page(page).begin());
        auto old = files[1].page(page);
        std::fill(old.begin(), old.end(), std::uint8_t{0});
    }
    for (auto& [fileId, file] : files) {
        for (std::uint32_t n = 1; n < file.pageCount(); ++n) {
            auto page = file.page(n);
            if (page[page_header::kHeaderVersion] == 1) relink(page, fileId);
        }
        writeFileHeaderPage(file, binding, fileId, fileId == 1 ? 1 : kSecondaryFilegroup);
    }
    return files;
}

}  // namespace pendrel::testsupport

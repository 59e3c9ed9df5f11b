#include "tests/support/file_split.h"

#include "tests/support/page_builder.h"
#include "tests/support/page_links.h"
#include "tests/support/record_builder.h"

namespace pendrel::testsupport {
namespace {

constexpr std::uint8_t kFileHeaderType = 15;
constexpr std::uint16_t kSecondaryFilegroup = 2;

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

PageBuffer fileHeaderPage(const BindingGuid& binding, std::uint16_t fileId, std::uint16_t filegroupId,
                          std::uint32_t sizePages) {
    PageBuilder page(kFileHeaderType);
    page.pageId(0);
    page.addRecord(fileHeaderRecord(binding, fileId, filegroupId, sizePages));
    PageBuffer bytes = page.bytes();
    storeLE<std::uint16_t>(bytes.data() + page_header::kFileId, fileId);
    return bytes;
}

void writeFileHeaderPage(MdfBuilder& file, const BindingGuid& binding, std::uint16_t fileId,
                         std::uint16_t filegroupId) {
    const PageBuffer header = fileHeaderPage(binding, fileId, filegroupId, file.pageCount());
    std::copy(header.begin(), header.end(), file.page(0).begin());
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
    storeLE<std::uint16_t>(page.data() + page_header::kFileId, ownFile);
    relinkPagePointers(page, [this](std::uint32_t target) { return PageAddress{fileOf(target), target}; });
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

#include "engine/page_source.h"

#include <algorithm>

namespace pendrel {
namespace {

// A page past the end, or cut by it, reads short: the file's size is not asked for
// every page (a system call each, twice per page in a save).
bool ReadAt(CFile64& file, std::uint64_t offset, PageBuffer& buffer) {
    if (!file.Seek(offset)) return false;
    return file.Read(static_cast<std::uint32_t>(kPageSize), buffer.data()) == kPageSize;
}

std::uint32_t WholePages(const CFile64& file) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(file.Size() / kPageSize, kNoPage));
}

}  // namespace

void PageSource::ClearSecondaries() {
    secondaries_.clear();
    arrangedSize_.reset();
    recent_.Clear();
}

void PageSource::AddSecondary(std::uint16_t fileId, std::filesystem::path path, CFile64 file) {
    secondaries_.push_back({fileId, std::move(path), std::move(file), 0, 0});
    arrangedSize_.reset();
    recent_.Clear();
}

bool PageSource::Arrange() {
    std::sort(secondaries_.begin(), secondaries_.end(),
              [](const DataFile& a, const DataFile& b) { return a.fileId < b.fileId; });
    primaryPages_ = WholePages(primary_);
    std::uint64_t next = primaryPages_;
    for (DataFile& data : secondaries_) {
        data.base = static_cast<std::uint32_t>(std::min<std::uint64_t>(next, kNoPage));
        data.pages = WholePages(data.file);
        next += data.pages;
    }
    recent_.Clear();
    arrangedSize_.reset();  // asked of the files afresh
    arrangedSize_ = TotalSize();
    return next < kNoPage;
}

bool PageSource::Holds(std::uint16_t fileId) const {
    if (fileId == kPrimaryFileId) return true;
    return std::any_of(secondaries_.begin(), secondaries_.end(),
                       [fileId](const DataFile& data) { return data.fileId == fileId; });
}

std::uint32_t PageSource::Number(std::uint16_t fileId, std::uint32_t pageId) const {
    if (pageId == 0) return 0;
    if (LinkAddress(fileId, pageId).file == kPrimaryFileId) {
        // The primary alone keeps the pages past its end numbered: reading them fails.
        return secondaries_.empty() || pageId < primaryPages_ ? pageId : kNoPage;
    }
    for (const DataFile& data : secondaries_) {
        if (data.fileId == fileId) return pageId < data.pages ? data.base + pageId : kNoPage;
    }
    return kNoPage;
}

PageAddress PageSource::Address(std::uint32_t number) const {
    for (auto it = secondaries_.rbegin(); it != secondaries_.rend(); ++it) {
        if (number >= it->base) return {it->fileId, number - it->base};
    }
    return {kPrimaryFileId, number};
}

bool PageSource::ReadPage(std::uint32_t number, PageBuffer& buffer) {
    if (number == kNoPage) return false;
    if (recent_.Copy(number, buffer)) return true;
    bool read = false;
    const auto secondary = std::find_if(secondaries_.rbegin(), secondaries_.rend(),
                                        [number](const DataFile& data) { return number >= data.base; });
    if (secondary != secondaries_.rend()) {
        read = ReadAt(secondary->file, std::uint64_t{number - secondary->base} * kPageSize, buffer);
    } else {
        read = ReadAt(primary_, std::uint64_t{number} * kPageSize, buffer);
    }
    if (read) recent_.Keep(number, buffer);
    return read;
}

std::uint64_t PageSource::TotalSize() const {
    // Asked once per large value: the size is not asked of the files every time.
    if (arrangedSize_) return *arrangedSize_;
    std::uint64_t total = primary_.Size();
    for (const DataFile& data : secondaries_) total += data.file.Size();
    return total;
}

}  // namespace pendrel

#include "engine/data_file_check.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/le.h"
#include "engine/page.h"
#include "platform/file64.h"

namespace pendrel {
namespace {

constexpr std::uint8_t kBootPageType = 13;
// The header layout every page of a data file carries.
constexpr std::uint8_t kPageHeaderVersion = 1;
// The catalog tables of every layout have small object ids; user objects start far above.
constexpr std::uint32_t kHighestCatalogObjectId = 100;
// The catalog is laid down when a database is created, so its pages sit among the
// first of the file; the search stops after 128 MB rather than read a huge file of
// something else to its end.
constexpr std::uint64_t kPagesSearched = 16384;

// A page header that names itself: the right header version, and the page number it
// records is where it lies in the file. Random bytes pass this by chance almost never.
bool NamesItself(const std::uint8_t* page, std::uint32_t pageNumber) {
    return page[page_header::kHeaderVersion] == kPageHeaderVersion &&
           loadLE<std::uint32_t>(page + page_header::kPageId) == pageNumber;
}

bool IsBootPage(const std::uint8_t* page, std::uint32_t pageNumber) {
    return NamesItself(page, pageNumber) && page[page_header::kType] == kBootPageType;
}

bool IsCatalogDataPage(const std::uint8_t* page, std::uint32_t pageNumber) {
    if (!NamesItself(page, pageNumber) || page[page_header::kType] != page_type::kData) return false;
    const auto objectId = loadLE<std::uint32_t>(page + page_header::kObjectId);
    return objectId != 0 && objectId <= kHighestCatalogObjectId;
}

}  // namespace

bool LooksLikeDataFile(const std::filesystem::path& path) {
    CFile64 file;
    if (!file.Open(path, CFile64::OpenMode::SourceReadOnly)) return true;
    std::vector<std::uint8_t> page(kPageSize);
    const std::uint64_t pages = std::min<std::uint64_t>(file.Size() / kPageSize, kPagesSearched);
    for (std::uint64_t number = 0; number < pages; ++number) {
        if (!file.Seek(number * kPageSize)) continue;
        if (file.Read(static_cast<std::uint32_t>(kPageSize), page.data()) != kPageSize) continue;
        const auto pageNumber = static_cast<std::uint32_t>(number);
        if (pageNumber == kBootPage && IsBootPage(page.data(), pageNumber)) return true;
        if (IsCatalogDataPage(page.data(), pageNumber)) return true;
    }
    return false;
}

}  // namespace pendrel

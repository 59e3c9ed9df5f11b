#include "engine/page_integrity.h"

#include <bit>

#include "engine/le.h"

namespace pendrel {

namespace {

constexpr std::size_t kSectorSize = 512;
constexpr std::size_t kSectors = kPageSize / kSectorSize;

// Torn-page protection stamps the low two bits of every sector's last byte with one
// value that changes from write to write; sectors of different writes disagree.
bool SectorStampsAgree(PageView page) {
    const unsigned stamp = page[2 * kSectorSize - 1] & 0x3u;
    for (std::size_t sector = 2; sector < kSectors; ++sector) {
        if ((page[kSectorSize * sector + kSectorSize - 1] & 0x3u) != stamp) return false;
    }
    return true;
}

}  // namespace

std::uint32_t PageChecksum(PageView page) {
    std::uint32_t checksum = 0;
    for (std::size_t sector = 0; sector < kSectors; ++sector) {
        std::uint32_t words = 0;
        for (std::size_t at = sector * kSectorSize; at < (sector + 1) * kSectorSize; at += 4) {
            if (at == page_header::kTornBits) continue;  // the checksum field itself
            words ^= loadLE<std::uint32_t>(page.data() + at);
        }
        checksum ^= std::rotl(words, static_cast<int>(kSectors - 1 - sector));
    }
    return checksum;
}

bool PageProtectionHolds(PageView page) {
    const PageHeader header = PageHeader::read(page);
    if ((header.flags & kChecksumFlag) != 0) return PageChecksum(page) == header.tornBits;
    if (header.tornBitsInEffect()) return SectorStampsAgree(page);
    return true;
}

}  // namespace pendrel

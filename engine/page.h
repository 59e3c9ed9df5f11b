#pragma once
// The 8192-byte page of a data file and its 96-byte header.

#include <array>
#include <cstdint>
#include <span>

#include "engine/le.h"

namespace pendrel {

inline constexpr std::size_t kPageSize = 8192;
inline constexpr std::size_t kPageHeaderSize = 96;
using PageBuffer = std::array<std::uint8_t, kPageSize>;
using PageView = std::span<const std::uint8_t, kPageSize>;

// Header field offsets.
namespace page_header {
inline constexpr std::size_t kHeaderVersion = 0;
inline constexpr std::size_t kType = 1;
inline constexpr std::size_t kFlags = 4;
inline constexpr std::size_t kIndexId = 6;
inline constexpr std::size_t kPrevPage = 8;
inline constexpr std::size_t kPrevFile = 12;
inline constexpr std::size_t kNextPage = 16;
inline constexpr std::size_t kNextFile = 20;
inline constexpr std::size_t kSlotCount = 22;
inline constexpr std::size_t kObjectId = 24;
inline constexpr std::size_t kPageId = 32;
inline constexpr std::size_t kFileId = 36;
inline constexpr std::size_t kTornBits = 60;
}  // namespace page_header

inline constexpr std::uint16_t kTornBitsFlag = 0x0100;

// Page types the program knows by number.
namespace page_type {
inline constexpr std::uint8_t kData = 1;
inline constexpr std::uint8_t kIndex = 2;
inline constexpr std::uint8_t kTextMix = 3;
inline constexpr std::uint8_t kTextTree = 4;
inline constexpr std::uint8_t kIam = 10;
}  // namespace page_type

// Boot page and the version number it carries.
inline constexpr std::uint32_t kBootPage = 9;
inline constexpr std::uint64_t kBootVersionOffset = kBootPage * kPageSize + 100;  // 73,828

struct PageHeader {
    std::uint8_t headerVersion = 0;
    std::uint8_t type = 0;
    std::uint16_t flags = 0;
    std::uint16_t indexId = 0;
    std::uint32_t prevPage = 0;
    std::uint16_t prevFile = 0;
    std::uint32_t nextPage = 0;
    std::uint16_t nextFile = 0;
    std::uint16_t slotCount = 0;
    std::uint32_t objectId = 0;
    std::uint32_t pageId = 0;
    std::uint16_t fileId = 0;
    std::uint32_t tornBits = 0;

    static PageHeader read(PageView page) {
        const std::uint8_t* p = page.data();
        PageHeader h;
        h.headerVersion = p[page_header::kHeaderVersion];
        h.type = p[page_header::kType];
        h.flags = loadLE<std::uint16_t>(p + page_header::kFlags);
        h.indexId = loadLE<std::uint16_t>(p + page_header::kIndexId);
        h.prevPage = loadLE<std::uint32_t>(p + page_header::kPrevPage);
        h.prevFile = loadLE<std::uint16_t>(p + page_header::kPrevFile);
        h.nextPage = loadLE<std::uint32_t>(p + page_header::kNextPage);
        h.nextFile = loadLE<std::uint16_t>(p + page_header::kNextFile);
        h.slotCount = loadLE<std::uint16_t>(p + page_header::kSlotCount);
        h.objectId = loadLE<std::uint32_t>(p + page_header::kObjectId);
        h.pageId = loadLE<std::uint32_t>(p + page_header::kPageId);
        h.fileId = loadLE<std::uint16_t>(p + page_header::kFileId);
        h.tornBits = loadLE<std::uint32_t>(p + page_header::kTornBits);
        return h;
    }

    bool tornBitsInEffect() const { return (flags & kTornBitsFlag) != 0; }
};

// Allocation unit id of a 2005-and-later page: (index id << 48) | (object id << 16).
inline std::uint64_t allocationUnitId(std::uint16_t indexId, std::uint32_t objectId) {
    return (static_cast<std::uint64_t>(indexId) << 48) | (static_cast<std::uint64_t>(objectId) << 16);
}

// Restores the two saved bits of sectors 1..15 from the header's torn-bits field.
void RestoreTornBits(std::span<std::uint8_t, kPageSize> page);

// Slots whose entry lies inside the page; a damaged slot count (up to 8189 passes the
// page checks) can name slots whose entry would lie before the page start.
inline constexpr std::size_t kSlotEntriesInPage = kPageSize / 2;

// Offset stored in slot i of the slot array (slot i is at 8190 - 2i); 0, an unusable
// offset, for a slot whose entry lies outside the page.
inline std::uint16_t slotOffset(PageView page, std::size_t slot) {
    if (slot >= kSlotEntriesInPage) return 0;
    return loadLE<std::uint16_t>(page.data() + (kPageSize - 2 - 2 * slot));
}

// A slot is used only when its record offset lies inside the page body.
inline bool slotOffsetUsable(std::uint16_t offset) { return offset >= 96 && offset <= 8189; }

}  // namespace pendrel

#pragma once
// The pages a session read last, kept for the reads that come back to them soon: a
// save reads each data page twice (the check of its table, then its rows), and the
// rows of a page point again and again into the same text pages. A hit is one copy
// instead of a system call and the copy out of the page cache.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/page.h"

namespace pendrel {

class RecentPages {
public:
    static constexpr std::size_t kPages = 32;

    RecentPages();

    // Copies the kept page `number` into `to`; false when it is not kept.
    bool Copy(std::uint32_t number, PageBuffer& to);
    // Keeps a page as read whole from its file, in place of the one used longest ago.
    void Keep(std::uint32_t number, const PageBuffer& page);
    // Forgets every page: the numbers name other pages once the files change.
    void Clear();

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

    std::array<std::uint32_t, kPages> numbers_;
    std::array<std::uint64_t, kPages> lastUse_{};
    std::unique_ptr<std::array<PageBuffer, kPages>> pages_;  // 256 KB, off the session's own storage
    std::uint64_t clock_ = 0;
};

}  // namespace pendrel

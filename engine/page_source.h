#pragma once
// The pages of a database that may span several data files. Every page pointer of
// the format names a (file id, page id) pair; the session numbers the pages of all
// its files in one range so that the page map, the visited-page sets and the preview
// can keep plain 32-bit page numbers. The primary file (file id 1) keeps its own
// page ids as session numbers; each secondary file follows in file id order. With
// the primary alone, session number and page id are one and the same.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/page.h"
#include "engine/recent_pages.h"
#include "platform/file64.h"

namespace pendrel {

// A page as the format names it.
struct PageAddress {
    std::uint16_t file = 1;
    std::uint32_t page = 0;

    // One key for both parts, for sets of addresses.
    std::uint64_t Key() const { return (static_cast<std::uint64_t>(file) << 32) | page; }
    friend bool operator==(const PageAddress&, const PageAddress&) = default;
};

// The session number of a page no given file holds.
inline constexpr std::uint32_t kNoPage = 0xFFFFFFFF;
inline constexpr std::uint16_t kPrimaryFileId = 1;

// The page a link names. File id 0 is read as the primary file: writers that never
// set the field leave it 0.
inline PageAddress LinkAddress(std::uint16_t fileId, std::uint32_t pageId) {
    return {fileId == 0 ? kPrimaryFileId : fileId, pageId};
}

class PageSource {
public:
    struct DataFile {
        std::uint16_t fileId = 0;
        std::filesystem::path path;
        CFile64 file;
        std::uint32_t base = 0;   // session number of the file's page 0
        std::uint32_t pages = 0;  // whole pages the file holds
    };

    // The primary file stays the session's; the source reads it through this reference.
    explicit PageSource(CFile64& primary) : primary_(primary) {}

    void ClearSecondaries();
    // Takes an open secondary file; Arrange() must follow before pages are looked up.
    void AddSecondary(std::uint16_t fileId, std::filesystem::path path, CFile64 file);
    // Lays the secondary files out after the primary, in file id order. False when the
    // files together hold more pages than one session can number.
    bool Arrange();

    bool HasSecondaries() const { return !secondaries_.empty(); }
    bool Holds(std::uint16_t fileId) const;
    const std::vector<DataFile>& Secondaries() const { return secondaries_; }
    std::vector<DataFile>& Secondaries() { return secondaries_; }

    // The session number of the page a pointer names: 0 for page 0 (the pointer's "no
    // page"), kNoPage when no given file holds it. File id 0 names the primary file.
    std::uint32_t Number(std::uint16_t fileId, std::uint32_t pageId) const;
    std::uint32_t Number(PageAddress address) const { return Number(address.file, address.page); }
    // The file and page id of a session number.
    PageAddress Address(std::uint32_t number) const;
    // Reads the page whole; false when no file holds it or it cannot be read in full.
    // The files are read-only input: a page read again soon comes from the recent ones.
    bool ReadPage(std::uint32_t number, PageBuffer& buffer);
    // Bytes of all the files together, as they were when they were arranged.
    std::uint64_t TotalSize() const;

private:
    CFile64& primary_;
    std::uint32_t primaryPages_ = 0;  // set by Arrange(); unused without secondaries
    std::vector<DataFile> secondaries_;
    std::optional<std::uint64_t> arrangedSize_;  // the files' size when they were arranged
    RecentPages recent_;
};

}  // namespace pendrel

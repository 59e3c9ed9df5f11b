#pragma once
// Which file of which database a data file is. Page 0 of every data file is its file
// header page (type 15): its page header carries the file's id, and its first record
// holds, as variable columns, the database's binding id (a GUID shared by every file
// of one database, column 1), the file id (column 3) and the filegroup id (column 4).
// When that page is damaged, the page headers of the file's pages still tell its id.

#include <array>
#include <cstdint>
#include <optional>

#include "engine/page.h"

namespace pendrel {

class CFile64;

inline constexpr std::uint8_t kFileHeaderPageType = 15;

using BindingId = std::array<std::uint8_t, 16>;

struct FileIdentity {
    std::uint16_t fileId = 0;
    std::optional<BindingId> bindingId;  // nothing when the file header page is unusable
    std::uint16_t filegroupId = 0;       // 0 when unknown
    bool fromHeaderPage = false;         // false: the id was taken from the pages' own headers
};

// The identity a file header page gives; nothing when the page is no file header page.
std::optional<FileIdentity> ReadFileHeaderPage(PageView page);

// The file's identity from its file header page or, when that page is damaged, from
// the ids most of its first pages carry in their headers; nothing when neither tells.
std::optional<FileIdentity> IdentifyDataFile(CFile64& file);

}  // namespace pendrel

#pragma once
// The file list of a primary file from its first pages only: the server keeps its
// catalog among the first pages it writes, so 'info' answers at once on a large file.

#include <cstdint>
#include <vector>

#include "engine/catalog_files.h"

namespace pendrel {

// ReadFileList over the file's first maxPages pages.
std::vector<CatalogFile> ReadFileListStart(CFile64& primary, FileListLayout layout, std::uint64_t maxPages);

}  // namespace pendrel

#pragma once
// The in-row root of a large-value column: a 12-byte header followed by 12-byte
// entries (size, page number, file number, slot), each naming one part of the
// value on the text pages, in value order.

#include <cstdint>
#include <filesystem>
#include <span>

namespace pendrel {

class CVantorSQLParser;

// Fetches the parts the entries name (each part's whole tree) and writes them, in
// entry order, into a new scratch file. A root shorter than 24 bytes has no entry
// and gives an empty file. An empty path when no scratch file could be created.
std::filesystem::path InRowRootToFile(CVantorSQLParser& session, std::span<const std::uint8_t> root);

}  // namespace pendrel

#pragma once
// Appending statements to a UTF-16LE script file.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace pendrel {

class CVantorSQLParser;

// Result of AppendScript when the disk is full.
inline constexpr std::int64_t kDiskFull = -1;

// Appends the text as UTF-16LE. A new (empty) file first gets FF FE 20 00 when
// markNewFile is set. Returns the file's length afterwards; 0 when the file cannot
// be opened; kDiskFull when the disk or quota is full, after asking the owner to stop
// (UM_ABORTPROCESS). A failed write is undone, so the file never ends in half a
// statement; the failure text goes to the session's last file error.
std::int64_t AppendScript(CVantorSQLParser& session, std::u16string_view text, const std::filesystem::path& path,
                          bool markNewFile = true);

}  // namespace pendrel

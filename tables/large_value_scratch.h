#pragma once
// Scratch files of large values: new files with fresh GUID names in the scratch
// folder of the session's temporary folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/file64.h"

namespace pendrel {

class CVantorSQLParser;

struct ScratchFile {
    CFile64 file;  // open for writing, at position 0
    std::filesystem::path path;
};

// Nothing when the session has no temporary folder or the file cannot be created.
std::optional<ScratchFile> CreateScratchFile(CVantorSQLParser& session);

// Writes every byte at the file's position; false when the write falls short.
bool WriteAll(CFile64& file, std::span<const std::uint8_t> bytes);

// The path as the UTF-16 text a resolved value carries.
std::u16string ScratchPathText(const std::filesystem::path& path);

}  // namespace pendrel

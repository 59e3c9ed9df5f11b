#include "tables/large_value_scratch.h"

#include <algorithm>
#include <limits>

#include "convert/utf.h"
#include "engine/recovery_session.h"

namespace pendrel {

std::optional<ScratchFile> CreateScratchFile(CVantorSQLParser& session) {
    // Without a temporary folder the name would land in the working folder.
    if (session.TemporaryFolder().empty()) return std::nullopt;
    ScratchFile scratch;
    session.NoteScratchFile();
    scratch.path = session.Files().ScratchFilePath();
    if (!scratch.file.Open(scratch.path, CFile64::OpenMode::CreateNew)) return std::nullopt;
    return scratch;
}

bool WriteAll(CFile64& file, std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kMaxChunk = std::numeric_limits<std::uint32_t>::max();
    while (!bytes.empty()) {
        const auto chunk = static_cast<std::uint32_t>(std::min(bytes.size(), kMaxChunk));
        if (file.Write(chunk, bytes.data()) != chunk) return false;
        bytes = bytes.subspan(chunk);
    }
    return true;
}

std::u16string ScratchPathText(const std::filesystem::path& path) { return FromUtf8(path.string()); }

}  // namespace pendrel

#include "export/script_file.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/recovery_session.h"
#include "export/script_file_cache.h"
#include "platform/descriptor.h"

namespace pendrel {

std::int64_t AppendScript(CVantorSQLParser& session, std::u16string_view text, const std::filesystem::path& path,
                          bool markNewFile) {
    struct stat st {};
    const int file = session.ScriptFiles().Open(path, st);
    if (file < 0) return 0;
    const auto before = static_cast<std::int64_t>(st.st_size);

    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 2 + 4);
    if (markNewFile && before == 0) bytes.insert(bytes.end(), {0xFF, 0xFE, 0x20, 0x00});
    for (char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    const int error = WriteAll(file, bytes.data(), bytes.size());
    if (error == 0) return before + static_cast<std::int64_t>(bytes.size());

    // Undo the partial write: the script keeps only whole statements.
    if (::ftruncate(file, before) != 0) {
        // Nothing more can be done; the length reported is still the one before the write.
    }
    session.Save().lastFileError = std::strerror(error);
    if (error == ENOSPC || error == EDQUOT) {
        if (session.owner != nullptr) session.owner->PostMessage(UM_ABORTPROCESS, 0, 0);
        return kDiskFull;
    }
    return before;
}

}  // namespace pendrel

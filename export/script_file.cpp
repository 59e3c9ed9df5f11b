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
namespace {

std::int64_t Failed(CVantorSQLParser& session) {
    if (session.owner != nullptr) session.owner->PostMessage(UM_ABORTPROCESS, 0, 0);
    return kOutputFailed;
}

}  // namespace

std::string RecordOutputError(CVantorSQLParser& session, std::string_view what, const std::filesystem::path& path,
                              int error) {
    SaveSettings& save = session.Save();
    save.lastFileError = std::string(what) + " " + path.string() + ": " + std::strerror(error);
    save.outputErrors.push_back(save.lastFileError);
    return save.lastFileError;
}

std::int64_t AppendScript(CVantorSQLParser& session, std::u16string_view text, const std::filesystem::path& path,
                          bool markNewFile) {
    struct stat st {};
    FileFailure failure;
    const int file = session.ScriptFiles().Open(path, st, failure);
    if (file < 0) {
        RecordOutputError(session, failure.path == path ? "cannot open" : "cannot close", failure.path, failure.error);
        return Failed(session);
    }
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

    // Undo the partial write: the script keeps only whole statement groups. (A device
    // standing in for the script has nothing to cut back.)
    const std::string writeFailure = RecordOutputError(session, "cannot write", path, error);
    if (S_ISREG(st.st_mode) && ::ftruncate(file, before) != 0) {
        RecordOutputError(session, "cannot cut back the partial text at the end of", path, errno);
        session.Save().lastFileError = writeFailure;
    }
    return Failed(session);
}

}  // namespace pendrel

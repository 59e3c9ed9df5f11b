#include "export/script_file.h"

#include <cerrno>
#include <cstring>

#include "engine/recovery_session.h"
#include "export/script_file_cache.h"
#include "platform/descriptor.h"

namespace pendrel {
namespace {

// Records the failure and asks the owner to stop.
std::int64_t Failed(CVantorSQLParser& session, const FileFailure& failure) {
    switch (failure.step) {
        case FileFailure::Step::Open:
            RecordOutputError(session, "cannot open", failure.path, failure.error);
            break;
        case FileFailure::Step::Close:
            RecordOutputError(session, "cannot close", failure.path, failure.error);
            break;
        case FileFailure::Step::Write: {
            const std::string writeFailure = RecordOutputError(session, "cannot write", failure.path, failure.error);
            if (failure.cutError != 0) {
                RecordOutputError(session, "cannot cut back the partial text at the end of", failure.path,
                                  failure.cutError);
                session.Save().lastFileError = writeFailure;
            }
            break;
        }
    }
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
    ScriptFileCache& files = session.ScriptFiles();
    FileFailure failure;
    const std::int64_t length = files.Append(path, text, markNewFile, 0, true, failure);
    if (length < 0 || !files.Flush(failure)) return Failed(session, failure);
    return length;
}

std::int64_t AppendStatementGroup(CVantorSQLParser& session, std::u16string_view text,
                                  const std::filesystem::path& path, std::uint64_t rows) {
    return AppendStatementGroup(session, std::span<const std::u16string_view>(&text, 1), path, rows);
}

std::int64_t AppendStatementGroup(CVantorSQLParser& session, std::span<const std::u16string_view> parts,
                                  const std::filesystem::path& path, std::uint64_t rows,
                                  std::span<const std::filesystem::path> companions) {
    FileFailure failure;
    const std::int64_t length = session.ScriptFiles().Append(path, parts, true, rows, false, failure, companions);
    return length < 0 ? Failed(session, failure) : length;
}

std::int64_t AppendStatementGroups(CVantorSQLParser& session, std::u16string_view text, std::size_t from,
                                   std::span<const std::size_t> ends, const std::filesystem::path& path,
                                   std::int64_t until, std::size_t& taken,
                                   std::span<const std::filesystem::path> companions) {
    FileFailure failure;
    const std::int64_t length =
        session.ScriptFiles().AppendGroups(path, text, from, ends, until, taken, failure, companions);
    return length < 0 ? Failed(session, failure) : length;
}

bool FlushStatementGroups(CVantorSQLParser& session) {
    FileFailure failure;
    if (session.ScriptFiles().Flush(failure)) return true;
    Failed(session, failure);
    return false;
}

}  // namespace pendrel

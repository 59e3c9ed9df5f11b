#include "export/bulk_value.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "convert/utf.h"
#include "engine/recovery_session.h"
#include "export/database_connection.h"
#include "export/file_manager.h"
#include "export/script_file.h"
#include "export/sql_quoting.h"
#include "platform/descriptor.h"

namespace pendrel {
namespace {

constexpr std::size_t kCopyChunk = 1048576;

// Batch-file mode saves the bulk file in the saving folder, SQL Server mode beside its source.
std::filesystem::path BulkFilePath(const SaveSettings& save, const std::filesystem::path& source) {
    return save.batchFileMode ? save.savingFolder / (source.filename().string() + "_Bulk")
                              : std::filesystem::path(source.string() + "_Bulk");
}

std::array<std::uint8_t, 4> LengthPrefix(std::uint32_t length) {
    return {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
}

int WriteLengthPrefix(int to, std::uint32_t length) {
    const std::array<std::uint8_t, 4> prefix = LengthPrefix(length);
    return WriteAll(to, prefix.data(), prefix.size());
}

// Writes the length prefix and the value in one write; the errno of the failure, or 0.
int WriteValue(int to, std::span<const std::uint8_t> value) {
    const std::array<std::uint8_t, 4> prefix = LengthPrefix(static_cast<std::uint32_t>(value.size()));
    return WriteAll(to, prefix, value);
}

// Copies the length prefix and the content; the errno of the first failure, or 0.
int CopyValue(int from, int to, std::uint32_t length) {
    if (const int error = WriteLengthPrefix(to, length)) return error;
    // Not zeroed, and no larger than the value: most values are far below a chunk.
    const std::size_t size = std::min<std::size_t>(kCopyChunk, std::max<std::uint32_t>(length, 1));
    const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    for (;;) {
        const ssize_t n = ::read(from, chunk.get(), size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (const int error = WriteAll(to, chunk.get(), static_cast<std::size_t>(n))) return error;
    }
}

// Creates the bulk file at `path` and has `write` fill it (0, or the errno of the first
// failure); a failed file is removed again. The errno of the failure, 0 when written.
template <typename Write>
int WriteBulkFileAt(const std::filesystem::path& path, Write write) {
    int error = 0;
    {
        // Created when missing and written from the start; the name is a fresh one.
        Descriptor to(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        if (to.get() < 0) {
            error = errno;
        } else {
            error = write(to.get());
            if (error == 0) error = to.Close();
        }
    }
    if (error != 0) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    return error;
}

BulkFileResult ResultOf(int error) {
    if (error == 0) return BulkFileResult::Written;
    return error == ENOSPC || error == EDQUOT ? BulkFileResult::DiskFull : BulkFileResult::Failed;
}

// The bulk file named after `source`, its content written by `write` into the open
// file (0, or the errno of the first failure). A failed file is removed again.
template <typename Write>
BulkFile WriteBulkFileAs(CVantorSQLParser& session, const std::filesystem::path& source, Write write) {
    BulkFile bulk;
    bulk.path = BulkFilePath(session.Save(), source);
    const int error = WriteBulkFileAt(bulk.path, write);
    bulk.result = ResultOf(error);
    if (error == 0) return bulk;
    session.Save().lastFileError = std::strerror(error);
    if (bulk.result == BulkFileResult::DiskFull && session.owner != nullptr) {
        session.owner->PostMessage(UM_ABORTPROCESS, 0, 0);
    }
    return bulk;
}

}  // namespace

void RemoveBulkFiles(std::span<const std::filesystem::path> files) {
    std::error_code ignored;
    for (const std::filesystem::path& file : files) std::filesystem::remove(file, ignored);
}

BulkFile WriteBulkFile(CVantorSQLParser& session, const std::filesystem::path& source) {
    Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (from.get() < 0 || ::fstat(from.get(), &st) != 0) {
        return {BulkFileResult::NoSource, BulkFilePath(session.Save(), source)};
    }
    return WriteBulkFileAs(session, source, [&](int to) {
        return CopyValue(from.get(), to, static_cast<std::uint32_t>(st.st_size));
    });
}

std::optional<BulkFile> WriteBulkFile(CVantorSQLParser& session, const ITEM& value) {
    if (value.inFile != kLargeValueInMemory) {
        const std::u16string path = value.text();
        if (path.empty()) return std::nullopt;
        return WriteBulkFile(session, std::filesystem::path(ToUtf8(path)));
    }
    // Only SQL Server mode puts the file in the scratch folder; batch-file mode needs a fresh name.
    if (!session.Save().batchFileMode) session.NoteScratchFile();
    const std::filesystem::path source = session.Save().batchFileMode
                                             ? std::filesystem::path(CFileManager::MakeGuidName())
                                             : session.Files().ScratchFilePath();
    return WriteBulkFileAs(session, source, [&](int to) { return WriteValue(to, value.data); });
}

BulkFileWrite WriteBulkFileIn(const std::filesystem::path& folder, std::span<const std::uint8_t> value) {
    BulkFileWrite written;
    written.file.path = folder / (CFileManager::MakeGuidName() + "_Bulk");
    const int error = WriteBulkFileAt(written.file.path, [&](int to) { return WriteValue(to, value); });
    written.file.result = ResultOf(error);
    if (error != 0) written.error = std::strerror(error);
    return written;
}

std::u16string BulkTempTableName(std::u16string_view columnName) {
    return u"_" + std::u16string(columnName) + u"_BulkTemp";
}

std::u16string BulkCreateText(std::u16string_view tempTable) {
    return u"\r\nCREATE TABLE [dbo]." + QuoteIdentifier(tempTable) + u"( BulkData image )\r\n";
}

std::u16string BulkLoadText(std::u16string_view tempTable, const std::filesystem::path& bulkFile) {
    return u"BULK INSERT " + QuoteIdentifier(tempTable) + u" FROM " + QuoteLiteral(FromUtf8(bulkFile.string())) +
           u" WITH (DATAFILETYPE  = 'native')";
}

BulkLoad LoadBulkValue(CVantorSQLParser& session, const std::filesystem::path& bulkFile, std::u16string_view columnName) {
    const SaveSettings& save = session.Save();
    const std::u16string name = BulkTempTableName(columnName);
    if (save.batchFileMode) {
        const std::filesystem::path script = save.DataScriptPath();
        for (const std::u16string& text : {BulkCreateText(name), BulkLoadText(name, bulkFile)}) {
            if (AppendScript(session, text, script) == kDiskFull) return {u"", true};
        }
        return {name, false};
    }
    if (save.connection == nullptr || !save.connection->Execute(BulkCreateText(name))) return {};
    save.connection->Execute(BulkLoadText(name, bulkFile));
    return {name, false};
}

}  // namespace pendrel

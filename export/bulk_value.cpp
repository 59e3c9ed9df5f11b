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
#include "export/script_file.h"
#include "export/sql_quoting.h"
#include "platform/descriptor.h"

namespace pendrel {
namespace {

constexpr std::size_t kCopyChunk = 1048576;

// Copies the length prefix and the content; the errno of the first failure, or 0.
int CopyValue(int from, int to, std::uint32_t length) {
    const std::array<std::uint8_t, 4> prefix = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                                static_cast<std::uint8_t>(length >> 16),
                                                static_cast<std::uint8_t>(length >> 24)};
    if (const int error = WriteAll(to, prefix.data(), prefix.size())) return error;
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

}  // namespace

BulkFile WriteBulkFile(CVantorSQLParser& session, const std::filesystem::path& source) {
    const SaveSettings& save = session.Save();
    BulkFile bulk;
    bulk.path = save.batchFileMode ? save.savingFolder / (source.filename().string() + "_Bulk")
                                   : std::filesystem::path(source.string() + "_Bulk");
    Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (from.get() < 0 || ::fstat(from.get(), &st) != 0) return bulk;
    int error = 0;
    {
        // Created when missing and written from the start; the name is a fresh one.
        Descriptor to(::open(bulk.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        if (to.get() < 0) {
            error = errno;
        } else {
            error = CopyValue(from.get(), to.get(), static_cast<std::uint32_t>(st.st_size));
            if (error == 0) error = to.Close();
        }
    }
    if (error == 0) {
        bulk.result = BulkFileResult::Written;
        return bulk;
    }
    std::error_code ignored;
    std::filesystem::remove(bulk.path, ignored);
    session.Save().lastFileError = std::strerror(error);
    if (error == ENOSPC || error == EDQUOT) {
        if (session.owner != nullptr) session.owner->PostMessage(UM_ABORTPROCESS, 0, 0);
        bulk.result = BulkFileResult::DiskFull;
    } else {
        bulk.result = BulkFileResult::Failed;
    }
    return bulk;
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

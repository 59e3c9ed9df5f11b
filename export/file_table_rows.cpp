#include "export/file_table_rows.h"

#include "convert/utf.h"
#include "engine/recovery_session.h"

namespace pendrel {

FileTableRows::FileTableRows(CVantorSQLParser& session, const std::filesystem::path& path)
    : session_(session), file_(session, path) {
    if (!file_.Good()) LogFailure();
}

bool FileTableRows::Writable() const { return !session_.ShouldStop() && file_.Good(); }

void FileTableRows::WriteHead(std::string_view bytes) {
    file_.Append(bytes);
    if (!file_.Commit()) LogFailure();
}

bool FileTableRows::WriteRow(std::string_view row) {
    file_.Append(row);
    ++rowsBuffered_;
    return Committed(file_.Commit());
}

void FileTableRows::Finish() {
    Committed(file_.Close());
    problems_.Log(session_);
}

bool FileTableRows::Committed(bool good) {
    if (!good) {
        if (rowsBuffered_ != 0 || !failureLogged_) LogFailure();
        rowsBuffered_ = 0;
        return false;
    }
    if (file_.Buffered() == 0) {
        rowsWritten_ += rowsBuffered_;
        rowsBuffered_ = 0;
    }
    return true;
}

void FileTableRows::LogFailure() {
    if (failureLogged_) return;
    failureLogged_ = true;
    session_.Log().Log(session_.Save().objectName, FromUtf8(session_.Save().lastFileError));
}

}  // namespace pendrel

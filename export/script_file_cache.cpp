#include "export/script_file_cache.h"

#include <cerrno>
#include <fcntl.h>

namespace pendrel {

int ScriptFileCache::Open(const std::filesystem::path& path, struct stat& st, FileFailure& failure) {
    if (file_ && path == path_ && ::fstat(file_->get(), &st) == 0 && st.st_nlink > 0) return file_->get();
    failure = Close();
    if (failure.error != 0) return -1;
    auto file = std::make_unique<Descriptor>(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (file->get() < 0 || ::fstat(file->get(), &st) != 0) {
        failure = {path, errno};
        return -1;
    }
    path_ = path;
    file_ = std::move(file);
    return file_->get();
}

FileFailure ScriptFileCache::Close() {
    FileFailure failure;
    if (file_) {
        failure.error = file_->Close();
        if (failure.error != 0) failure.path = path_;
    }
    file_.reset();
    path_.clear();
    return failure;
}

}  // namespace pendrel

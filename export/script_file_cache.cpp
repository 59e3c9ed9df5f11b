#include "export/script_file_cache.h"

#include <fcntl.h>

namespace pendrel {

int ScriptFileCache::Open(const std::filesystem::path& path, struct stat& st) {
    if (file_ && path == path_ && ::fstat(file_->get(), &st) == 0 && st.st_nlink > 0) return file_->get();
    Close();
    auto file = std::make_unique<Descriptor>(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (file->get() < 0 || ::fstat(file->get(), &st) != 0) return -1;
    path_ = path;
    file_ = std::move(file);
    return file_->get();
}

void ScriptFileCache::Close() {
    file_.reset();
    path_.clear();
}

}  // namespace pendrel

#include "platform/folder_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pendrel {

FolderLock::Result FolderLock::Acquire(const std::filesystem::path& folder, std::string& error) {
    Release();
    const std::filesystem::path path = folder / kFileName;
    // The holder removes the lock file before it lets go, so a run that locked a file
    // just removed holds nothing: it checks that the name still leads to its file.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            error = "cannot write into " + folder.string() + " (" + std::strerror(errno) + ")";
            return Result::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EWOULDBLOCK) {
                error = folder.string() + " is in use by another run (it holds " + path.string() + ")";
                return Result::HeldByAnother;
            }
            error = "cannot lock " + path.string() + " (" + std::strerror(code) + ")";
            return Result::Failed;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            fd_ = fd;
            path_ = path;
            return Result::Locked;
        }
        ::close(fd);
    }
    error = "cannot lock " + path.string() + " (it keeps being replaced)";
    return Result::Failed;
}

void FolderLock::Release() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

}  // namespace pendrel

#include "platform/file64.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pendrel {

CFile64::~CFile64() { Close(); }

CFile64::CFile64(CFile64&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), pos_(other.pos_), lastError_(std::move(other.lastError_)) {}

CFile64& CFile64::operator=(CFile64&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        pos_ = other.pos_;
        lastError_ = std::move(other.lastError_);
    }
    return *this;
}

bool CFile64::Open(const std::filesystem::path& path, OpenMode mode) {
    Close();
    int flags = O_CLOEXEC;
    switch (mode) {
        case OpenMode::SourceReadOnly:
        case OpenMode::ReadExisting: flags |= O_RDONLY; break;
        case OpenMode::AppendCreate: flags |= O_RDWR | O_CREAT; break;
        case OpenMode::WriteTruncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
        case OpenMode::CreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    }
    if (mode == OpenMode::SourceReadOnly) {
        // O_NONBLOCK: a FIFO without a writer (or a device) would block the open for
        // good. Leave the input's access time alone where the file's owner allows it.
        flags |= O_NONBLOCK;
        fd_ = ::open(path.c_str(), flags | O_NOATIME);
        if (fd_ < 0 && errno == EPERM) fd_ = ::open(path.c_str(), flags);
    } else {
        fd_ = ::open(path.c_str(), flags, 0644);
    }
    if (fd_ < 0) {
        lastError_ = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        lastError_ = std::strerror(errno);
        Close();
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        lastError_ = std::strerror(EISDIR);
        Close();
        return false;
    }
    if (mode == OpenMode::SourceReadOnly) {
        // A data file is a regular file, or a block device given on purpose; a FIFO,
        // socket or character device would never hold pages at fixed offsets.
        if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
            lastError_ = "not a regular file or block device";
            Close();
            return false;
        }
        const int status = ::fcntl(fd_, F_GETFL);
        if (status < 0 || ::fcntl(fd_, F_SETFL, status & ~O_NONBLOCK) != 0) {
            lastError_ = std::strerror(errno);
            Close();
            return false;
        }
    }
    pos_ = 0;
    lastError_.clear();
    return true;
}

std::uint32_t CFile64::Read(std::uint32_t count, void* buffer) {
    if (fd_ < 0) return 0;
    auto* out = static_cast<char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(pos_ + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            lastError_ = std::strerror(errno);
            return 0;
        }
        if (n == 0) break;
        done += static_cast<std::uint32_t>(n);
    }
    pos_ += done;
    return done;
}

std::uint32_t CFile64::Write(std::uint32_t count, const void* buffer) {
    if (fd_ < 0) return 0;
    const auto* in = static_cast<const char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::pwrite(fd_, in + done, count - done, static_cast<off_t>(pos_ + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            lastError_ = std::strerror(errno);
            return 0;
        }
        if (n == 0) break;
        done += static_cast<std::uint32_t>(n);
    }
    pos_ += done;
    return done;
}

bool CFile64::Seek(std::uint64_t offset) {
    if (fd_ < 0 || offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    pos_ = offset;
    return true;
}

std::uint64_t CFile64::SeekToEnd() {
    pos_ = Size();
    return pos_;
}

std::uint64_t CFile64::Size() const {
    if (fd_ < 0) return 0;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return 0;
    if (S_ISBLK(st.st_mode)) {
        // A block device reports no size in its status; its end is where a seek lands.
        const off_t end = ::lseek(fd_, 0, SEEK_END);
        return end < 0 ? 0 : static_cast<std::uint64_t>(end);
    }
    return static_cast<std::uint64_t>(st.st_size);
}

void CFile64::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    pos_ = 0;
}

}  // namespace pendrel

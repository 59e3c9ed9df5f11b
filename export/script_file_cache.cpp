#include "export/script_file_cache.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pendrel {
namespace {

constexpr std::uint8_t kNewFileMark[] = {0xFF, 0xFE, 0x20, 0x00};

void AppendUtf16Le(std::vector<std::uint8_t>& bytes, std::u16string_view text) {
    const std::size_t at = bytes.size();
    bytes.resize(at + text.size() * 2);
    std::uint8_t* out = bytes.data() + at;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, text.data(), text.size() * 2);
    } else {
        for (char16_t c : text) {
            *out++ = static_cast<std::uint8_t>(c & 0xFF);
            *out++ = static_cast<std::uint8_t>(c >> 8);
        }
    }
}

}  // namespace

bool ScriptFileCache::Use(const std::filesystem::path& path, bool checkFile, FileFailure& failure) {
    // Compared as strings: a path comparison walks the components, once per row.
    if (file_ && path.native() == path_.native()) {
        if (!checkFile) return true;
        // Whatever waits goes first, so that the file on disk is the whole of it.
        if (!Flush(failure)) return false;
        struct stat st {};
        if (::fstat(file_->get(), &st) == 0 && st.st_nlink > 0) {
            fileLength_ = static_cast<std::int64_t>(st.st_size);
            regular_ = S_ISREG(st.st_mode);
            return true;
        }
        // Removed since (its folder emptied, say): created anew, as a fresh open would.
    }
    failure = Close();
    if (failure.error != 0) return false;
    auto file = std::make_unique<Descriptor>(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    struct stat st {};
    if (file->get() < 0 || ::fstat(file->get(), &st) != 0) {
        failure = {FileFailure::Step::Open, path, errno, 0};
        return false;
    }
    path_ = path;
    file_ = std::move(file);
    fileLength_ = static_cast<std::int64_t>(st.st_size);
    regular_ = S_ISREG(st.st_mode);
    return true;
}

std::int64_t ScriptFileCache::Append(const std::filesystem::path& path, std::u16string_view text, bool markNewFile,
                                     std::uint64_t rows, bool checkFile, FileFailure& failure) {
    if (!Use(path, checkFile, failure)) return -1;
    if (buffer_.capacity() < kFlushBytes) buffer_.reserve(kFlushBytes + kFlushBytes / 4);
    if (markNewFile && fileLength_ == 0 && buffer_.empty()) {
        buffer_.resize(sizeof kNewFileMark);
        std::memcpy(buffer_.data(), kNewFileMark, sizeof kNewFileMark);
    }
    AppendUtf16Le(buffer_, text);
    groups_.push_back({buffer_.size(), rows});
    const std::int64_t length = fileLength_ + static_cast<std::int64_t>(buffer_.size());
    if (buffer_.size() >= kFlushBytes && !Flush(failure)) return -1;
    return length;
}

bool ScriptFileCache::Flush(FileFailure& failure) {
    if (buffer_.empty()) return true;
    const int error = WriteAll(file_->get(), buffer_.data(), buffer_.size());
    bool written = true;
    if (error == 0) {
        fileLength_ += static_cast<std::int64_t>(buffer_.size());
        for (const GroupEnd& group : groups_) rowsWritten_ += group.rows;
    } else {
        failure = {FileFailure::Step::Write, path_, error, 0};
        CutBack(failure);
        written = false;
    }
    groups_.clear();
    buffer_.clear();
    // One huge group (a long text value) does not keep its room for the rest of the run.
    if (buffer_.capacity() > 4 * kFlushBytes) buffer_.shrink_to_fit();
    return written;
}

// A write that failed may have left part of the buffer in the file: the whole groups
// in it stay (and count), the rest is cut off, so the script ends on a whole group.
// A device standing in for the script has nothing to cut back.
void ScriptFileCache::CutBack(FileFailure& failure) {
    if (!regular_) return;
    struct stat st {};
    std::size_t reached = 0;
    if (::fstat(file_->get(), &st) == 0 && st.st_size > fileLength_) {
        reached = static_cast<std::size_t>(st.st_size - fileLength_);
    }
    std::size_t kept = 0;
    for (const GroupEnd& group : groups_) {
        if (group.end > reached) break;
        kept = group.end;
        rowsWritten_ += group.rows;
    }
    fileLength_ += static_cast<std::int64_t>(kept);
    if (::ftruncate(file_->get(), fileLength_) != 0) failure.cutError = errno;
}

FileFailure ScriptFileCache::Close() {
    FileFailure failure;
    if (file_) {
        Flush(failure);
        if (const int error = file_->Close(); error != 0 && failure.error == 0) {
            failure = {FileFailure::Step::Close, path_, error, 0};
        }
    }
    file_.reset();
    path_.clear();
    return failure;
}

}  // namespace pendrel

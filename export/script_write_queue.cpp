#include "export/script_write_queue.h"

#include <span>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "export/bulk_value.h"

namespace pendrel {
namespace {

constexpr std::size_t kWriteBackHintBytes = std::size_t{256} << 10;
// Fewer whole blocks than this are written through the page cache with the rest: two
// system calls and two mode changes would cost more than the copy saves.
constexpr std::size_t kSmallestDirectWrite = std::size_t{64} << 10;

// The file's length now, or `otherwise` when it cannot be read.
std::int64_t LengthNow(int fd, std::int64_t otherwise) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : otherwise;
}

// Writes the bytes: the whole blocks of a write that may go direct bypass the page
// cache, the rest goes through it. 0, or the errno of the failure.
int WriteScriptBytes(const ScriptWrite& write) {
    const int fd = write.file->get();
    const std::size_t size = write.bytes.size();
    std::size_t direct = write.mayGoDirect ? size / kDirectWriteAlignment * kDirectWriteAlignment : 0;
    // A file system that refuses the mode takes every byte through the page cache.
    if (direct < kSmallestDirectWrite || !SetDirectWrites(fd, true)) direct = 0;
    std::size_t done = 0;
    if (direct > 0) {
        if (const int error = WriteAll(fd, write.bytes.data(), direct); error == 0) {
            done = direct;
        } else if (struct stat st {}; error == EINVAL && ::fstat(fd, &st) == 0) {
            // The file system took the mode but not this write, or a file-size limit cut
            // it short of a block: what is left goes through the page cache, which writes
            // up to the limit and then reports it as such. (Without the file's length the
            // bytes that did reach it are not known, and the write fails as it is.)
            const std::int64_t reached = static_cast<std::int64_t>(st.st_size) - write.lengthBefore;
            done = static_cast<std::size_t>(std::clamp<std::int64_t>(reached, 0, static_cast<std::int64_t>(direct)));
        } else {
            return error;
        }
    }
    if (done == size) return 0;
    // The end of the bytes is not a whole block (or the file system wants no direct write).
    SetDirectWrites(fd, false);
    if (const int error = WriteAll(fd, write.bytes.data() + done, size - done); error != 0) return error;
    // The kernel starts putting these bytes on disk now, while the save makes the next
    // ones, rather than once gigabytes wait in memory. Only a hint: it neither waits
    // nor fails the write. Small writes (the ends of files, flushes) are left to the
    // kernel: a request each would cost more.
    if (write.regular && size - done >= kWriteBackHintBytes) {
        ::sync_file_range(fd, write.lengthBefore + static_cast<off_t>(done), static_cast<off_t>(size - done),
                          SYNC_FILE_RANGE_WRITE);
    }
    return 0;
}

}  // namespace

void RemoveCompanions(const ScriptWrite& write, std::size_t from) {
    const std::size_t first = from == 0 ? 0 : write.groups[from - 1].companionsEnd;
    RemoveBulkFiles(std::span(write.companions).subspan(first));
}

ScriptWriteResult PerformScriptWrite(ScriptWrite write) {
    ScriptWriteResult result;
    result.lengthAfter = write.lengthBefore;
    if (!write.bytes.empty()) {
        if (const int error = WriteScriptBytes(write); error == 0) {
            result.lengthAfter += static_cast<std::int64_t>(write.bytes.size());
            for (const ScriptGroupEnd& group : write.groups) result.rows += group.rows;
        } else {
            result.failure = {FileFailure::Step::Write, write.path, error, 0};
            // A write that failed may have left part of the buffer in the file: the
            // whole groups in it stay, the rest is cut off, back into the bytes before
            // when a group began there. A device standing in for the script has nothing
            // to cut back.
            if (!write.regular) {
                RemoveCompanions(write, 0);
            } else {
                const std::int64_t reached = LengthNow(write.file->get(), write.lengthBefore) - write.lengthBefore;
                std::size_t kept = 0;
                std::size_t keptGroups = 0;
                for (const ScriptGroupEnd& group : write.groups) {
                    if (static_cast<std::int64_t>(group.end) > reached) break;
                    kept = group.end;
                    result.rows += group.rows;
                    ++keptGroups;
                }
                RemoveCompanions(write, keptGroups);
                result.lengthAfter = kept > 0 ? write.lengthBefore + static_cast<std::int64_t>(kept) : write.wholeBefore;
                if (::ftruncate(write.file->get(), result.lengthAfter) != 0) result.failure.cutError = errno;
            }
        }
    }
    if (write.closeAfter) {
        if (const int error = write.file->Close(); error != 0 && result.failure.error == 0) {
            result.failure = {FileFailure::Step::Close, write.path, error, 0};
        }
    }
    write.bytes.clear();
    result.buffer = std::move(write.bytes);
    return result;
}

ScriptWriteQueue::ScriptWriteQueue() : thread_([this] { Run(); }) {}

ScriptWriteQueue::~ScriptWriteQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ScriptWriteQueue::Start(ScriptWrite write) {
    {
        std::lock_guard lock(mutex_);
        // With nothing in flight, a failure has been seen by the save: writes go on again.
        if (inFlight_ == 0) failed_ = false;
        next_.push_back(std::move(write));
        ++inFlight_;
    }
    changed_.notify_all();
}

std::optional<ScriptWriteResult> ScriptWriteQueue::Wait() {
    std::unique_lock lock(mutex_);
    if (inFlight_ == 0) return std::nullopt;
    changed_.wait(lock, [this] { return !done_.empty(); });
    std::optional<ScriptWriteResult> result = std::move(done_.front());
    done_.pop_front();
    --inFlight_;
    return result;
}

void ScriptWriteQueue::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Writes handed over before the stop are still made: their rows were promised to the file.
        changed_.wait(lock, [this] { return stopping_ || !next_.empty(); });
        if (next_.empty()) return;
        ScriptWrite write = std::move(next_.front());
        next_.pop_front();
        const bool passOver = failed_;
        lock.unlock();
        ScriptWriteResult result;
        if (passOver) {
            // Its bytes are dropped, and the files its groups load; the file is closed
            // when the last owner lets it go.
            RemoveCompanions(write, 0);
            result.lengthAfter = write.lengthBefore;
            write.bytes.clear();
            result.buffer = std::move(write.bytes);
        } else {
            result = PerformScriptWrite(std::move(write));
        }
        lock.lock();
        if (result.failure.error != 0) failed_ = true;
        done_.push_back(std::move(result));
        changed_.notify_all();
    }
}

}  // namespace pendrel

#include "export/script_write_queue.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pendrel {
namespace {

constexpr std::size_t kWriteBackHintBytes = std::size_t{256} << 10;

}  // namespace

ScriptWriteResult PerformScriptWrite(ScriptWrite write) {
    ScriptWriteResult result;
    result.lengthAfter = write.lengthBefore;
    if (!write.bytes.empty()) {
        if (const int error = WriteAll(write.file->get(), write.bytes.data(), write.bytes.size()); error == 0) {
            result.lengthAfter += static_cast<std::int64_t>(write.bytes.size());
            for (const ScriptGroupEnd& group : write.groups) result.rows += group.rows;
            // The kernel starts putting these bytes on disk now, while the save makes the
            // next ones, rather than once gigabytes wait in memory. Only a hint: it
            // neither waits nor fails the write. The small writes of rows written at once
            // (those with bulk files) are left to the kernel: a request each would cost more.
            if (write.regular && write.bytes.size() >= kWriteBackHintBytes) {
                ::sync_file_range(write.file->get(), write.lengthBefore, static_cast<off_t>(write.bytes.size()),
                                  SYNC_FILE_RANGE_WRITE);
            }
        } else {
            result.failure = {FileFailure::Step::Write, write.path, error, 0};
            // A write that failed may have left part of the buffer in the file: the
            // whole groups in it stay, the rest is cut off. A device standing in for
            // the script has nothing to cut back.
            if (write.regular) {
                struct stat st {};
                std::size_t reached = 0;
                if (::fstat(write.file->get(), &st) == 0 && st.st_size > write.lengthBefore) {
                    reached = static_cast<std::size_t>(st.st_size - write.lengthBefore);
                }
                std::size_t kept = 0;
                for (const ScriptGroupEnd& group : write.groups) {
                    if (group.end > reached) break;
                    kept = group.end;
                    result.rows += group.rows;
                }
                result.lengthAfter += static_cast<std::int64_t>(kept);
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
            // Its bytes are dropped; the file is closed when the last owner lets it go.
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

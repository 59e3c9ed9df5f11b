#include "export/script_file_cache.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "export/bulk_value.h"

namespace pendrel {
namespace {

constexpr std::uint8_t kNewFileMark[] = {0xFF, 0xFE, 0x20, 0x00};

void AppendUtf16Le(DirectWriteBytes& bytes, std::u16string_view text) {
    if constexpr (std::endian::native == std::endian::little) {
        // Copied as they are.
        bytes.append(text.data(), text.size() * 2);
    } else {
        for (char16_t c : text) {
            const std::uint8_t unit[] = {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>(c >> 8)};
            bytes.append(unit, sizeof unit);
        }
    }
}

bool DirectWritesByDefault() {
    const char* setting = std::getenv("PENDREL_DIRECT_WRITES");
    return setting == nullptr || std::string_view(setting) != "0";
}

}  // namespace

ScriptFileCache::ScriptFileCache() : directWrites_(DirectWritesByDefault()) {}

// The writes in flight finish before the queue's thread is joined; what was never
// handed over is not written, and the files its groups load go.
ScriptFileCache::~ScriptFileCache() { DropBuffer(); }

bool ScriptFileCache::Use(const std::filesystem::path& path, bool checkFile, FileFailure& failure) {
    // Compared as strings: a path comparison walks the components, once per row.
    if (file_ && path.native() == path_.native()) {
        if (!checkFile) return true;
        // Whatever waits goes first, so that the file on disk is the whole of it.
        if (!Flush(failure)) return false;
        if (file_) {
            struct stat st {};
            if (::fstat(file_->get(), &st) == 0 && st.st_nlink > 0) {
                fileLength_ = static_cast<std::int64_t>(st.st_size);
                wholeLength_ = fileLength_;
                regular_ = S_ISREG(st.st_mode);
                return true;
            }
        }
        // Removed since (its folder emptied, say): created anew, as a fresh open would.
    }
    if (file_ && !HandOver(true, failure)) return false;
    // A file made now has no writes in flight: those of the files before go on while it
    // fills. Should one of them fail, the writes queued behind it (this file's among
    // them) are not made, and no row reaches this file. Before a file that exists is
    // opened, every write is waited for, so that its length on disk is the whole of it.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    const bool made = fd >= 0;
    if (fd < 0 && errno == EEXIST) {
        if (!Collect(failure)) return false;
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    auto file = std::make_shared<Descriptor>(fd);
    struct stat st {};
    if (file->get() < 0 || ::fstat(file->get(), &st) != 0) {
        failure = {FileFailure::Step::Open, path, errno, 0};
        return false;
    }
    path_ = path;
    file_ = std::move(file);
    opened_.push_back({path, made});
    fileLength_ = static_cast<std::int64_t>(st.st_size);
    wholeLength_ = fileLength_;
    regular_ = S_ISREG(st.st_mode);
    directSuits_ = regular_ && directWrites_ && DirectWritesSuit(file_->get());
    return true;
}

void ScriptFileCache::ReserveBuffer() {
    if (buffer_.capacity() < kFlushBytes) buffer_.reserve(kFlushBytes + kFlushBytes / 4);
}

void ScriptFileCache::MarkNewFile() {
    if (fileLength_ != 0 || !buffer_.empty()) return;
    buffer_.append(kNewFileMark, sizeof kNewFileMark);
}

void ScriptFileCache::EndGroup(std::size_t end, std::uint64_t rows, std::span<const std::filesystem::path> companions) {
    companions_.insert(companions_.end(), companions.begin(), companions.end());
    groups_.push_back({end, rows, companions_.size()});
}

void ScriptFileCache::DropBuffer() {
    RemoveBulkFiles(companions_);
    buffer_.clear();
    groups_.clear();
    companions_.clear();
}

std::int64_t ScriptFileCache::Append(const std::filesystem::path& path, std::span<const std::u16string_view> parts,
                                     bool markNewFile, std::uint64_t rows, bool checkFile, FileFailure& failure,
                                     std::span<const std::filesystem::path> companions) {
    if (!Use(path, checkFile, failure)) return -1;
    ReserveBuffer();
    if (markNewFile) MarkNewFile();
    for (const std::u16string_view part : parts) AppendUtf16Le(buffer_, part);
    EndGroup(buffer_.size(), rows, companions);
    const std::int64_t length = fileLength_ + static_cast<std::int64_t>(buffer_.size());
    if (buffer_.size() >= kFlushBytes && !HandOver(false, failure)) return -1;
    return length;
}

std::int64_t ScriptFileCache::AppendGroups(const std::filesystem::path& path, std::u16string_view text,
                                           std::size_t from, std::span<const std::size_t> ends, std::int64_t until,
                                           std::size_t& taken, FileFailure& failure,
                                           std::span<const std::filesystem::path> companions) {
    taken = 0;
    if (ends.empty()) return fileLength_ + static_cast<std::int64_t>(buffer_.size());
    if (!Use(path, false, failure)) return -1;
    MarkNewFile();
    std::int64_t length = fileLength_ + static_cast<std::int64_t>(buffer_.size());
    bool passed = false;  // a group took the file past `until`
    // A run of groups at a time, as many as the buffer has room for (one at least), so
    // that a buffer stays near kFlushBytes however many groups come at once.
    while (taken < ends.size() && !passed) {
        ReserveBuffer();
        const std::size_t runFrom = taken == 0 ? from : ends[taken - 1];
        const std::size_t start = buffer_.size();
        const std::int64_t base = fileLength_ + static_cast<std::int64_t>(start);
        std::size_t runEnd = taken;
        while (runEnd < ends.size() && !passed) {
            const std::size_t bytes = 2 * (ends[runEnd] - runFrom);
            if (runEnd > taken && start + bytes > buffer_.capacity()) break;
            EndGroup(start + bytes, 1, runEnd == 0 ? companions : std::span<const std::filesystem::path>());
            length = base + static_cast<std::int64_t>(bytes);
            passed = length > until;
            ++runEnd;
        }
        AppendUtf16Le(buffer_, text.substr(runFrom, ends[runEnd - 1] - runFrom));
        taken = runEnd;
        if (buffer_.size() >= kFlushBytes && !HandOver(false, failure)) return -1;
    }
    return length;
}

void ScriptFileCache::TakeBackBuffer(DirectWriteBytes buffer) {
    // One huge group (a long text value) does not keep its room for the rest of the run.
    if (buffer.capacity() > 4 * kFlushBytes || spares_.size() > kWritesInFlight) return;
    buffer.clear();
    spares_.push_back(std::move(buffer));
}

bool ScriptFileCache::Collect(FileFailure& failure, std::size_t leaveInFlight) {
    if (!queue_) {
        ForgetOpenedBefore();
        return true;
    }
    bool written = true;
    while (queue_->InFlight() > leaveInFlight) {
        std::optional<ScriptWriteResult> result = queue_->Wait();
        rowsWritten_ += result->rows;
        TakeBackBuffer(std::move(result->buffer));
        if (result->failure.error == 0 || !written) continue;
        written = false;
        failure = std::move(result->failure);
        // Written after the failed bytes, what waits would leave a gap in the file; the
        // writes queued behind the failed one were passed over, and are all waited for.
        DropBuffer();
        file_.reset();
        path_.clear();
        leaveInFlight = 0;
    }
    if (!written) RemoveFilesMadeAfter(failure.path);
    if (queue_->InFlight() == 0) ForgetOpenedBefore();
    return written;
}

void ScriptFileCache::ForgetOpenedBefore() {
    // With nothing in flight, every file opened before the current one is written as far as it goes.
    if (!opened_.empty()) opened_.erase(opened_.begin(), opened_.end() - (file_ ? 1 : 0));
}

void ScriptFileCache::RemoveFilesMadeAfter(const std::filesystem::path& failed) {
    // The files opened after the one whose write failed got none of their writes; those
    // made for this run go, as if the run had stopped before them.
    auto after = opened_.end();
    while (after != opened_.begin() && std::prev(after)->path != failed) --after;
    if (after == opened_.begin()) return;  // not opened here since the writes were last all made
    for (auto file = after; file != opened_.end(); ++file) {
        if (file->made) ::unlink(file->path.c_str());
    }
}

ScriptWrite ScriptFileCache::MakeWrite(bool closeAfter) {
    const bool mayGoDirect = directWrites_ && directSuits_ && fileLength_ % kDirectWriteAlignment == 0;
    ScriptWrite write{file_, path_, regular_, fileLength_, wholeLength_, mayGoDirect,
                      std::move(buffer_), std::move(groups_), std::move(companions_), closeAfter};
    companions_.clear();
    buffer_ = {};
    if (!spares_.empty()) {
        buffer_ = std::move(spares_.back());
        spares_.pop_back();
    }
    groups_.clear();
    return write;
}

void ScriptFileCache::CarryUnalignedEnd(ScriptWrite& write) {
    const std::size_t aligned = write.bytes.size() / kDirectWriteAlignment * kDirectWriteAlignment;
    ReserveBuffer();
    buffer_.append(write.bytes.data() + aligned, write.bytes.size() - aligned);
    write.bytes.truncate(aligned);
    const auto carried = std::find_if(write.groups.begin(), write.groups.end(),
                                      [aligned](const ScriptGroupEnd& group) { return group.end > aligned; });
    // The carried groups take the files they load along.
    const std::size_t keptCompanions = carried == write.groups.begin() ? 0 : std::prev(carried)->companionsEnd;
    for (auto group = carried; group != write.groups.end(); ++group) {
        const std::size_t first = group == write.groups.begin() ? 0 : std::prev(group)->companionsEnd;
        EndGroup(group->end - aligned, group->rows,
                 std::span(write.companions).subspan(first, group->companionsEnd - first));
    }
    write.groups.erase(carried, write.groups.end());
    write.companions.resize(keptCompanions);
}

void ScriptFileCache::Counted(const ScriptWrite& write) {
    fileLength_ += static_cast<std::int64_t>(write.bytes.size());
    if (!write.groups.empty()) wholeLength_ = write.lengthBefore + static_cast<std::int64_t>(write.groups.back().end);
}

bool ScriptFileCache::HandOver(bool closeAfter, FileFailure& failure) {
    if (!Collect(failure, kWritesInFlight - 1)) return false;
    if (!file_) return true;
    ScriptWrite write = MakeWrite(closeAfter);
    // A file goes on after this write: it ends on a block boundary, so that the next one
    // starts on one and may go direct as well.
    if (write.mayGoDirect && !closeAfter) CarryUnalignedEnd(write);
    Counted(write);
    if (closeAfter) {
        file_.reset();
        path_.clear();
    }
    if (!queue_) queue_ = std::make_unique<ScriptWriteQueue>();
    queue_->Start(std::move(write));
    return true;
}

bool ScriptFileCache::Flush(FileFailure& failure) {
    if (!Collect(failure)) return false;
    if (buffer_.empty()) return true;
    ScriptWriteResult result = PerformScriptWrite(MakeWrite(false));
    rowsWritten_ += result.rows;
    fileLength_ = result.lengthAfter;
    wholeLength_ = fileLength_;
    TakeBackBuffer(std::move(result.buffer));
    if (result.failure.error == 0) return true;
    failure = std::move(result.failure);
    return false;
}

FileFailure ScriptFileCache::Close() {
    FileFailure failure;
    Flush(failure);
    if (file_) {
        if (const int error = file_->Close(); error != 0 && failure.error == 0) {
            failure = {FileFailure::Step::Close, path_, error, 0};
        }
    }
    file_.reset();
    path_.clear();
    return failure;
}

}  // namespace pendrel

#pragma once
// The writes of the data scripts, on a thread of their own: the save hands over a full
// buffer of statement groups and goes on decoding and formatting the next rows while
// the kernel takes this one. The cache bounds how many writes are in flight (see
// ScriptFileCache::kWritesInFlight). A write that fails is cut back to its last whole
// group, as on the save's own thread.

#include <condition_variable>
#include <deque>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/descriptor.h"
#include "platform/direct_write.h"

namespace pendrel {

// A failed open, write or close: the step, the file and the errno. A write that
// failed and whose partial text could not be cut off also has the cut's errno.
struct FileFailure {
    enum class Step { Open, Write, Close };
    Step step = Step::Open;
    std::filesystem::path path;
    int error = 0;
    int cutError = 0;
};

// Where a statement group ends in a buffer, and the rows it holds.
struct ScriptGroupEnd {
    std::size_t end;  // offset just after the group
    std::uint64_t rows;
    std::size_t companionsEnd = 0;  // where the group's companion files end in the write's
};

// One buffer of bytes for the end of a script file. They end on a whole group, except
// in a write that may go direct (see CarryUnalignedEnd in script_file_cache.cpp): its
// bytes end on a block boundary, and the group they end inside ends in the next write.
struct ScriptWrite {
    std::shared_ptr<Descriptor> file;
    std::filesystem::path path;
    bool regular = false;           // a regular file, which can be cut back (not a device)
    std::int64_t lengthBefore = 0;  // the file's length before these bytes
    std::int64_t wholeBefore = 0;   // the file's length at the end of its last whole group before them
    bool mayGoDirect = false;       // lengthBefore is block-aligned: whole blocks may bypass the page cache
    DirectWriteBytes bytes;
    std::vector<ScriptGroupEnd> groups;  // the groups that end in these bytes
    // The files the groups load (bulk files), group after group: those of a group that
    // does not reach the script are removed, so that no file is left that no script names.
    std::vector<std::filesystem::path> companions;
    bool closeAfter = false;  // the last write of the file: it is closed afterwards
};

// Removes the companion files of the write's groups from group `from` on.
void RemoveCompanions(const ScriptWrite& write, std::size_t from);

struct ScriptWriteResult {
    FileFailure failure;               // error 0: written (and closed when asked)
    std::uint64_t rows = 0;            // rows of the groups that reached the file
    std::int64_t lengthAfter = 0;      // the file's length afterwards
    DirectWriteBytes buffer;           // the bytes' room, emptied, for the next buffer
};

// Writes the bytes (their whole blocks direct when the write may go so and they are
// many); when the write fails, the whole groups that reached the file stay and count,
// the rest is cut off, so the file ends on a whole group.
ScriptWriteResult PerformScriptWrite(ScriptWrite write);

class ScriptWriteQueue {
public:
    ScriptWriteQueue();
    // Waits for the writes handed over.
    ~ScriptWriteQueue();
    ScriptWriteQueue(const ScriptWriteQueue&) = delete;
    ScriptWriteQueue& operator=(const ScriptWriteQueue&) = delete;

    // Queues the write behind those not yet waited for; the queue's thread makes them in
    // order. Once one fails, those queued behind it are not made (written after the bytes
    // cut back, they would leave a gap): their results hold no rows and no failure.
    void Start(ScriptWrite write);
    // Writes started and not yet waited for.
    std::size_t InFlight() const { return inFlight_; }
    // Waits for the oldest write not yet waited for and gives its result; nothing when none is.
    std::optional<ScriptWriteResult> Wait();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ScriptWrite> next_;           // started, not yet made
    std::deque<ScriptWriteResult> done_;     // made (or passed over), not yet waited for
    std::size_t inFlight_ = 0;               // started and not waited for; the save's thread alone changes it
    bool failed_ = false;                    // a write not yet waited for failed: pass over the rest
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace pendrel

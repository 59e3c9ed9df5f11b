#pragma once
// Formats a table's row batches on worker threads while the save's thread decodes the
// next pages; the batches come back in the order they were handed over, so the
// statements keep the order of the rows. The save's thread alone touches the session,
// the script files and the report: a worker only turns a batch's rows into value lists.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "export/row_format_batch.h"

namespace pendrel {

class RowFormatWorkers {
public:
    using Format = std::function<void(RowFormatBatch&)>;

    // The workers a save uses here: one fewer than the cores the process may use (the
    // save's thread decodes, another writes), at least one, at most three; 0 on a single
    // core, where the save formats its rows itself. PENDREL_FORMAT_WORKERS sets the number.
    static unsigned DefaultCount();

    RowFormatWorkers(unsigned workers, Format format);
    // Waits for the batches being formatted; those not collected are dropped.
    ~RowFormatWorkers();
    RowFormatWorkers(const RowFormatWorkers&) = delete;
    RowFormatWorkers& operator=(const RowFormatWorkers&) = delete;

    // Batches handed over and not collected yet.
    std::size_t Pending() const { return pending_; }
    // How many may be pending before the save's thread waits for the oldest.
    std::size_t MostPending() const { return threads_.size() + 3; }

    // One more worker, for a table whose workers set the pace rather than the save's
    // thread (their rows load bulk files, whose making is the file system's work).
    void AddWorker();

    void Submit(RowFormatBatch batch);
    // Waits for the oldest batch handed over; nothing when none is pending.
    std::optional<RowFormatBatch> Collect();

private:
    struct Slot {
        RowFormatBatch batch;
        bool started = false;
        bool done = false;
    };
    void Run();

    Format format_;
    std::mutex mutex_;
    std::condition_variable work_;  // a slot to format, or stopping
    std::condition_variable done_;  // a slot formatted
    std::deque<Slot> slots_;        // in the order handed over
    std::size_t pending_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace pendrel

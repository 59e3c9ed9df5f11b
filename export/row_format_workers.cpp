#include "export/row_format_workers.h"

#include <algorithm>
#include <sched.h>
#include <cstdlib>
#include <string>

namespace pendrel {
namespace {

// The cores this process may run on (a CPU set or container can allow fewer than the
// machine has), else the machine's.
unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

}  // namespace

unsigned RowFormatWorkers::DefaultCount() {
    if (const char* set = std::getenv("PENDREL_FORMAT_WORKERS"); set != nullptr && *set != '\0') {
        char* end = nullptr;
        const unsigned long count = std::strtoul(set, &end, 10);
        if (end != nullptr && *end == '\0') return static_cast<unsigned>(std::min<unsigned long>(count, 8));
    }
    const unsigned cores = UsableCores();
    if (cores <= 1) return 0;
    return std::clamp(cores - 1, 1u, 3u);
}

RowFormatWorkers::RowFormatWorkers(unsigned workers, Format format) : format_(std::move(format)) {
    threads_.reserve(workers);
    for (unsigned k = 0; k < workers; ++k) threads_.emplace_back([this] { Run(); });
}

void RowFormatWorkers::AddWorker() { threads_.emplace_back([this] { Run(); }); }

RowFormatWorkers::~RowFormatWorkers() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void RowFormatWorkers::Submit(RowFormatBatch batch) {
    {
        const std::lock_guard lock(mutex_);
        slots_.push_back({std::move(batch), false, false});
        ++pending_;
    }
    work_.notify_one();
}

std::optional<RowFormatBatch> RowFormatWorkers::Collect() {
    std::unique_lock lock(mutex_);
    if (slots_.empty()) return std::nullopt;
    done_.wait(lock, [this] { return slots_.front().done; });
    RowFormatBatch batch = std::move(slots_.front().batch);
    slots_.pop_front();
    --pending_;
    return batch;
}

void RowFormatWorkers::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // The oldest batch not started: the save waits for the oldest first.
        const auto next = std::find_if(slots_.begin(), slots_.end(), [](const Slot& slot) { return !slot.started; });
        if (next == slots_.end()) {
            work_.wait(lock);
            continue;
        }
        next->started = true;
        // A deque keeps its elements in place while others are added at the back or
        // taken from the front, and a slot is taken only once it is done.
        Slot& slot = *next;
        lock.unlock();
        format_(slot.batch);
        lock.lock();
        slot.done = true;
        done_.notify_all();
    }
}

}  // namespace pendrel

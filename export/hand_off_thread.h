#pragma once
// A thread that does one job at a time for the thread that owns it: the owner hands a
// job over, goes on with its own work, and later waits for the result. At most one job
// is in flight, so the memory a job holds is held at most twice (the one in flight and
// the one the owner fills). An exception thrown by the job reaches the owner at Wait.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace pendrel {

template <typename Job, typename Result>
class HandOffThread {
public:
    explicit HandOffThread(std::function<Result(Job)> work) : work_(std::move(work)), thread_([this] { Run(); }) {}
    // Finishes the job in flight (its result is dropped).
    ~HandOffThread() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    HandOffThread(const HandOffThread&) = delete;
    HandOffThread& operator=(const HandOffThread&) = delete;

    bool Busy() const { return inFlight_; }

    // Starts the job; the one before must have been waited for.
    void Start(Job job) {
        {
            std::lock_guard lock(mutex_);
            next_ = std::move(job);
            inFlight_ = true;
        }
        changed_.notify_all();
    }

    // Waits for the job started last and gives its result; nothing when none is in flight.
    std::optional<Result> Wait() {
        std::unique_lock lock(mutex_);
        if (!inFlight_) return std::nullopt;
        changed_.wait(lock, [this] { return done_.has_value() || failure_ != nullptr; });
        inFlight_ = false;
        if (failure_ != nullptr) std::rethrow_exception(std::exchange(failure_, nullptr));
        std::optional<Result> result = std::move(done_);
        done_.reset();
        return result;
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // A job handed over before the stop is still done: the owner counted on it.
            changed_.wait(lock, [this] { return stopping_ || next_.has_value(); });
            if (!next_) return;
            Job job = std::move(*next_);
            next_.reset();
            lock.unlock();
            std::optional<Result> result;
            std::exception_ptr failure;
            try {
                result.emplace(work_(std::move(job)));
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            done_ = std::move(result);
            failure_ = failure;
            changed_.notify_all();
        }
    }

    std::function<Result(Job)> work_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Job> next_;
    std::optional<Result> done_;
    std::exception_ptr failure_;
    bool inFlight_ = false;  // only the owner reads and writes it
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace pendrel

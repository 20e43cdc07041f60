// The worker threads of one engine operation: a fixed number of threads that run queued
// jobs, and the completion record through which the caller's thread waits for a job while
// it keeps its own duties (messages, progress, cancel) going. Jobs never call back into
// the caller's events; everything the user sees stays on the caller's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The cores this process may run on (its CPU affinity), at least 1.
unsigned CoreCount();
// The number of worker threads for a requested count: the request when it is above 0
// (at most MaxWorkerThreads), otherwise CoreCount().
unsigned WorkerThreadsFor(int requested);
constexpr unsigned MaxWorkerThreads = 256;

// Completion of one job. The job calls Finish exactly once (with the exception that ended
// it, if any); the caller's thread waits with Wait. Thread-safe.
class TJobState {
public:
    void Finish(std::exception_ptr failure = nullptr);
    // Makes the record ready for another job (only while no job uses it).
    void Reset();
    bool Finished() const;
    // Waits until the job has finished, calling tick on this thread at least every
    // interval while it waits (tick may throw; the job then still runs to its end).
    // Rethrows the exception the job finished with.
    void Wait(const std::function<void()>& tick, std::chrono::milliseconds interval);
    // Waits without ticking and without rethrowing (for clean-up after a failure).
    void WaitQuietly();

    // Work done so far as the job counts it (bytes, for progress); read by the caller.
    std::atomic<uint64_t> Done { 0 };

private:
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    bool FFinished = false;
    std::exception_ptr FFailure;
};

// A fixed set of threads running queued jobs in submission order. The destructor lets the
// running jobs end, runs the queued ones too (a job that should stop early checks its own
// flag), then joins the threads.
class TWorkerPool {
public:
    explicit TWorkerPool(unsigned threads);
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    unsigned Threads() const { return static_cast<unsigned>(FThreads.size()); }
    // Queues job. A job must not throw: it reports through its TJobState.
    void Submit(std::function<void()> job);
    // Queues job and returns the record it finishes (exceptions it throws included).
    void Run(TJobState& state, std::function<void()> job);

private:
    void WorkerLoop();

    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FQueue;
    bool FStopping = false;
    std::vector<std::thread> FThreads;
};

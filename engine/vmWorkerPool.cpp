#include "engine/vmWorkerPool.h"

#include <sched.h>

#include <algorithm>

unsigned CoreCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return static_cast<unsigned>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned WorkerThreadsFor(int requested)
{
    if (requested > 0)
        return std::min(static_cast<unsigned>(requested), MaxWorkerThreads);
    return std::min(CoreCount(), MaxWorkerThreads);
}

void TJobState::Finish(std::exception_ptr failure)
{
    // Notified under the lock: a waiter that sees FFinished may destroy this record at once,
    // so nothing of it may be touched after the lock is let go.
    std::lock_guard<std::mutex> lock(FLock);
    FFailure = std::move(failure);
    FFinished = true;
    FChanged.notify_all();
}

void TJobState::Reset()
{
    std::lock_guard<std::mutex> lock(FLock);
    FFinished = false;
    FFailure = nullptr;
    Done = 0;
}

bool TJobState::Finished() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FFinished;
}

void TJobState::Wait(const std::function<void()>& tick, std::chrono::milliseconds interval)
{
    std::unique_lock<std::mutex> lock(FLock);
    while (!FFinished) {
        if (FChanged.wait_for(lock, interval, [this] { return FFinished; }))
            break;
        if (tick) {
            lock.unlock();
            tick();
            lock.lock();
        }
    }
    if (FFailure)
        std::rethrow_exception(FFailure);
}

void TJobState::WaitQuietly()
{
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [this] { return FFinished; });
}

TWorkerPool::TWorkerPool(unsigned threads)
{
    const unsigned n = std::clamp(threads, 1u, MaxWorkerThreads);
    FThreads.reserve(n);
    for (unsigned i = 0; i < n; ++i)
        FThreads.emplace_back([this] { WorkerLoop(); });
}

TWorkerPool::~TWorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStopping = true;
    }
    FWake.notify_all();
    for (std::thread& t : FThreads)
        t.join();
}

void TWorkerPool::Submit(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FQueue.push_back(std::move(job));
    }
    FWake.notify_one();
}

void TWorkerPool::Run(TJobState& state, std::function<void()> job)
{
    Submit([&state, job = std::move(job)]() mutable {
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            // Carried to the waiter, which raises it on its own thread.
            failure = std::current_exception();
        }
        // What the job holds goes before the waiter may carry on and free what it refers to.
        job = nullptr;
        state.Finish(std::move(failure));
    });
}

void TWorkerPool::WorkerLoop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(FLock);
            FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
            if (FQueue.empty())
                return; // stopping, and nothing is left to run
            job = std::move(FQueue.front());
            FQueue.pop_front();
        }
        job();
    }
}

// The worker threads: every job runs once, the waiting thread keeps ticking, a job's
// exception reaches the waiter, and the pool ends cleanly with work still queued.
#include "engine/vmWorkerPool.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

// A zero or negative request means the core count capped at MaxWorkerThreads; a positive one is
// taken as it is up to that cap. A pool asked for zero threads still has one.
TEST(WorkerPool, ThreadCounts)
{
    EXPECT_GE(CoreCount(), 1u);
    EXPECT_EQ(WorkerThreadsFor(0), std::min(CoreCount(), MaxWorkerThreads));
    EXPECT_EQ(WorkerThreadsFor(-3), WorkerThreadsFor(0));
    EXPECT_EQ(WorkerThreadsFor(3), 3u);
    EXPECT_EQ(WorkerThreadsFor(100000), MaxWorkerThreads);
    EXPECT_EQ(TWorkerPool(0).Threads(), 1u);
}

TEST(WorkerPool, EveryJobRunsOnceAndWaitersSeeTheirOwn)
{
    for (unsigned threads : { 1u, 2u, 7u }) {
        TWorkerPool pool(threads);
        constexpr int kJobs = 200;
        // Each TJobState sits behind a unique_ptr so that its address stays put while the vector
        // grows, because the pool is handed a reference to it.
        std::vector<std::unique_ptr<TJobState>> states;
        std::vector<int> results(kJobs, 0);
        for (int i = 0; i < kJobs; ++i) {
            states.push_back(std::make_unique<TJobState>());
            // The job adds rather than assigns, so a second run would show: job 5 run once leaves
            // 15, run twice 30.
            pool.Run(*states.back(), [i, &results] { results[i] += i * 3; });
        }
        for (int i = 0; i < kJobs; ++i) {
            states[i]->Wait(nullptr, 10ms);
            EXPECT_EQ(results[i], i * 3);
        }
    }
}

TEST(WorkerPool, WaitTicksWhileTheJobRunsAndRethrowsItsFailure)
{
    TWorkerPool pool(2);
    std::atomic<bool> release { false };
    TJobState state;
    pool.Run(state, [&] {
        while (!release)
            std::this_thread::sleep_for(1ms);
        throw std::runtime_error("job failed");
    });
    int ticks = 0;
    // The worker spins until the third tick sets release, then throws. Wait hands that
    // runtime_error on to this thread, and the job counts as finished by then.
    EXPECT_THROW(state.Wait(
                     [&] {
                         if (++ticks == 3)
                             release = true;
                     },
                     1ms),
        std::runtime_error);
    EXPECT_GE(ticks, 3);
    EXPECT_TRUE(state.Finished());
}

TEST(WorkerPool, ATickThatThrowsLeavesTheJobToFinish)
{
    TWorkerPool pool(1);
    std::atomic<bool> release { false };
    TJobState state;
    bool ran = false;
    pool.Run(state, [&] {
        while (!release)
            std::this_thread::sleep_for(1ms);
        ran = true;
    });
    // The tick throws while the job still spins, so Wait leaves with the job running. It is
    // released and waited for quietly before release, ran and state go out of scope.
    EXPECT_THROW(state.Wait([] { throw std::logic_error("cancelled"); }, 1ms), std::logic_error);
    release = true;
    state.WaitQuietly();
    EXPECT_TRUE(ran);
}

TEST(WorkerPool, QueuedJobsStillRunWhenThePoolEnds)
{
    std::atomic<int> count { 0 };
    {
        // The destructor runs while jobs may still be queued; a count of 50 afterwards shows they
        // were run, not dropped.
        TWorkerPool pool(2);
        for (int i = 0; i < 50; ++i)
            pool.Submit([&] {
                std::this_thread::sleep_for(100us);
                ++count;
            });
    }
    EXPECT_EQ(count, 50);
}

// Engine jobs off the user-interface thread: the work runs on a thread of its own while the
// starting thread keeps pumping and runs the work's calls in order; failures of either side
// come back to the side that waits; without a pump hook, and inside a job, nothing moves.
#include "batch/EngineJob.h"

#include "engine/vmDeCompressEx.h"
#include "engine/vmZipExceptions.h"
#include "platform/core/MessageHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

class EngineJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetPumpMessagesHook([this] {
            if (std::this_thread::get_id() != Starter)
                return false;
            ++Pumps;
            return true;
        });
    }
    void TearDown() override { SetPumpMessagesHook({}); }

    const std::thread::id Starter = std::this_thread::get_id();
    std::atomic<int> Pumps { 0 };
};

TEST_F(EngineJob, WorkRunsApartWhileItsCallsRunInOrderOnTheStartingThread)
{
    std::thread::id worker;
    std::vector<int> order;
    bool pumpedWhileBlocked = false;
    RunEngineJob([&] {
        worker = std::this_thread::get_id();
        EXPECT_TRUE(InsideEngineJob());
        for (int i = 0; i < 50; ++i)
            CallOnStartingThread([&, i] {
                EXPECT_EQ(std::this_thread::get_id(), Starter);
                EXPECT_FALSE(InsideEngineJob());
                order.push_back(i);
            });
        // A call that blocks for long (a throttled write) leaves the starting thread pumping.
        const int before = Pumps;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Pumps < before + 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pumpedWhileBlocked = Pumps >= before + 3;
    });
    EXPECT_NE(worker, Starter);
    EXPECT_TRUE(pumpedWhileBlocked);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[static_cast<size_t>(i)], i);

    // A handler with reference parameters answers through them, as when called directly.
    std::function<void(int, bool&, std::string&)> handler = [&](int index, bool& skip, std::string& name) {
        EXPECT_EQ(std::this_thread::get_id(), Starter);
        skip = index == 2;
        name += "(1)";
    };
    HandToStartingThread(handler);
    bool skip = false;
    std::string name = "a.txt";
    RunEngineJob([&] { handler(2, skip, name); });
    EXPECT_TRUE(skip);
    EXPECT_EQ(name, "a.txt(1)");
}

// Progress comes for every block: inside a job it is handed over now and then and when it
// reaches the end; outside a job every call arrives as before.
TEST_F(EngineJob, ReaderEventsComeOverAndProgressIsThinnedOut)
{
    TvmDeCompressEx reader;
    std::vector<int> seen;
    std::vector<std::thread::id> threads;
    reader.OnTotalPercentDone = [&](TvmDeCompressEx*, int percent) {
        seen.push_back(percent);
        threads.push_back(std::this_thread::get_id());
    };
    bool skip = false;
    reader.OnStartUnZip = [&](TvmDeCompressEx*, int, std::string&, bool& answer) {
        threads.push_back(std::this_thread::get_id());
        answer = true;
    };
    HandEventsToStartingThread(reader);
    ASSERT_TRUE(reader.OnHandleMessage) << "engine messages shown on the starting thread";
    RunEngineJob([&] {
        std::string name = "a.txt";
        reader.OnStartUnZip(&reader, 0, name, skip);
        for (int percent = 0; percent < 100; ++percent)
            for (int block = 0; block < 100; ++block)
                reader.OnTotalPercentDone(&reader, percent);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        reader.OnTotalPercentDone(&reader, 99);
        reader.OnTotalPercentDone(&reader, 100);
    });
    EXPECT_TRUE(skip);
    for (const std::thread::id& thread : threads)
        EXPECT_EQ(thread, Starter);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen[seen.size() - 2], 99) << "after a while the next value goes over";
    EXPECT_EQ(seen.back(), 100);
    EXPECT_LT(seen.size(), 1000u);

    seen.clear();
    for (int block = 0; block < 10; ++block)
        reader.OnTotalPercentDone(&reader, 5);
    EXPECT_EQ(seen.size(), 10u);
}

TEST_F(EngineJob, FailuresComeBackToTheWaitingSide)
{
    // The work's failure keeps its type: a cancel stays a cancel for the window.
    EXPECT_THROW(RunEngineJob([] { throw EUserCanceled("cancelled"); }), EUserCanceled);
    // A call's failure reaches the work, which may carry on.
    std::string caught;
    int after = 0;
    RunEngineJob([&] {
        try {
            CallOnStartingThread([] { throw std::runtime_error("no room"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        CallOnStartingThread([&] { ++after; });
    });
    EXPECT_EQ(caught, "no room");
    EXPECT_EQ(after, 1);
}

TEST_F(EngineJob, WithoutAPumpAndInsideAJobEverythingRunsWhereItIs)
{
    std::thread::id inner;
    RunEngineJob([&] {
        const std::thread::id outer = std::this_thread::get_id();
        RunEngineJob([&] { inner = std::this_thread::get_id(); });
        EXPECT_EQ(inner, outer);
    });
    EXPECT_NE(inner, Starter);

    SetPumpMessagesHook({});
    std::thread::id ran;
    RunEngineJob([&] {
        ran = std::this_thread::get_id();
        EXPECT_FALSE(InsideEngineJob());
        CallOnStartingThread([&] { EXPECT_EQ(std::this_thread::get_id(), Starter); });
    });
    EXPECT_EQ(ran, Starter);
}

} // namespace

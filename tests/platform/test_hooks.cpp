/*
 * Exercises the process-wide hooks through which message pumping and message boxes are routed, and
 * the admin check. PumpMessages and ShowMessageBox call the installed hook if there is one and
 * fall back otherwise. RunWhilePumping moves blocking work to another thread only while a pump
 * hook is set, calling the hook from the caller's thread between waits. Each test clears the hooks
 * it sets so the next test starts without one.
 */
#include "platform/core/MessageHooks.h"
#include "platform/core/PumpingWait.h"
#include "platform/core/UserRights.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

TEST(MessageHooks, PumpCallsTheHookOnlyWhenSet)
{
    EXPECT_FALSE(PumpMessages());
    int calls = 0;
    SetPumpMessagesHook([&] {
        ++calls;
        return true;
    });
    EXPECT_TRUE(PumpMessages());
    EXPECT_EQ(calls, 1);
    SetPumpMessagesHook(nullptr);
    EXPECT_FALSE(PumpMessages());
    EXPECT_EQ(calls, 1);
}

TEST(MessageHooks, LongBlockingWorkRunsAsideWhileThisThreadPumps)
{
    const std::thread::id caller = std::this_thread::get_id();
    // Written by whichever thread runs the work, and read only after RunWhilePumping has returned.
    std::thread::id worker;
    auto blocking = [&] {
        worker = std::this_thread::get_id();
        // Five times the pump interval, so the caller waits, and pumps, more than once.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * PumpWhileWaitingMs));
    };
    // Without a hook there is nothing to keep alive: the work runs on the calling thread.
    RunWhilePumping(blocking);
    EXPECT_EQ(worker, caller);

    int pumps = 0;
    bool pumpedHere = true;
    SetPumpMessagesHook([&] {
        ++pumps;
        pumpedHere = pumpedHere && std::this_thread::get_id() == caller;
        return true;
    });
    RunWhilePumping(blocking);
    EXPECT_NE(worker, caller);
    EXPECT_GE(pumps, 2); // the work took several waits
    EXPECT_TRUE(pumpedHere);
    // An exception thrown by the work reaches the caller from the other thread.
    EXPECT_THROW(RunWhilePumping([] { throw std::runtime_error("disk gone"); }), std::runtime_error);
    SetPumpMessagesHook(nullptr);
}

TEST(MessageHooks, MessageBoxWithoutHookGivesTheSafeAnswer)
{
    struct Case {
        unsigned flags;
        int answer;
    } cases[] = {
        { MB_OK | MB_ICONINFORMATION, IDOK },
        { MB_YESNO | MB_ICONQUESTION, IDNO },
        { MB_YESNOCANCEL, IDNO },
        { MB_OKCANCEL | MB_ICONWARNING, IDCANCEL },
        { MB_RETRYCANCEL, IDCANCEL },
        { MB_ABORTRETRYIGNORE, IDABORT },
    };
    // Without a hook the box writes caption, colon and text to stderr and answers with the choice
    // that changes nothing: OK, No, Cancel or Abort, depending on the buttons offered.
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(ShowMessageBox("Overwrite?", "Tarnwell", c.flags), c.answer) << c.flags;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tarnwell: Overwrite?\n");
    }
}

TEST(MessageHooks, MessageBoxHookAnswers)
{
    std::string seen;
    SetMessageBoxHook([&](const std::string& text, const std::string& caption, unsigned flags) {
        seen = caption + "|" + text + "|" + std::to_string(flags);
        return IDYES;
    });
    EXPECT_EQ(ShowMessageBox("Sure?", "Ask", MB_YESNO), IDYES);
    // The hook sees text, caption and flags unchanged; MB_YESNO prints as 4.
    EXPECT_EQ(seen, "Ask|Sure?|4");
    SetMessageBoxHook(nullptr);
}

TEST(UserRights, AdminIsRoot)
{
    // Admin means an effective user id of 0.
    EXPECT_EQ(IsUserAdmin(), ::geteuid() == 0);
}

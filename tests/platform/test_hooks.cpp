#include "platform/core/MessageHooks.h"
#include "platform/core/UserRights.h"

#include <gtest/gtest.h>
#include <unistd.h>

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
    EXPECT_EQ(seen, "Ask|Sure?|4");
    SetMessageBoxHook(nullptr);
}

TEST(UserRights, AdminIsRoot)
{
    EXPECT_EQ(IsUserAdmin(), ::geteuid() == 0);
}

// The tip of the day window: order of tips, caption, wrapping, and the missing-tips text.
#include "app/vmTipDlg.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

TEST(TipOfTheDay, WalksThroughTheTipsAndWraps)
{
    QStringList tips;
    for (int i = 1; i <= 12; ++i)
        tips.append(QStringLiteral("tip %1").arg(i));
    TvmTipForm form;
    form.Setup(tips, false, "Tip of the day", -1);
    EXPECT_EQ(form.windowTitle(), "Tip of the day - 12 [ 1 ]");
    EXPECT_EQ(form.TipLbl->text(), "tip 1");
    form.PrevTip();
    EXPECT_EQ(form.windowTitle(), "Tip of the day - 12 [ 12 ]");
    form.NextTip();
    for (int i = 0; i < 11; ++i)
        form.NextTip();
    EXPECT_EQ(form.windowTitle(), "Tip of the day - 12 [ 12 ]");
    form.NextTip();
    EXPECT_EQ(form.windowTitle(), "Tip of the day - 12 [ 1 ]");
}

TEST(TipOfTheDay, NoTipsDisablesNavigation)
{
    TvmTipForm form;
    form.Setup({}, false, "Tip of the day", -1);
    EXPECT_EQ(form.TipLbl->text(), "(Tips not found.)");
    EXPECT_FALSE(form.Button_Next->isEnabled());
    EXPECT_FALSE(form.Button_Prev->isEnabled());
}

TEST(TipOfTheDay, SwitchedOffTipsShowNothingAtStart)
{
    SetTipsAtStartup(false);
    TvmTipDlg dialog;
    EXPECT_FALSE(dialog.Execute());
    EXPECT_FALSE(TipsAtStartup());
    SetTipsAtStartup(true);
    EXPECT_TRUE(TipsAtStartup());
}

// The extraction's prompts: what each button of the password and overwrite prompts answers
// and what closing them leaves behind.
#include "BatchQtTestSupport.h"

#include "batch/windows/OverwriteDlg.h"
#include "batch/windows/PasswordDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using Prompts = BatchQtTest;

TEST_F(Prompts, EntryPasswordPromptMasksItsEdit)
{
    TFormPassword prompt;
    auto* edit = Child<QLineEdit>(&prompt, "EditPwd");
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    Child<QCheckBox>(&prompt, "ChkMask")->click();
    EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
}

TEST_F(Prompts, EntryPasswordPromptAnswers)
{
    QString password = "last tried";
    TPasswordFailChoice choice = pfAlwaysAsk;
    WhenModal<TFormPassword>([](TFormPassword* dialog) {
        EXPECT_EQ(Child<QLabel>(dialog, "st1")->text(), "docs/a.txt");
        EXPECT_FALSE(Child<QLabel>(dialog, "LbWrongPassword")->isHidden()) << "a password was tried";
        EXPECT_EQ(Child<QLineEdit>(dialog, "EditPwd")->text(), "last tried");
        EXPECT_EQ(dialog->windowTitle(), "Password required:");
        Child<QLineEdit>(dialog, "EditPwd")->setText(" new ");
        Child<QRadioButton>(dialog, "RGunzPWDSkip")->click();
        Child<QPushButton>(dialog, "OKBtn")->click();
    });
    ASSERT_TRUE(AskEntryPassword("docs/a.txt", password, choice));
    EXPECT_EQ(password, " new ");
    EXPECT_EQ(choice, pfAlwaysSkip);

    // Asked before any password was tried: nothing was wrong yet.
    QString none;
    WhenModal<TFormPassword>([](TFormPassword* dialog) {
        EXPECT_TRUE(Child<QLabel>(dialog, "LbWrongPassword")->isHidden());
        Child<QPushButton>(dialog, "CancelBtn")->click();
    });
    EXPECT_FALSE(AskEntryPassword("docs/a.txt", none, choice));

    // Cancel and closing leave both answers alone.
    for (bool close : { false, true }) {
        WhenModal<TFormPassword>([close](TFormPassword* dialog) {
            Child<QLineEdit>(dialog, "EditPwd")->setText("ignored");
            if (close)
                dialog->close();
            else
                Child<QPushButton>(dialog, "CancelBtn")->click();
        });
        EXPECT_FALSE(AskEntryPassword("docs/a.txt", password, choice));
        EXPECT_EQ(password, " new ");
    }
}

TEST_F(Prompts, OverwriteButtonsGiveTheirAnswers)
{
    struct TCase {
        const char* Button;
        uint8_t Answer;
    };
    const TCase cases[] = {
        { "Button1", oaYes },
        { "Button2", oaYesToAll },
        { "Button3", oaRename },
        { "Button4", oaNo },
        { "Button5", oaNoToAll },
        { "Button6", oaRenameToAll },
    };
    TOverwritePrompt prompt;
    prompt.ExistingFile = "/home/ann/out/a.txt";
    prompt.ExistingSize = 1234567;
    prompt.EntrySize = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Button);
        WhenModal<TFormOverwrite>(
            [&c](TFormOverwrite* dialog) { Child<QPushButton>(dialog, c.Button)->click(); });
        EXPECT_EQ(AskOverwriteQuestion(prompt), c.Answer);
    }
}

TEST_F(Prompts, OverwriteClosedOrEscapedAnswersNoAndEnterRenames)
{
    TOverwritePrompt prompt;
    prompt.ExistingFile = "/home/ann/out/a.txt";
    WhenModal<TFormOverwrite>([](TFormOverwrite* dialog) { dialog->close(); });
    EXPECT_EQ(AskOverwriteQuestion(prompt), oaNo);
    WhenModal<TFormOverwrite>([](TFormOverwrite* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(AskOverwriteQuestion(prompt), oaNo);
    WhenModal<TFormOverwrite>([](TFormOverwrite* dialog) { QTest::keyClick(dialog, Qt::Key_Return); });
    EXPECT_EQ(AskOverwriteQuestion(prompt), oaRename);
}

TEST_F(Prompts, OverwriteShowsBothFiles)
{
    TOverwritePrompt prompt;
    prompt.ExistingFile = "/home/ann/out/a.txt";
    prompt.ExistingSize = 1234567;
    prompt.EntrySize = 0;
    TFormOverwrite dialog;
    dialog.SetPrompt(prompt);
    EXPECT_EQ(Child<QLabel>(&dialog, "stFname")->text(), "/home/ann/out/a.txt");
    EXPECT_EQ(Child<QLabel>(&dialog, "stFname")->toolTip(), "/home/ann/out/a.txt");
    EXPECT_EQ(Child<QLabel>(&dialog, "LbOriSize")->text(), "Size:    1,234,567");
    EXPECT_EQ(Child<QLabel>(&dialog, "LbZipSize")->text(), "Size:    0");
    EXPECT_TRUE(Child<QLabel>(&dialog, "LbOriTime")->text().startsWith("Last changed: "));
    EXPECT_EQ(dialog.windowTitle(), "Overwrite file:");
    EXPECT_EQ(Child<QPushButton>(&dialog, "Button6")->text(), "Rename to all (&M)");
}

// The dialog that takes a packing password: a mismatch leaves no password, masking hides both edits.
#include "BatchQtTestSupport.h"

#include "batch/UCompressOption.h"
#include "batch/windows/AddPasswordDlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using AddPassword = BatchQtTest;

namespace {

const char kMismatch[] = "The password is mismatched, password ignored.";

// Types both edits and presses OK (or Cancel).
void AnswerAddPassword(const char* first, const char* second, bool ok)
{
    WhenModal<TAddPasswordDlg>([=](TAddPasswordDlg* dialog) {
        QTest::keyClicks(Child<QLineEdit>(dialog, "EditPWD1"), first);
        QTest::keyClicks(Child<QLineEdit>(dialog, "EditPWD2"), second);
        Child<QPushButton>(dialog, ok ? "OKBtn" : "CancelBtn")->click();
    });
}

} // namespace

TEST_F(AddPassword, AddPasswordMismatchReportsAndLeavesNoPassword)
{
    TCompressSettings settings("", "DllZipOptions");
    settings.SetPasswordOption(1);
    settings.SetPassword("given before");

    AnswerAddPassword("secret", "secreT", true);
    ShowAddPasswordDialog(settings);
    EXPECT_EQ(Messages, std::vector<std::string> { kMismatch });
    EXPECT_EQ(settings.PasswordOption(), 0);
    EXPECT_EQ(settings.Password(), "");

    Messages.clear();
    AnswerAddPassword("", "", false);
    ShowAddPasswordDialog(settings);
    EXPECT_TRUE(Messages.empty());

    AnswerAddPassword("", "", true);
    ShowAddPasswordDialog(settings);
    EXPECT_EQ(Messages, std::vector<std::string> { kMismatch });

    Messages.clear();
    AnswerAddPassword("p w", "p w", true);
    ShowAddPasswordDialog(settings);
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(settings.PasswordOption(), 1);
    EXPECT_EQ(settings.Password(), "p w");

    // Cancel keeps what the record had.
    AnswerAddPassword("x", "y", false);
    ShowAddPasswordDialog(settings);
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(settings.Password(), "p w");
}

TEST_F(AddPassword, MaskBoxShowsOrHidesBothPasswordEdits)
{
    TAddPasswordDlg dialog;
    auto* first = Child<QLineEdit>(&dialog, "EditPWD1");
    auto* second = Child<QLineEdit>(&dialog, "EditPWD2");
    EXPECT_EQ(first->echoMode(), QLineEdit::Password);
    EXPECT_EQ(second->echoMode(), QLineEdit::Password);
    Child<QCheckBox>(&dialog, "ChkMask")->click();
    EXPECT_EQ(first->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(second->echoMode(), QLineEdit::Normal);
}

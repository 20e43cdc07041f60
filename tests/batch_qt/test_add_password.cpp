// The dialog that takes a packing password: a mismatch is told in the dialog, which stays open;
// masking hides both edits.
#include "BatchQtTestSupport.h"

#include "batch/UCompressOption.h"
#include "batch/windows/AddPasswordDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using AddPassword = BatchQtTest;

namespace {

// Types both edits and presses OK (or Cancel).
void Answer(TAddPasswordDlg* dialog, const char* first, const char* second, bool ok)
{
    QTest::keyClicks(Child<QLineEdit>(dialog, "EditPWD1"), first);
    QTest::keyClicks(Child<QLineEdit>(dialog, "EditPWD2"), second);
    Child<QPushButton>(dialog, ok ? "OKBtn" : "CancelBtn")->click();
}

void AnswerAddPassword(const char* first, const char* second, bool ok)
{
    WhenModal<TAddPasswordDlg>([=](TAddPasswordDlg* dialog) { Answer(dialog, first, second, ok); });
}

} // namespace

TEST_F(AddPassword, MismatchIsToldInTheDialogWhichWaitsForThePasswordAgain)
{
    TCompressSettings settings("", "DllZipOptions");
    settings.SetPasswordOption(1);
    settings.SetPassword("given before");

    // Two different texts: no box, the dialog stays with both edits emptied and says why;
    // then Cancel leaves the record as it was.
    bool stayed = false;
    WhenModal<TAddPasswordDlg>([&](TAddPasswordDlg* dialog) {
        auto* note = Child<QLabel>(dialog, "LbMismatch");
        EXPECT_TRUE(note->isHidden());
        Answer(dialog, "secret", "secreT", true);
        stayed = dialog->isVisible();
        EXPECT_FALSE(note->isHidden());
        EXPECT_EQ(
            note->text().toStdString(), "The password is mismatched: type the same password in both boxes.");
        EXPECT_TRUE(Child<QLineEdit>(dialog, "EditPWD1")->text().isEmpty());
        EXPECT_TRUE(Child<QLineEdit>(dialog, "EditPWD2")->text().isEmpty());
        // One edit empty is a mismatch too.
        Answer(dialog, "", "x", true);
        stayed = stayed && dialog->isVisible();
        Answer(dialog, "", "", false);
    });
    ShowAddPasswordDialog(settings);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(settings.PasswordOption(), 1);
    EXPECT_EQ(settings.Password(), "given before");

    // Typed the same twice after a mismatch: taken.
    WhenModal<TAddPasswordDlg>([&](TAddPasswordDlg* dialog) {
        Answer(dialog, "secret", "other", true);
        Answer(dialog, "p w", "p w", true);
    });
    ShowAddPasswordDialog(settings);
    EXPECT_EQ(settings.PasswordOption(), 1);
    EXPECT_EQ(settings.Password(), "p w");

    // Both empty: no password from now on, the way to remove one.
    AnswerAddPassword("", "", true);
    ShowAddPasswordDialog(settings);
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(settings.PasswordOption(), 0);
    EXPECT_EQ(settings.Password(), "");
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

// The program's file dialog with a caller's panel: its events, the operations on its own
// controls, and the panel going back to its owner afterwards.
#include "archive_commands_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

TEST_F(TArchiveCommandsTest, CustomOpenDialogEventsAndControls)
{
    MakeFile("one/a.txt", "a");
    MakeFile("two/b.txt", "b");
    QWidget owner;
    auto* panel = new QCheckBox(QStringLiteral("caller's box"), &owner);

    TvmCustomOpenDialog dialog;
    // A null panel is refused with false, so only the checkbox that follows is taken into the
    // dialog.
    EXPECT_FALSE(dialog.AddPanel(nullptr));
    ASSERT_TRUE(dialog.AddPanel(panel));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(QString::fromStdString(P("one")));
    std::vector<std::string> events;
    QRect initialRect;
    // OnFileOK answers canClose false only the first time, so the first accept() keeps the dialog
    // open and the second closes it; that is why the expected events end with two "ok" entries.
    bool refuseFirstOk = true;
    // The rect given to OnInitial is the base of the size check below: the dialog must show at
    // rect plus 40 by 30.
    dialog.OnInitial = [&](TvmCustomOpenDialog* sender, const QRect& rect) {
        events.push_back("initial");
        initialRect = rect;
        EXPECT_TRUE(sender->Running());
        EXPECT_EQ(panel->parentWidget(), sender); // in place before the caller sees it
        sender->SetDialogSize(rect.width() + 40, rect.height() + 30);
        // The first text becomes the OK label, as okText shows; the blank second text is checked
        // against the Cancel label after the run.
        sender->SetControlTexts(
            QStringLiteral("Take"), QStringLiteral("  "), QString(), QString(), QString());
        sender->HideControl(TvmCustomOpenDialog::FileTypeLabelId);
        sender->HideControl(TvmCustomOpenDialog::FileTypeListId);
    };
    dialog.OnFolderChange = [&](TvmCustomOpenDialog* sender) {
        events.push_back("folder " + sender->GetFolderPath().toStdString());
    };
    dialog.OnTypeChange
        = [&](TvmCustomOpenDialog* sender) { events.push_back("type " + sender->GetSpec().toStdString()); };
    dialog.OnFileOK = [&](TvmCustomOpenDialog*, bool& canClose) {
        events.push_back("ok");
        canClose = !refuseFirstOk;
        refuseFirstOk = false;
    };
    QSize shownSize;
    QString okText, cancelText;
    bool typeControlsHidden = false;
    // The lambda runs once the modal dialog is up: it records what OnInitial set, then changes
    // folder, types a name and accepts twice.
    WhenModal<TvmCustomOpenDialog>([&](TvmCustomOpenDialog* running) {
        shownSize = running->size();
        okText = running->labelText(QFileDialog::Accept);
        cancelText = running->labelText(QFileDialog::Reject);
        typeControlsHidden = running->findChild<QWidget*>(QStringLiteral("fileTypeLabel"))->isHidden()
            && running->findChild<QWidget*>(QStringLiteral("fileTypeCombo"))->isHidden();
        running->setDirectory(QString::fromStdString(P("two")));
        // The signal is emitted here so that OnFolderChange fires and reads the new folder through
        // GetFolderPath.
        emit running->directoryEntered(QString::fromStdString(P("two")));
        // Typing the name is what yields the "type b.txt" event through GetSpec.
        TypeFileName(running, QStringLiteral("b.txt"));
        running->accept(); // refused by OnFileOK: the dialog stays
        EXPECT_TRUE(running->isVisible());
        running->accept();
    });
    // Execute returns true for an accepted dialog; afterwards Running is false and the panel is
    // back with its owner.
    ASSERT_TRUE(dialog.Execute());
    EXPECT_FALSE(dialog.Running());
    EXPECT_EQ(dialog.selectedFiles(), QStringList({ QString::fromStdString(P("two/b.txt")) }));
    EXPECT_EQ(shownSize, QSize(initialRect.width() + 40, initialRect.height() + 30));
    EXPECT_EQ(okText, "Take");
    EXPECT_NE(cancelText.trimmed(), QString()); // a blank text is not set
    EXPECT_TRUE(typeControlsHidden);
    const std::vector<std::string> expected = { "initial", "folder " + P("two"), "type b.txt", "ok", "ok" };
    EXPECT_EQ(events, expected);
    // The panel is its owner's again.
    EXPECT_EQ(panel->parentWidget(), &owner);

    // DoClose ends the dialog as cancelled.
    TvmCustomOpenDialog closing;
    // DoClose is called from inside the running dialog, so Execute returns false.
    WhenModal<TvmCustomOpenDialog>([](TvmCustomOpenDialog* running) { running->DoClose(); });
    EXPECT_FALSE(closing.Execute());
}

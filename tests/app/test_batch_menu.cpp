// Batch > "Batch zip" and "Batch Extract": the batch wizard in its mode, from the menu bar's
// Batch menu and from its keys, with or without an archive open.
#include "archive_commands_support.h"

#include "batch/windows/frmBatchWizard.h"

#include <QAction>
#include <QMenu>
#include <QTest>

TEST_F(TArchiveCommandsTest, BatchCommandsOpenTheWizardInTheirModeByKey)
{
    Window->show();
    auto* batch = Window->findChild<QMenu*>(QStringLiteral("Batch1"));
    ASSERT_NE(batch, nullptr);
    EXPECT_TRUE(batch->menuAction()->isVisible());
    struct Case {
        const char* Action;
        Qt::Key Key;
        uint8_t Mode;
        const char* Caption;
    };
    for (const Case& c : { Case { "Batchzip1", Qt::Key_Z, TFormBatchWizard::wmZip, "Tarnwell: Batch Zip" },
             Case { "BatchExtract1", Qt::Key_E, TFormBatchWizard::wmExtract, "Tarnwell: Batch UnZip" } }) {
        SCOPED_TRACE(c.Action);
        auto* action = Window->findChild<QAction*>(QString::fromLatin1(c.Action));
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isVisible() && action->isEnabled());
        EXPECT_TRUE(batch->actions().contains(action));

        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
        Window->ListView()->setFocus();
        int mode = -1;
        QString caption;
        bool blocked = false;
        WhenModal<TFormBatchWizard>([&](TFormBatchWizard* wizard) {
            mode = wizard->WizardMode();
            caption = wizard->windowTitle();
            // The window's own commands wait while the wizard runs.
            blocked = Window->CommandRunning();
            wizard->CloseButtonClick();
        });
        QTest::keyClick(Window->ListView(), c.Key, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return mode >= 0; }, 20000));
        EXPECT_EQ(mode, c.Mode);
        EXPECT_EQ(caption, QString::fromLatin1(c.Caption));
        EXPECT_TRUE(blocked);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Window->CommandRunning(); }, 5000));
    }
}

// The interactive start as the program runs it: the archive named on the command line listed
// in the archive window, the runner windows living hidden beside it until the program ends.
#include "test_main_window_support.h"

#include "app/EntryListModel.h"
#include "app/InteractiveLife.h"
#include "app/SplashWindow.h"
#include "batch/CommandLine.h"
#include "batch/windows/frmCompressing.h"
#include "batch/windows/frmDecompressing.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace {

TForm1* MainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TForm1*>(widget))
            return form;
    return nullptr;
}

bool SplashShown()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<TSplashWindow*>(widget))
            return true;
    return false;
}

// Runs the interactive life on "tarnwell <argument>", calling look on the archive window at
// every turn of its event loop until look answers true (or 20 s pass), then closes the window.
int RunInteractive(const std::string& argument, const std::function<bool(TForm1&)>& look)
{
    const char* argv[] = { "tarnwell", argument.c_str() };
    StoreProgramArguments(2, argv);
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TForm1* window = MainWindow();
        if (window && (look(*window) || clock.elapsed() > 20000)) {
            poll.stop();
            window->close();
        }
    });
    poll.start(10);
    const int status = RunInteractiveLife();
    const char* none[] = { "tarnwell" };
    StoreProgramArguments(1, none);
    return status;
}

} // namespace

TEST_F(TMainWindowTest, ArchiveNamedOnTheCommandLineIsListedAtStart)
{
    // Any letter case of the extension, and a path relative to where the program starts.
    TScratchFolder folder;
    std::filesystem::copy_file(Fixture("01-infozip/methods.zip"), folder / "A.ZIP");
    const QString startFolder = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(folder.Path()));

    int rows = -1;
    QString caption;
    bool splash = true;
    QPointer<TFormDecompressing> decompressing;
    QPointer<TFormCompressing> compressing;
    const int status = RunInteractive("A.ZIP", [&](TForm1& window) {
        if (window.EntryModel()->rowCount() == 0)
            return false;
        rows = window.EntryModel()->rowCount();
        caption = window.windowTitle();
        splash = SplashShown();
        decompressing = window.FormDecompressing();
        compressing = window.FormCompressing();
        EXPECT_TRUE(decompressing && decompressing->isHidden());
        EXPECT_TRUE(compressing && compressing->isHidden());
        EXPECT_EQ(decompressing ? decompressing->parentWidget() : nullptr, nullptr);
        return true;
    });
    QDir::setCurrent(startFolder);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(rows, 7);
    EXPECT_EQ(caption, "Tarnwell: - A.ZIP");
    EXPECT_FALSE(splash);
    EXPECT_EQ(AssociationAsked, 1); // at the first activation, before the archive is opened
    // The runner windows end with the program.
    EXPECT_TRUE(decompressing.isNull());
    EXPECT_TRUE(compressing.isNull());
    EXPECT_EQ(MainWindow(), nullptr);
}

TEST_F(TMainWindowTest, DamagedArchiveAtStartIsToldOnceByName)
{
    int rows = -1;
    const std::string archive = Fixture("09-malformed/no-eocd.zip");
    const int status = RunInteractive(archive, [&](TForm1& window) {
        if (Messages.empty() || window.Loading())
            return false;
        rows = window.EntryModel()->rowCount();
        return true;
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0],
        "Cannot open \"" + archive
            + "\": the archive is truncated (its end, with the list of entries, is missing).\n"
              "Recovery can still read the entries it holds: twzip test --recover, twzip extract --recover.");
    EXPECT_EQ(rows, 0);
}

#include "app/InteractiveLife.h"

#include "app/SplashWindow.h"
#include "app/frmMain.h"
#include "app/vmTipDlg.h"
#include "batch/CommandLine.h"
#include "batch/windows/frmCompressing.h"
#include "batch/windows/frmDecompressing.h"

#include <QApplication>
#include <QTimer>

#include <memory>

int RunInteractiveLife()
{
    const bool withArchive = StartsWithZipArgument(ProgramArguments());
    std::unique_ptr<TSplashWindow> splash;
    if (!withArchive) {
        splash = std::make_unique<TSplashWindow>();
        splash->show();
        splash->repaint();
        QApplication::processEvents();
    }

    TForm1 window;
    // The runner windows belong to the program, not to the archive window: they have no
    // parent, so disabling the archive window during a run leaves their Cancel working.
    // Declared after the window, they are destroyed before it.
    auto decompressing = std::make_unique<TFormDecompressing>();
    auto compressing = std::make_unique<TFormCompressing>();
    window.SetRunnerWindows(decompressing.get(), compressing.get());

    splash.reset();
    window.show();
    if (!withArchive)
        ShowTipOfTheDay(false);
    // What the first activation does (the association question, the archive named on the
    // command line) must not wait for a window manager that never activates the window
    // (none at all, or one that keeps the focus where it was).
    QTimer::singleShot(0, &window, &TForm1::FormActivate);
    return QApplication::exec();
}

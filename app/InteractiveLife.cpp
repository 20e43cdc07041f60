#include "app/InteractiveLife.h"

#include "app/SplashWindow.h"
#include "app/frmMain.h"
#include "app/vmTipDlg.h"
#include "batch/CommandLine.h"

#include <QApplication>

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
    QApplication::setApplicationDisplayName(QStringLiteral("Tarnwell"));

    TForm1 window;
    splash.reset();
    window.show();
    if (!withArchive)
        ShowTipOfTheDay(false);
    return QApplication::exec();
}

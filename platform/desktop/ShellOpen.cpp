#include "platform/desktop/ShellOpen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QString>
#include <QUrl>

#include <sys/stat.h>

bool ShellOpenPath(const std::string& path)
{
    // xdg-open is started detached and cannot tell about a missing file; the callers fall
    // back to their own viewer or report the failure, which they can only do if told.
    struct stat st { };
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return false;
    return QDesktopServices::openUrl(
        QUrl::fromLocalFile(QFileInfo(QString::fromStdString(path)).absoluteFilePath()));
}

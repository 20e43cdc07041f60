#include "platform/desktop/ShellOpen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QString>
#include <QUrl>

#include <sys/stat.h>

namespace {

std::function<bool(const std::string&)>& OpenHook()
{
    static std::function<bool(const std::string&)> hook;
    return hook;
}

} // namespace

bool ShellOpenPath(const std::string& path)
{
    // xdg-open is started detached and cannot tell about a missing file; the callers fall
    // back to their own viewer or report the failure, which they can only do if told.
    struct stat st { };
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return false;
    if (OpenHook())
        return OpenHook()(path);
    return QDesktopServices::openUrl(
        QUrl::fromLocalFile(QFileInfo(QString::fromStdString(path)).absoluteFilePath()));
}

void SetShellOpenHook(std::function<bool(const std::string& path)> hook)
{
    OpenHook() = std::move(hook);
}

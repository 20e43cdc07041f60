#include "batch/windows/SelectFolder.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

TSelectFolderHandler& Handler()
{
    static TSelectFolderHandler handler;
    return handler;
}

QString WithoutTrailingSeparator(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

} // namespace

void SetSelectFolderHandler(TSelectFolderHandler handler)
{
    Handler() = std::move(handler);
}

QString SelectFolder(const QString& initial, QWidget* owner)
{
    QString start;
    if (!initial.trimmed().isEmpty() && QFileInfo(initial.trimmed()).isDir())
        start = WithoutTrailingSeparator(initial.trimmed());
    if (Handler())
        return WithoutTrailingSeparator(Handler()(start, owner));

    QFileDialog dialog(owner);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!start.isEmpty()) {
        QFileInfo info(start);
        if (info.isRoot()) {
            dialog.setDirectory(start);
        } else {
            // Preselects the folder itself, so that OK at once returns it.
            dialog.setDirectory(info.absolutePath());
            dialog.selectFile(info.fileName());
        }
    }
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return QString();
    return WithoutTrailingSeparator(QDir::cleanPath(chosen.first()));
}

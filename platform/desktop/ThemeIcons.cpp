#include "platform/desktop/ThemeIcons.h"

#include <QFile>
#include <QStringList>

namespace {

const QString& FallbackThemeFolder()
{
    static const QString folder = QStringLiteral(":/icons/" TW_FALLBACK_ICON_THEME "/");
    return folder;
}

} // namespace

void InstallFallbackIcons()
{
    QStringList paths = QIcon::themeSearchPaths();
    const QString root = QStringLiteral(":/icons");
    if (!paths.contains(root))
        QIcon::setThemeSearchPaths(paths << root);
    // Looked up after the desktop's theme (and the themes it inherits) found nothing.
    QIcon::setFallbackThemeName(QStringLiteral(TW_FALLBACK_ICON_THEME));
}

bool HasFallbackIcon(const QString& name)
{
    // Every picture comes in every size; the smallest answers for all.
    return QFile::exists(
               FallbackThemeFolder() + QStringLiteral("16x16/actions/") + name + QStringLiteral(".png"))
        || QFile::exists(
            FallbackThemeFolder() + QStringLiteral("16x16/apps/") + name + QStringLiteral(".png"));
}

QIcon ApplicationIcon()
{
    return QIcon::fromTheme(QString::fromLatin1(ApplicationIconName));
}

/*
 * Registers the program as the default opener of file extensions and checks that registration.
 * Extensions become MIME types through the Qt MIME database. The desktop entry goes into the user
 * applications folder, SetDefaultApplication updates the defaults, and update-desktop-database
 * runs last. Checking walks the chain backwards: each type's default application, the entry file
 * that id resolves to, and the program on its Exec line.
 */
#include "platform/desktop/FileAssociation.h"

#include "platform/core/AppFolders.h"
#include "platform/core/FileKinds.h"
#include "platform/core/XdgFolders.h"
#include "platform/desktop/MimeAppsList.h"

#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace {

// A desktop id names a file inside an applications folder; anything with a path in it
// would let the entry be written elsewhere.
bool IsPlainDesktopId(const std::string& id)
{
    // More than eight characters means something precedes ".desktop". A leading dot, which would
    // make a hidden name, is refused.
    return id.size() > 8 && id.find('/') == std::string::npos && id.ends_with(".desktop") && id[0] != '.';
}

} // namespace

std::string InstalledDesktopEntryText()
{
    // This is a compiled-in Qt resource. The result is "" when the resource cannot be opened.
    QFile file(QStringLiteral(":/desktop/tarnwell.desktop"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

std::string MimeTypeOfExtension(const std::string& extension)
{
    std::string ext = extension;
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    if (ext.empty())
        return {};
    QMimeDatabase db;
    // Only the name "a." plus the extension is matched, by extension alone, so no file is read;
    // "zip" looks up "a.zip".
    QMimeType type = db.mimeTypeForFile(
        QStringLiteral("a.") + QString::fromStdString(ext), QMimeDatabase::MatchExtension);
    // The database returns its default type when nothing matches, so that type counts as none.
    if (!type.isValid() || type.isDefault())
        return {};
    return type.name().toStdString();
}

std::string UserApplicationsFolder()
{
    return XdgDataHome() + "applications/";
}

std::string FindDesktopEntry(const std::string& desktopId)
{
    if (!IsPlainDesktopId(desktopId))
        return {};
    // The user folder is searched first, so a user entry shadows a system entry with the same id.
    std::vector<std::string> folders { UserApplicationsFolder() };
    for (const std::string& dir : XdgDataDirs())
        folders.push_back(dir + "applications/");
    for (const std::string& folder : folders)
        if (IsExistingRegularFile(folder + desktopId))
            return folder + desktopId;
    return {};
}

bool RegisterFileAssociation(
    const std::string& desktopId, TDesktopEntry entry, const std::vector<std::string>& extensions)
{
    if (!IsPlainDesktopId(desktopId))
        return false;
    bool all = true;
    std::vector<std::string> types;
    for (const std::string& ext : extensions) {
        std::string type = MimeTypeOfExtension(ext);
        if (type.empty())
            all = false;
        else if (std::find(types.begin(), types.end(), type) == types.end())
            types.push_back(type);
    }
    if (types.empty())
        return false;
    entry.MimeTypes = types;

    const std::string folder = UserApplicationsFolder();
    // If the folder or the entry cannot be written, the defaults are not touched. A failed default
    // still leads to the notification and only makes the result false.
    if (!ForceDirectories(folder, 0700) || !WriteDesktopEntry(folder + desktopId, entry))
        return false;
    if (!SetDefaultApplication(types, desktopId))
        all = false;
    NotifyAssociationsChanged(folder);
    return all;
}

bool IsFileAssociationRegistered(
    const std::string& desktopId, const std::string& programPath, const std::vector<std::string>& extensions)
{
    if (!IsPlainDesktopId(desktopId))
        return false;
    // The entry is looked up only after the first extension passes its default check. An empty
    // extensions list returns true.
    std::string program; // read once, only when some extension needs it
    bool programRead = false;
    for (const std::string& ext : extensions) {
        std::string type = MimeTypeOfExtension(ext);
        if (type.empty())
            return false;
        std::vector<std::string> ids = DefaultApplicationsFor(type);
        if (ids.empty() || ids.front() != desktopId)
            return false;
        if (!programRead) {
            std::string path = FindDesktopEntry(desktopId);
            program = path.empty() ? std::string() : DesktopEntryProgram(path);
            programRead = true;
        }
        if (program.empty() || program != programPath)
            return false;
    }
    return true;
}

void NotifyAssociationsChanged(const std::string& folder)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (tool.isEmpty())
        return;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(tool, QStringList { QString::fromStdString(folder) });
    if (!process.waitForStarted())
        return;
    // The cache is a convenience for menus; a tool that hangs must not hang the program.
    if (!process.waitForFinished(30000)) {
        // After the kill, the process gets one more second to be reaped.
        process.kill();
        process.waitForFinished(1000);
    }
}

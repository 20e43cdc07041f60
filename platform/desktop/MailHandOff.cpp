/*
 * Hands a finished archive to the desktop's mail program as an attachment. HandArchiveToMail moves
 * the archive into a fresh twXXXXXX folder inside MailFolder(), which must be a real folder owned
 * by us and closed to others. SendMailWithAttachment then starts the mail program and waits for it
 * while pumping messages. Attachments stay behind for the mail program, and CleanupMailFolder
 * later removes them by age. SetMailProgram stores an override in gProgram under gProgramMutex.
 */
#include "platform/desktop/MailHandOff.h"

#include "platform/core/MessageHooks.h"
#include "platform/core/PathNames.h"
#include "platform/core/TempFiles.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex gProgramMutex;
std::string gProgram;

// The lock is released before the search, and an empty override makes xdg-email be looked up on
// PATH again at every call.
QString MailProgram()
{
    {
        std::lock_guard lock(gProgramMutex);
        if (!gProgram.empty())
            return QString::fromStdString(gProgram);
    }
    return QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
}

// The temporary folder is usually shared with other users: the mail folder must be a real
// folder of ours that no one else can write into, or a stranger could swap the attachment.
bool IsOwnPrivateFolder(std::string folder)
{
    // With a trailing "/" lstat would follow a link.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    struct stat st { };
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // Group and other bits are stripped rather than refused, so mode 0755 becomes 0700. Only a
    // failing chmod rejects the folder.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

bool EnsureMailFolder(const std::string& folder)
{
    // An existing folder is accepted here because IsOwnPrivateFolder then checks its type and
    // owner.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return IsOwnPrivateFolder(folder);
}

bool MoveFile(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    // The archive may lie on another file system than the temporary folder.
    std::error_code ec;
    // Without options, copy_file fails when the target exists. A partial copy is removed so that
    // no half attachment remains.
    if (!std::filesystem::copy_file(from, to, ec) || ec) {
        std::filesystem::remove(to, ec);
        return false;
    }
    std::filesystem::remove(from, ec);
    return true;
}

} // namespace

void SetMailProgram(const std::string& program)
{
    std::lock_guard lock(gProgramMutex);
    gProgram = program;
}

std::string MailFolder()
{
    return TempFolder() + "tarnwell-mail/";
}

bool SendMailWithAttachment(const std::string& address, const std::string& subject, const std::string& body,
    const std::string& attachment)
{
    const QString program = MailProgram();
    if (program.isEmpty())
        return false;
    // Every string of the program is UTF-8, whatever the locale says.
    QStringList args { QStringLiteral("--utf8") };
    if (!subject.empty())
        args << QStringLiteral("--subject") << QString::fromStdString(subject);
    if (!body.empty())
        args << QStringLiteral("--body") << QString::fromStdString(body);
    if (!attachment.empty())
        args << QStringLiteral("--attach") << QString::fromStdString(attachment);
    // The address goes last, after every option.
    if (!address.empty())
        args << QString::fromStdString(address);

    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, args);
    if (!process.waitForStarted())
        return false;
    // The mail program may keep xdg-email waiting until the message is sent; the windows
    // must stay alive meanwhile.
    while (!process.waitForFinished(100))
        PumpMessages();
    // Success needs a normal exit with code 0; a crash or a kill counts as failure.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool HandArchiveToMail(const std::string& archivePath)
{
    struct stat st { };
    // stat follows links, so a link to a regular file passes. When this check fails the archive is
    // left alone, but every later failure deletes it.
    if (archivePath.empty() || ::stat(archivePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::error_code ec;
    const std::string folder = MailFolder();
    std::string ownFolder;
    if (!MailProgram().isEmpty() && EnsureMailFolder(folder))
        ownFolder = UniqueTempFolder(folder);
    if (ownFolder.empty()) {
        std::filesystem::remove(archivePath, ec);
        return false;
    }
    const std::string name = PathLastPart(archivePath);
    // UniqueTempFolder returns no trailing "/", so the separator is added here.
    const std::string attachment = ownFolder + "/" + name;
    if (!MoveFile(archivePath, attachment)) {
        std::filesystem::remove(archivePath, ec);
        std::filesystem::remove_all(ownFolder, ec);
        return false;
    }
    // The archive's file name goes in as the message body, with no address or subject. On success
    // the folder is kept, because the mail program may still be reading the attachment.
    if (!SendMailWithAttachment({}, {}, name, attachment)) {
        std::filesystem::remove_all(ownFolder, ec);
        return false;
    }
    return true;
}

void CleanupMailFolder(long maxAgeSeconds)
{
    const std::string folder = MailFolder();
    if (!IsOwnPrivateFolder(folder))
        return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const time_t now = std::time(nullptr);
    std::vector<std::string> old;
    // Paths are collected first and removed after closedir, so nothing is deleted while the folder
    // is being listed.
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st { };
        // lstat dates a link by the link itself. With maxAgeSeconds at 86400, an entry last
        // changed two days ago is removed.
        if (::lstat((folder + name).c_str(), &st) == 0 && now - st.st_mtime > maxAgeSeconds)
            old.push_back(folder + name);
    }
    ::closedir(dir);
    std::error_code ec;
    for (const std::string& path : old)
        std::filesystem::remove_all(path, ec);
}

#include "engine/vmCompressExOutput.h"

#include "engine/vmEngineTexts.h"
#include "engine/vmZipExceptions.h"
#include "platform/core/FileKinds.h"
#include "platform/core/PathNames.h"
#include "platform/core/PumpingWait.h"
#include "platform/core/TempFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr int kOutputBuffer = 64 * 1024;

// A symlinked archive is replaced through its target, so that the link stays a link.
std::string ResolveTarget(const std::string& target)
{
    struct stat st { };
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return target;
    char buf[PATH_MAX];
    if (::realpath(target.c_str(), buf) == nullptr)
        return target;
    return buf;
}

mode_t NewFileMode()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

[[noreturn]] void RaiseNoRoom()
{
    throw ENotEnoughRoom(EngineText::kNoRoom);
}

} // namespace

std::string WriterTempFolder(const std::string& folder)
{
    std::string f = IsExistingFolder(folder) ? folder : TempFolder();
    if (f.empty() || f.back() != '/')
        f += '/';
    return f;
}

int CreateTempFileIn(const std::string& folder, std::string& name)
{
    const std::string made = UniqueTempName(folder.empty() ? std::string("./") : folder);
    if (made.empty())
        return -1;
    const int fd = ::open(made.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        ::unlink(made.c_str());
        errno = err;
        return -1;
    }
    name = made;
    return fd;
}

namespace {

// "Cannot write archive "X": <why>"
[[noreturn]] void RaiseCannotWrite(const std::string& target, const std::string& why, int err)
{
    throw EFCreateError("Cannot write archive \"" + target + "\": " + why, err);
}

std::string CauseOf(int err, const std::string& folder)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return "permission denied (folder \"" + folder + "\")";
    case EROFS:
        return "read-only file system";
    case ENOENT:
        return "no such folder \"" + folder + "\"";
    case ENOSPC:
    case EDQUOT:
        return "no space left on the device";
    default:
        return std::strerror(err);
    }
}

} // namespace

void CheckArchiveWritable(const std::string& target)
{
    struct stat st { };
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            RaiseCannotWrite(target, "is a folder", EISDIR);
        if (!S_ISREG(st.st_mode))
            RaiseCannotWrite(target, "not a regular file", EINVAL);
        // The read-only attribute guards the archive even from a user allowed to replace it.
        if ((st.st_mode & S_IWUSR) == 0 || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            RaiseCannotWrite(target, "permission denied (the file is read-only)", EACCES);
    }
    const std::string folder = PathFolderPart(ResolveTarget(target), "./");
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        RaiseCannotWrite(target, CauseOf(errno, folder), errno);
}

TArchiveOutput::TArchiveOutput(const std::string& target)
    : FTarget(ResolveTarget(target))
{
    CheckArchiveWritable(target);
    const std::string folder = PathFolderPart(FTarget, "./");
    FFolder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FFolder < 0 || !FPending.Create(FFolder)) {
        const int err = errno;
        Discard();
        RaiseCannotWrite(target, CauseOf(err, folder), err);
    }
    FFile = std::make_unique<THandleStream>(FPending.Fd());
    FBuffered = std::make_unique<TS_BufferStream>(FFile.get(), kOutputBuffer);
}

TArchiveOutput::~TArchiveOutput()
{
    if (!FCommitted)
        Discard();
}

void TArchiveOutput::Discard() noexcept
{
    FBuffered.reset();
    FFile.reset();
    FPending.Discard();
    if (FFolder >= 0) {
        ::close(FFolder);
        FFolder = -1;
    }
}

void TArchiveOutput::Commit()
{
    try {
        const int fd = FPending.Fd();
        bool synced = FBuffered->Flush();
        // A large archive can keep the disk busy for a second or more here; the windows of
        // the program stay alive meanwhile.
        if (synced)
            RunWhilePumping([fd, &synced] { synced = ::fsync(fd) == 0; });
        if (!synced)
            RaiseNoRoom();
        struct stat old { };
        if (::stat(FTarget.c_str(), &old) == 0) {
            // Owner and group first: a change of owner may clear bits the mode then restores.
            // A user who may not give the file away may still give it one of his groups.
            if (::fchown(fd, old.st_uid, old.st_gid) != 0)
                (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
            ::fchmod(fd, old.st_mode & 07777);
        } else {
            ::fchmod(fd, NewFileMode());
        }
        if (!FPending.Commit(PathLastPart(FTarget)))
            RaiseCannotWrite(FTarget, CauseOf(errno, PathFolderPart(FTarget, "./")), errno);
        FCommitted = true;
        ::fsync(FFolder);
        Discard();
    } catch (...) {
        // Not handled here: the pending file goes whatever failed, and the failure goes on
        // to the caller as it was.
        Discard();
        throw;
    }
}

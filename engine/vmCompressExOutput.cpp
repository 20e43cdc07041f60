#include "engine/vmCompressExOutput.h"

#include "engine/vmZipExceptions.h"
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
const char* const kNoRoom = "Not enough space to write archive";
constexpr int kOutputBuffer = 64 * 1024;

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return "./";
    return path.substr(0, slash + 1);
}

// A symlinked archive is replaced through its target, so that the link stays a link.
std::string ResolveTarget(const std::string& target)
{
    struct stat st {};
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

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

[[noreturn]] void RaiseNoRoom()
{
    throw ENotEnoughRoom(kNoRoom);
}

bool WriteAll(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}
} // namespace

std::string WriterTempFolder(const std::string& folder)
{
    std::string f = IsFolder(folder) ? folder : TempFolder();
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

TArchiveOutput::TArchiveOutput(const std::string& target, const std::string& tempFolder)
    : FTarget(ResolveTarget(target))
{
    FFd = CreateTempFileIn(FolderOf(FTarget), FTempName);
    FBeside = FFd >= 0;
    if (FFd < 0)
        FFd = CreateTempFileIn(WriterTempFolder(tempFolder), FTempName);
    if (FFd < 0)
        throw EFCreateError("Cannot create file \"" + target + "\". " + std::strerror(errno), errno);
    FFile = std::make_unique<THandleStream>(FFd);
    FBuffered = std::make_unique<TS_BufferStream>(FFile.get(), kOutputBuffer);
}

TArchiveOutput::~TArchiveOutput()
{
    if (!FCommitted)
        Discard();
}

void TArchiveOutput::CloseFile(bool check)
{
    FBuffered.reset();
    FFile.reset();
    if (FFd >= 0) {
        const int rc = ::close(FFd);
        FFd = -1;
        if (check && rc != 0)
            RaiseNoRoom();
    }
}

void TArchiveOutput::Discard() noexcept
{
    FBuffered.reset();
    FFile.reset();
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    if (!FTempName.empty()) {
        ::unlink(FTempName.c_str());
        FTempName.clear();
    }
    if (!FCopyName.empty()) {
        ::unlink(FCopyName.c_str());
        FCopyName.clear();
    }
}

void TArchiveOutput::Commit()
{
    try {
        if (!FBuffered->Flush())
            RaiseNoRoom();

        struct stat old {};
        const mode_t mode = ::stat(FTarget.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();

        std::string ready = FTempName;
        if (!FBeside) {
            // Written elsewhere: bring the bytes beside the archive first, so that the step
            // that replaces it is still a single rename on its own file system.
            int copyFd = CreateTempFileIn(FolderOf(FTarget), FCopyName);
            if (copyFd < 0)
                throw EKestrelException("Error: Could not copy from " + FTempName + " -> " + FTarget);
            std::vector<uint8_t> buf(1 << 20);
            bool ok = ::lseek(FFd, 0, SEEK_SET) == 0;
            while (ok) {
                const ssize_t n = ::read(FFd, buf.data(), buf.size());
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    ok = false;
                if (n <= 0)
                    break;
                ok = WriteAll(copyFd, buf.data(), static_cast<size_t>(n));
            }
            if (ok)
                ok = ::fsync(copyFd) == 0;
            if (ok)
                ::fchmod(copyFd, mode);
            if (::close(copyFd) != 0)
                ok = false;
            if (!ok)
                RaiseNoRoom();
            CloseFile(false);
            ::unlink(FTempName.c_str());
            FTempName = FCopyName;
            FCopyName.clear();
            ready = FTempName;
        } else {
            if (::fsync(FFd) != 0)
                RaiseNoRoom();
            ::fchmod(FFd, mode);
            CloseFile(true);
        }

        if (::rename(ready.c_str(), FTarget.c_str()) != 0)
            throw EKestrelException("Error: Could not copy from " + ready + " -> " + FTarget);
        FTempName.clear();
        FCommitted = true;
        SyncFolder(FolderOf(FTarget));
    } catch (...) {
        Discard();
        throw;
    }
}

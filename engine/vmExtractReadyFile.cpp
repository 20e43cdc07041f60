/*
 * Gives a worker's unnamed file its name in the target folder once the extraction reaches its
 * entry. Commit first hard-links the descriptor under the wanted name. When the folder lies on
 * another file system, it copies data, mode and modification time into a pending file there
 * instead. An existing name is handled by linking under a temporary name that then replaces it.
 * UnnamedFilesWork probes a folder by making one unnamed file and closing it at once, and the seam
 * flags let tests force each fallback path.
 */
#include "engine/vmExtractReadyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "engine/vmEngineTexts.h"
#include "engine/vmZipExceptions.h"
#include "platform/core/PendingFile.h"
#include "platform/core/SysIo.h"

// Every seam starts off, so normal runs take the real paths; only tests switch them on.
std::atomic<bool> TReadyFileSeams::NoUnnamedFiles { false };
std::atomic<bool> TReadyFileSeams::OtherFileSystem { false };
std::atomic<bool> TReadyFileSeams::LinkAcrossMounts { false };
std::atomic<bool> TReadyFileSeams::FailWrites { false };

namespace {

// Block size of the cross-file-system copy, allocated once per copy.
constexpr size_t kCopyBlock = 256 * 1024;

} // namespace

bool UnnamedFilesWork(int dirFd)
{
    // The seam, or a system without unnamed files, answers false before anything is made; the
    // probe file is closed at once and so vanishes.
    if (TReadyFileSeams::NoUnnamedFiles.load() || !UnnamedFilesUsable())
        return false;
    const int fd = CreateUnnamedFile(dirFd);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool TReadyFile::Commit(int dir, const std::string& name, bool flush)
{
    // A TReadyFile that was never adopted or is already closed fails with EBADF rather than
    // linking descriptor -1.
    if (FFd < 0) {
        errno = EBADF;
        return false;
    }
    // The LinkAcrossMounts seam makes every link fail with EXDEV, as a bind mount would;
    // ReplaceThroughTempName gets this same lambda, so the seam holds for the temporary name too.
    auto link = [&](const std::string& to) {
        if (TReadyFileSeams::LinkAcrossMounts.load()) {
            errno = EXDEV;
            return false;
        }
        return LinkUnnamedFile(FFd, dir, to);
    };
    if (link(name))
        return true;
    // A hard link cannot cross file systems, so the data is copied instead.
    if (errno == EXDEV)
        return CommitCopy(dir, name, flush);
    if (errno != EEXIST)
        return false;
    // linkat never replaces a name: the file gets a temporary one, which then replaces the
    // old name in one step.
    return ReplaceThroughTempName(dir, name, link);
}

bool TReadyFile::CommitCopy(int dir, const std::string& name, bool flush)
{
    struct stat st;
    TPendingFile copy;
    if (::fstat(FFd, &st) != 0 || !copy.Create(dir))
        return false;
    // A copy that cannot be written stops the extraction, as writing the entry there would.
    auto buf = std::make_unique_for_overwrite<uint8_t[]>(kCopyBlock);
    // pread at explicit offsets leaves the ready file's own offset untouched; a read of zero or an
    // error before st_size is reached counts as a failed write.
    for (off_t at = 0; at < st.st_size;) {
        const ssize_t got = RetryOnEintr([&] { return ::pread(FFd, buf.get(), kCopyBlock, at); });
        if (got <= 0)
            throw ECantWriteUCF(EngineText::kCantWrite);
        int error = 0;
        if (WriteFull(copy.Fd(), buf.get(), static_cast<size_t>(got), error) != static_cast<size_t>(got))
            throw ECantWriteUCF(EngineText::kCantWrite);
        at += got;
    }
    // Access time is left as it is (UTIME_OMIT); the modification time, and below it the
    // permission bits including setuid, setgid and sticky, come from the source.
    const struct timespec times[2] = { { 0, UTIME_OMIT }, st.st_mtim };
    ::fchmod(copy.Fd(), st.st_mode & 07777);
    ::futimens(copy.Fd(), times);
    if (flush)
        ::fsync(copy.Fd());
    return copy.Commit(name);
}

void TReadyFile::Close() noexcept
{
    if (FFd >= 0)
        ::close(FFd);
    // Resetting to -1 makes a second Close, or the destructor after Close, do nothing.
    FFd = -1;
}

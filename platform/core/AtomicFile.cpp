#include "platform/core/AtomicFile.h"

#include "platform/core/PathNames.h"
#include "platform/core/SysIo.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The final target of path: a symlinked settings file must stay a symlink, so the new
// contents replace the file it points to.
std::string ResolveTarget(const std::string& path)
{
    struct stat st { };
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char buf[PATH_MAX];
        if (::realpath(path.c_str(), buf))
            return buf;
    }
    return path;
}

} // namespace

bool AtomicWriteFile(const std::string& path, std::string_view data)
{
    static std::atomic<unsigned> counter { 0 };
    const std::string target = ResolveTarget(path);

    struct stat old { };
    const bool existed = ::stat(target.c_str(), &old) == 0;

    // O_EXCL with a fresh name rather than mkstemp: the new file then gets 0666 less the
    // umask like any file the user creates, instead of mkstemp's fixed 0600.
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = target + ".tw" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-"
            + std::to_string(static_cast<unsigned>(::time(nullptr)) ^ static_cast<unsigned>(::rand()));
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    bool ok = WriteAll(fd, data);
    if (ok && existed)
        ::fchmod(fd, old.st_mode & 07777);
    ok = ok && ::fsync(fd) == 0;
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        errno = saved;
        return false;
    }
    // Make the rename itself durable.
    int dfd = ::open(PathParentFolder(target, ".").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& out)
{
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A regular file is read straight into a string of its size: one allocation and no
    // copy, so a large file costs no more than its size. Anything after that (a file that
    // grew, or one of unknown size) comes in chunks.
    struct stat st { };
    size_t done = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out.resize(static_cast<size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        const bool direct = done < out.size();
        const ssize_t n = direct ? ReadRetrying(fd, out.data() + done, out.size() - done)
                                 : ReadRetrying(fd, chunk, sizeof chunk);
        if (n < 0) {
            int saved = errno;
            ::close(fd);
            out.clear();
            errno = saved;
            return false;
        }
        if (n == 0)
            break;
        if (!direct)
            out.append(chunk, static_cast<size_t>(n));
        done += static_cast<size_t>(n);
    }
    out.resize(done);
    ::close(fd);
    return true;
}

#include "platform/core/PendingFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Temporary names of files being written, for the interrupt handler. Slots are claimed and
// released with atomics only: the handler may run at any moment on any thread.
constexpr int kCleanupSlots = 64;

struct TCleanupSlot {
    std::atomic<int> State { 0 }; // 0 free, 1 being filled, 2 live
    int Dir = AT_FDCWD;
    char Path[PATH_MAX] = {};
};

TCleanupSlot gSlots[kCleanupSlots];
constexpr int kInterruptSignals[] = { SIGINT, SIGTERM, SIGHUP };

void OnInterrupt(int sig)
{
    const int saved = errno;
    for (TCleanupSlot& s : gSlots)
        if (s.State.load(std::memory_order_acquire) == 2)
            ::unlinkat(s.Dir, s.Path, 0);
    // The signal then does what it would have done without us: end the process.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    errno = saved;
}

void InstallInterruptHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : kInterruptSignals) {
            struct sigaction old { };
            if (::sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0
                || old.sa_handler != SIG_DFL)
                continue; // the program handles or ignores it: its choice stands
            struct sigaction act { };
            act.sa_handler = OnInterrupt;
            sigemptyset(&act.sa_mask);
            ::sigaction(sig, &act, nullptr);
        }
    });
}

// /proc gives a name to an unnamed file's descriptor for linkat.
std::string ProcFdPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

constexpr int kNameAttempts = 100;

} // namespace

int CreateUnnamedFile(int dirFd, mode_t mode)
{
    return ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

bool LinkUnnamedFile(int fd, int dir, const std::string& name)
{
    // AT_EMPTY_PATH needs a capability most users lack; the /proc path works for everyone.
    // Once refused, it is not tried again.
    static std::atomic<bool> emptyPathRefused { false };
    if (!emptyPathRefused.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno == EEXIST)
            return false;
        if (errno == ENOENT || errno == EPERM)
            emptyPathRefused.store(true, std::memory_order_relaxed);
    }
    return ::linkat(AT_FDCWD, ProcFdPath(fd).c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool UnnamedFilesUsable()
{
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

std::string RandomTempName()
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        static std::atomic<unsigned> counter { 0 };
        const unsigned x = static_cast<unsigned>(::getpid()) * 2654435761u ^ counter++ * 40503u
            ^ static_cast<unsigned>(::time(nullptr));
        for (size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(x >> (i * 5));
    }
    std::string name = "tw";
    for (unsigned char b : bytes)
        name += kChars[b % (sizeof kChars - 1)];
    return name;
}

int RegisterInterruptCleanup(int dirFd, const std::string& path)
{
    if (path.empty() || path.size() >= PATH_MAX)
        return -1;
    InstallInterruptHandlers();
    for (int i = 0; i < kCleanupSlots; ++i) {
        int expected = 0;
        if (!gSlots[i].State.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            continue;
        gSlots[i].Dir = dirFd;
        std::memcpy(gSlots[i].Path, path.c_str(), path.size() + 1);
        gSlots[i].State.store(2, std::memory_order_release);
        return i;
    }
    return -1;
}

void UnregisterInterruptCleanup(int handle) noexcept
{
    if (handle >= 0 && handle < kCleanupSlots)
        gSlots[handle].State.store(0, std::memory_order_release);
}

bool ReplaceThroughTempName(
    int dir, const std::string& name, const std::function<bool(const std::string& temp)>& make)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string temp = RandomTempName();
        // Registered first: an interrupt between making and registering would leave it.
        const int slot = RegisterInterruptCleanup(dir, temp);
        if (!make(temp)) {
            const int err = errno;
            UnregisterInterruptCleanup(slot);
            errno = err;
            if (err == EEXIST)
                continue;
            return false;
        }
        const bool placed = ::renameat(dir, temp.c_str(), dir, name.c_str()) == 0;
        const int err = errno;
        if (!placed)
            ::unlinkat(dir, temp.c_str(), 0);
        UnregisterInterruptCleanup(slot);
        errno = err;
        return placed;
    }
    errno = EEXIST;
    return false;
}

bool TPendingFile::Create(int dirFd, mode_t mode)
{
    Discard();
    FCommitted = false;
    if (UnnamedFilesUsable()) {
        FFd = CreateUnnamedFile(dirFd, mode);
        if (FFd >= 0) {
            FDir = dirFd;
            return true;
        }
        // Only a file system without unnamed files is a reason to try the named way.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = RandomTempName();
        // Registered first: an interrupt between creating and registering would leave it.
        const int slot = RegisterInterruptCleanup(dirFd, name);
        FFd = ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (FFd >= 0) {
            FDir = dirFd;
            FTemp = std::move(name);
            FSlot = slot;
            return true;
        }
        const int err = errno;
        UnregisterInterruptCleanup(slot);
        errno = err;
        if (err != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

bool TPendingFile::Commit(const std::string& name)
{
    if (FFd < 0 || FCommitted) {
        errno = EBADF;
        return false;
    }
    if (FTemp.empty()) {
        // Where the name is free the file simply gets it.
        if (LinkUnnamedFile(FFd, FDir, name)) {
            FCommitted = true;
            return true;
        }
        if (errno != EEXIST)
            return false;
        // The unnamed file gets a temporary name first: linkat cannot replace a name.
        for (int attempt = 0; attempt < kNameAttempts && FTemp.empty(); ++attempt) {
            std::string temp = RandomTempName();
            const int slot = RegisterInterruptCleanup(FDir, temp);
            if (LinkUnnamedFile(FFd, FDir, temp)) {
                FTemp = std::move(temp);
                FSlot = slot;
                break;
            }
            const int err = errno;
            UnregisterInterruptCleanup(slot);
            errno = err;
            if (err != EEXIST)
                return false;
        }
        if (FTemp.empty())
            return false;
    }
    if (::renameat(FDir, FTemp.c_str(), FDir, name.c_str()) != 0)
        return false;
    UnregisterInterruptCleanup(FSlot);
    FSlot = -1;
    FTemp.clear();
    FCommitted = true;
    return true;
}

void TPendingFile::Discard() noexcept
{
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    if (!FCommitted && !FTemp.empty())
        ::unlinkat(FDir, FTemp.c_str(), 0);
    UnregisterInterruptCleanup(FSlot);
    FSlot = -1;
    FTemp.clear();
    FDir = -1;
}

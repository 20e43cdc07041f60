#include "platform/core/FolderWatch.h"

#include "platform/core/PathNames.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// The thread waits in slices of this length, so it never sleeps through a stop for long
// even if a wake-up were lost.
constexpr int kWaitSliceMs = 500;
// Lowest scheduling priority of a normal thread.
constexpr int kLowestNice = 19;

// What is signalled: the file closed after writing, renamed in or out, deleted, its times or
// mode changed; the folder itself deleted or moved.
constexpr uint32_t kWatchMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

struct TArmed {
    std::string Name; // file name inside the folder
    uint64_t Serial = 0;
    int Wd = -1; // -1: nothing watched (refused, or the folder went away)
};

void SplitPath(const std::string& file, std::string& folder, std::string& name)
{
    folder = PathParentFolder(file, ".");
    name = PathLastPart(file);
}

// Reads every pending event and adds the ids they concern to signals.
void DrainEvents(int ino, std::map<int, TArmed>& armed, std::vector<int>& signals)
{
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(ino, buffer, sizeof buffer);
        if (n <= 0)
            return; // EAGAIN: nothing more
        for (ssize_t pos = 0; pos + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buffer + pos);
            pos += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            const bool overflow = (ev->mask & IN_Q_OVERFLOW) != 0;
            const bool folderGone = (ev->mask & kFolderGone) != 0;
            for (auto& [id, a] : armed) {
                if (a.Wd < 0)
                    continue;
                const bool named = ev->wd == a.Wd && ev->len > 0 && a.Name == ev->name;
                if (overflow || named || (folderGone && ev->wd == a.Wd))
                    signals.push_back(id);
                if ((ev->mask & IN_IGNORED) && ev->wd == a.Wd)
                    a.Wd = -1;
            }
        }
    }
}

// The watches a thread holds: what each id asked for, and every watch descriptor added and not
// removed yet (several ids may share one folder's descriptor). Only the watching thread uses it.
struct TWatchSet {
    int Ino = -1;
    std::map<int, TArmed> Armed;
    std::set<int> Descriptors;

    // Arms id for file (empty: nothing) unless it already holds that request; says whether a
    // watch was added, in which case id is signalled once so its owner looks again.
    bool Arm(int id, const std::string& file, uint64_t serial)
    {
        auto found = Armed.find(id);
        if (found != Armed.end() && found->second.Serial == serial)
            return false;
        TArmed next;
        next.Serial = serial;
        bool added = false;
        if (!file.empty()) {
            std::string folder;
            SplitPath(file, folder, next.Name);
            next.Wd = ::inotify_add_watch(Ino, folder.c_str(), kWatchMask);
            if (next.Wd >= 0) {
                Descriptors.insert(next.Wd);
                added = true;
            }
        }
        Armed[id] = next;
        return added;
    }

    // Removes the descriptors no id uses any more.
    void DropUnused()
    {
        std::set<int> used;
        for (const auto& [id, a] : Armed)
            if (a.Wd >= 0)
                used.insert(a.Wd);
        for (auto it = Descriptors.begin(); it != Descriptors.end();) {
            if (used.count(*it) == 0) {
                ::inotify_rm_watch(Ino, *it);
                it = Descriptors.erase(it);
            } else {
                ++it;
            }
        }
    }
};

} // namespace

TFolderWatchThread::TFolderWatchThread(TSignal onSignal)
    : FOnSignal(std::move(onSignal))
{
    FWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FWake < 0)
        return;
    try {
        FThread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        ::close(FWake);
        FWake = -1;
    }
}

TFolderWatchThread::~TFolderWatchThread()
{
    if (FThread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FStop = true;
        }
        Wake();
        FThread.join();
    }
    if (FWake >= 0)
        ::close(FWake);
}

void TFolderWatchThread::Watch(int id, const std::string& file)
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FRequests[id] = TRequest { file, ++FSerial };
    }
    Wake();
}

void TFolderWatchThread::Unwatch(int id)
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FRequests[id] = TRequest { std::string(), ++FSerial };
    }
    Wake();
}

uint64_t TFolderWatchThread::ArmCount() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FArmCount;
}

void TFolderWatchThread::Wake()
{
    if (FWake < 0)
        return;
    const uint64_t one = 1;
    // A full counter still wakes the thread, so a failed write loses nothing.
    [[maybe_unused]] ssize_t n = ::write(FWake, &one, sizeof one);
}

void TFolderWatchThread::Run()
{
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kLowestNice);
    const int ino = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    TWatchSet watches;
    watches.Ino = ino;
    std::vector<int> signals;
    bool woken = true;
    for (;;) {
        std::map<int, TRequest> requests;
        {
            std::lock_guard<std::mutex> lock(FLock);
            if (FStop)
                break;
            if (woken)
                requests = FRequests;
        }
        signals.clear();
        if (woken && ino >= 0) {
            // Bring the watches in line with the requests; only this thread touches ino.
            for (const auto& [id, request] : requests) {
                if (watches.Arm(id, request.File, request.Serial)) {
                    signals.push_back(id);
                    std::lock_guard<std::mutex> lock(FLock);
                    ++FArmCount;
                }
            }
            watches.DropUnused();
        }

        if (!signals.empty())
            for (int id : std::set<int>(signals.begin(), signals.end()))
                FOnSignal(id);

        pollfd fds[2] = { { FWake, POLLIN, 0 }, { ino, POLLIN, 0 } };
        const int ready = ::poll(fds, ino >= 0 ? 2 : 1, kWaitSliceMs);
        if (ready < 0) {
            if (errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            woken = false;
            continue;
        }
        woken = (fds[0].revents & POLLIN) != 0;
        if (woken) {
            uint64_t count;
            [[maybe_unused]] ssize_t n = ::read(FWake, &count, sizeof count);
        }
        if (ino >= 0 && (fds[1].revents & POLLIN)) {
            signals.clear();
            DrainEvents(ino, watches.Armed, signals);
            for (int id : std::set<int>(signals.begin(), signals.end()))
                FOnSignal(id);
        }
    }
    if (ino >= 0)
        ::close(ino);
}

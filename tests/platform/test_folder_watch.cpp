// The inotify watcher thread: which changes reach a watch, and that arming, disarming and
// stopping from the owner's thread never race with the watcher thread.
#include "platform/core/FolderWatch.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Collects the signals of the watcher thread.
class TSignals {
public:
    TFolderWatchThread::TSignal Callback()
    {
        return [this](int id) {
            std::lock_guard<std::mutex> lock(FLock);
            ++FCounts[id];
            FChanged.notify_all();
        };
    }
    // Waits until id has been signalled at least n times in all.
    bool WaitFor(int id, int n, std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock<std::mutex> lock(FLock);
        return FChanged.wait_for(lock, limit, [&] { return FCounts[id] >= n; });
    }
    int Count(int id)
    {
        std::lock_guard<std::mutex> lock(FLock);
        return FCounts[id];
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    std::map<int, int> FCounts;
};

// Arms a watch and waits for the signal that follows the arming.
void Arm(TFolderWatchThread& thread, TSignals& signals, int id, const std::string& file)
{
    const int before = signals.Count(id);
    thread.Watch(id, file);
    ASSERT_TRUE(signals.WaitFor(id, before + 1)) << "no signal after arming " << file;
}

} // namespace

TEST(FolderWatch, SignalsChangesToTheWatchedFileOnly)
{
    TScratchFolder dir;
    const std::string archive = dir / "a.zip";
    WriteTextFile(archive, "one");
    TSignals signals;
    TFolderWatchThread thread(signals.Callback());
    ASSERT_TRUE(thread.Running());
    Arm(thread, signals, 1, archive);

    // Another file in the folder: nothing for the watch. A later change to the watched file
    // proves the thread saw the first event and let it pass.
    WriteTextFile(dir / "beside.txt", "x");
    std::rename((dir / "beside.txt").c_str(), (dir / "beside2.txt").c_str());
    WriteTextFile(archive, "two");
    ASSERT_TRUE(signals.WaitFor(1, 2));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(signals.Count(1), 2);

    // Replaced by a rename, as archive writers do.
    WriteTextFile(dir / "new.tmp", "three");
    std::rename((dir / "new.tmp").c_str(), archive.c_str());
    EXPECT_TRUE(signals.WaitFor(1, 3));
    // Deleted.
    std::remove(archive.c_str());
    EXPECT_TRUE(signals.WaitFor(1, 4));
}

TEST(FolderWatch, WatchesOfOneFolderAreTold)
{
    TScratchFolder dir;
    WriteTextFile(dir / "a.txt", "a");
    WriteTextFile(dir / "b.txt", "b");
    TSignals signals;
    TFolderWatchThread thread(signals.Callback());
    Arm(thread, signals, 1, dir / "a.txt");
    Arm(thread, signals, 2, dir / "b.txt");

    WriteTextFile(dir / "b.txt", "bb");
    ASSERT_TRUE(signals.WaitFor(2, 2));
    EXPECT_EQ(signals.Count(1), 1);

    // Unwatching one keeps the other's watch on the shared folder.
    thread.Unwatch(2);
    WriteTextFile(dir / "a.txt", "aa");
    EXPECT_TRUE(signals.WaitFor(1, 2));
}

TEST(FolderWatch, FolderThatCannotBeWatchedGivesNoSignal)
{
    TScratchFolder dir;
    TSignals signals;
    TFolderWatchThread thread(signals.Callback());
    thread.Watch(1, dir / "missing/a.zip");
    WriteTextFile(dir / "b.txt", "b");
    Arm(thread, signals, 2, dir / "b.txt"); // the thread has handled the first request by now
    EXPECT_EQ(signals.Count(1), 0);
    EXPECT_EQ(thread.ArmCount(), 1u);
}

// Arming and disarming as fast as the owner can while another thread keeps rewriting the
// file; the thread must neither crash nor hang, and must stop promptly.
TEST(FolderWatch, RapidRearmsWhileTheFileChanges)
{
    TScratchFolder dir;
    const std::string archive = dir / "a.zip";
    WriteTextFile(archive, "0");
    TSignals signals;
    std::atomic<bool> stop { false };
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            WriteTextFile(dir / "tmp", std::to_string(i));
            std::rename((dir / "tmp").c_str(), archive.c_str());
        }
    });
    {
        TFolderWatchThread thread(signals.Callback());
        for (int i = 0; i < 1000; ++i) {
            thread.Watch(1, archive);
            if (i % 3 == 0)
                thread.Unwatch(1);
        }
        thread.Watch(1, archive);
        EXPECT_TRUE(signals.WaitFor(1, 1));
        // Destroyed here: stopped and joined while events keep coming.
    }
    stop = true;
    writer.join();
}

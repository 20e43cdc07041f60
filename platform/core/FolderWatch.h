// One background thread that waits on inotify for changes to named files in folders and
// says which watch saw one; the archive window's file watchers are built on it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// A watch names a file; the thread watches the file's folder (not its subfolders) and
// signals the watch when the file is written and closed, created by a rename, renamed away,
// deleted or has its times or mode changed, and when the folder itself goes away. Plain
// writes are not signalled until the writer closes the file, so a file still being written
// is never looked at half-done.
//
// Threads: Watch, Unwatch and the destructor are called by the owner's thread; they only
// record the request and wake the watcher thread through an eventfd, and the watcher
// thread alone opens, changes and closes the inotify descriptor. OnSignal runs on the
// watcher thread and must only hand the news over (post it) and return.
class TFolderWatchThread {
public:
    using TSignal = std::function<void(int id)>;

    // Starts the thread at the lowest priority (nice 19).
    explicit TFolderWatchThread(TSignal onSignal);
    // Ends the thread and waits for it; no signal comes after it returns.
    ~TFolderWatchThread();
    TFolderWatchThread(const TFolderWatchThread&) = delete;
    TFolderWatchThread& operator=(const TFolderWatchThread&) = delete;

    // Watches file under id, replacing what id watched before. Returns at once; once armed
    // the thread signals id one time, so that a change made between the caller's last look
    // at the file and the arming is not lost. A folder the system will not watch leaves the
    // id without a watch (no signal ever comes for it).
    void Watch(int id, const std::string& file);
    // Stops watching for id; a signal already on its way may still arrive.
    void Unwatch(int id);

    // False when the thread could not be started: nothing is ever signalled then.
    bool Running() const { return FWake >= 0 && FThread.joinable(); }
    // How many times the thread (re)armed a watch; for tests.
    uint64_t ArmCount() const;

private:
    struct TRequest {
        std::string File; // empty: not watched
        uint64_t Serial = 0; // changes with every Watch, so an equal request re-arms too
    };
    void Run();
    void Wake();

    TSignal FOnSignal;
    int FWake = -1; // eventfd: requests pending or stop
    mutable std::mutex FLock;
    std::map<int, TRequest> FRequests; // guarded by FLock
    uint64_t FSerial = 0; // guarded by FLock
    uint64_t FArmCount = 0; // guarded by FLock
    bool FStop = false; // guarded by FLock
    std::thread FThread;
};

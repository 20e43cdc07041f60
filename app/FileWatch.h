// The archive watcher: tells the archive window when another program changed the archive
// file it shows, so that the user can reload it.
#pragma once

#include "app/PostedCheck.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TFolderWatchThread;

// Lives on the user-interface thread. A background thread (TFolderWatchThread) waits for
// changes in the watched file's folder and posts CheckChange to this object's thread, at
// most one at a time; CheckChange compares the file's last-write time and raises OnChange.
// Only the user-interface thread arms, disarms and reads the state below, so no handle is
// ever exchanged under the watcher thread's feet.
class TFileWatch : public QObject {
    Q_OBJECT
public:
    explicit TFileWatch(QObject* parent = nullptr);
    // Closes the watch, ends the thread and waits for it.
    ~TFileWatch() override;

    const std::string& WatchedFile() const { return FWatchedFile; }
    // Notifications are delivered only while set; Pause clears it.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    // The last-write time (nanoseconds) when the file was last looked at; 0: not found.
    int64_t LastStamp() const { return FLastStamp; }
    // True while a watch is asked for (the thread may still be arming it).
    bool Armed() const { return FArmed; }

    // Raised on the user-interface thread when the file's last-write time changed.
    std::function<void(TFileWatch* Sender)> OnChange;

    // Watches path: nothing for the name already watched (compared exactly); otherwise
    // takes its last-write time and Rearm.
    void SetFileName(const std::string& path);
    // Closes the watch; when the file exists, takes its last-write time anew and Arm.
    void Rearm();
    // Watches the file's folder when the file exists; otherwise no watch.
    void Arm();
    // Closes the watch and clears Enabled: the program's own rewrite is not reported.
    void Pause();
    // Arm, set Enabled and take the last-write time anew (the rewrite's result is the new
    // reference).
    void Resume();
    // Compares the file's last-write time with LastStamp; on a difference while Enabled
    // closes the watch and raises OnChange, then takes the new time and, while Enabled,
    // arms again. Not re-entered from inside OnChange (a modal question pumps events).
    void CheckChange();

    // How many checks the watcher thread posted so far; for tests.
    int PostedChecks() const { return FCheck.Count(); }

private:
    void CloseHandle();
    void PostCheck();

    std::unique_ptr<TFolderWatchThread> FThread;
    std::string FWatchedFile;
    int64_t FLastStamp = 0;
    bool FEnabled = true;
    bool FArmed = false;
    bool FInCheck = false;
    TPostedCheck FCheck;
};

// Entries the user opened with their associated program: when that program saves one, the
// user is asked whether the archive should take the changed file, and on Yes the entry is
// replaced in the archive. Nothing is ever written without that question.
#pragma once

#include "app/PostedCheck.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;
class TFolderWatchThread;

// One extracted copy that may be written back.
struct TViewedEntry {
    std::string Archive; // the archive the entry came from
    std::string EntryName; // its stored folder plus name
    std::string File; // the extracted copy the program edits
    std::string Password; // what it was extracted with; empty for a plain entry
    int64_t Stamp = 0; // the copy's last-write time when last looked at
};

// Lives on the user-interface thread; a watcher thread (TFolderWatchThread) waits for saves
// in the copies' folders and posts CheckChanges, at most one at a time.
class TEntryWriteBack : public QObject {
    Q_OBJECT
public:
    // How long a change waits while the window cannot take a rewrite.
    static constexpr int RetryMilliseconds = 500;

    explicit TEntryWriteBack(QObject* parent = nullptr);
    ~TEntryWriteBack() override;

    // True when a stored name is reproduced exactly by a file path below a folder: not
    // empty, no leading "/", no empty, "." or ".." part, no "\". Other entries are never
    // written back (the writer would store them under another name).
    static bool CanWriteBackName(const std::string& entryName);
    // Starts watching entry.File (its Stamp is taken now). False, and nothing watched, for
    // a name CanWriteBackName refuses or a copy that does not exist.
    bool Track(TViewedEntry entry);
    // Stops watching every copy (before their folders are deleted).
    void Clear();
    int Count() const { return static_cast<int>(FEntries.size()); }
    const TViewedEntry& Entry(int index) const { return FEntries.at(static_cast<size_t>(index)); }

    // The window's part. CanWriteNow: whether a rewrite may start now (no command of the
    // window running, no dialog open); otherwise the change is looked at again after
    // RetryMilliseconds. BeforeWrite and AfterWrite surround every rewrite (the window
    // pauses its archive watcher and reloads the list).
    std::function<bool()> CanWriteNow;
    std::function<void(const TViewedEntry& entry)> BeforeWrite;
    std::function<void(const TViewedEntry& entry, bool written)> AfterWrite;

    // Looks at every copy: one whose last-write time changed is asked about with msg18 and
    // msg20 (Yes/No), and written back on Yes. No keeps the archive as it is; a later save
    // asks again.
    void CheckChanges();

    // Replaces entry.EntryName in entry.Archive by entry.File: the same stored name, the
    // file's date, the entry's encryption (traditional or AES of the same strength) with
    // entry.Password, stored again when it was stored. Raises std::runtime_error and the
    // writer's errors; the archive is left as it was then.
    static void WriteBack(const TViewedEntry& entry);

    // How many checks the watcher thread posted so far; for tests.
    int PostedChecks() const { return FCheck.Count(); }

private:
    void PostCheck();

    std::unique_ptr<TFolderWatchThread> FThread;
    std::vector<TViewedEntry> FEntries; // the watch id of an entry is its index
    QTimer* FRetry = nullptr;
    bool FInCheck = false;
    bool FRecheck = false;
    TPostedCheck FCheck;
};

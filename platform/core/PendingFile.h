// New files that appear under their final name only when they are complete. Such a file is
// written unnamed (O_TMPFILE) in the folder that will hold it, so that a process killed in
// the middle leaves nothing behind; where the file system has no unnamed files it is written
// under a temporary name "tw" + six characters instead, which is removed when the file is
// abandoned and when the process is ended by SIGINT, SIGTERM or SIGHUP.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

class TPendingFile {
public:
    TPendingFile() = default;
    // Abandons a file that was not committed.
    ~TPendingFile() { Discard(); }
    TPendingFile(const TPendingFile&) = delete;
    TPendingFile& operator=(const TPendingFile&) = delete;

    // Starts a new empty file for reading and writing in the folder dirFd, with the
    // permission bits mode less the umask. dirFd is borrowed: it must stay open until Commit
    // or Discard. False with errno set.
    bool Create(int dirFd, mode_t mode = 0666);
    int Fd() const { return FFd; }
    // The temporary name in the folder; empty while the file is unnamed.
    const std::string& TemporaryName() const { return FTemp; }

    // Gives the file the name name in its folder, replacing a file or symbolic link of that
    // name in one step; a folder of that name is never replaced (EISDIR). The descriptor
    // stays open. False with errno set; the file then stays pending.
    bool Commit(const std::string& name);
    // Closes the descriptor; a file not committed is abandoned and its temporary name
    // removed. Never throws.
    void Discard() noexcept;

private:
    int FDir = -1;
    int FFd = -1;
    std::string FTemp;
    int FSlot = -1;
    bool FCommitted = false;
};

// A new unnamed file (O_TMPFILE) for reading and writing in the folder dirFd, with the
// permission bits mode less the umask; -1 with errno set.
int CreateUnnamedFile(int dirFd, mode_t mode = 0666);
// Gives an unnamed file a name in the folder dir; never replaces one (EEXIST). False with
// errno set.
bool LinkUnnamedFile(int fd, int dir, const std::string& name);
// Whether unnamed files can be given a name at all: through /proc, as AT_EMPTY_PATH needs a
// capability most users lack.
bool UnnamedFilesUsable();

// A fresh name "tw" + six random characters (letters and digits) for a temporary file.
std::string RandomTempName();

// Puts a new item in place of name in the folder dir in one step: make(temp) creates it under
// a fresh temporary name (false with errno set; EEXIST tries another name), which is then
// renamed over name. The temporary name is removed again when the rename fails, and when the
// process is interrupted meanwhile. False with errno set.
bool ReplaceThroughTempName(
    int dir, const std::string& name, const std::function<bool(const std::string& temp)>& make);

// Files that are removed when the process is ended by SIGINT, SIGTERM or SIGHUP (those
// signals end the process as before, and only where the program kept their default action).
// Register returns a handle for Unregister, -1 when the table is full; path is absolute or
// relative to dirFd (AT_FDCWD for the current folder), and dirFd must stay open while the
// file is registered.
int RegisterInterruptCleanup(int dirFd, const std::string& path);
void UnregisterInterruptCleanup(int handle) noexcept;

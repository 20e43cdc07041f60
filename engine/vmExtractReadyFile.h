// Files a worker writes ahead of the extraction: unnamed (O_TMPFILE) files made in the
// extraction's target folder and filled with an entry's decoded data while the extraction
// is still at an earlier entry. The extraction, reaching the entry, gives the file its name
// only after the entry's questions and checks, as it does with a file it writes itself;
// a file it never names vanishes with its descriptor.
#pragma once

#include <atomic>
#include <string>

// Whether unnamed files can be made in the folder dirFd and later named (the files themselves
// are made with CreateUnnamedFile of platform/core/PendingFile.h).
bool UnnamedFilesWork(int dirFd);

// An unnamed file taken over from a worker.
class TReadyFile {
public:
    TReadyFile() = default;
    ~TReadyFile() { Close(); }
    TReadyFile(const TReadyFile&) = delete;
    TReadyFile& operator=(const TReadyFile&) = delete;

    // Takes over the descriptor fd (closed by this object); stamped: the worker gave the file
    // its time and mode.
    void Adopt(int fd, bool stamped)
    {
        Close();
        FFd = fd;
        FStamped = stamped;
    }
    int Fd() const { return FFd; }
    bool Stamped() const { return FStamped; }
    bool Holds() const { return FFd >= 0; }

    // Gives the file the name name in the folder dir, replacing a file or symbolic link of
    // that name in one step; a folder of that name is never replaced (EISDIR). When dir lies
    // on another file system, a copy with the same data, mode and modification time is made
    // there instead (flushed to the disk when flush is set). False with errno.
    bool Commit(int dir, const std::string& name, bool flush);
    // Closes the descriptor: a file not named vanishes. Never throws.
    void Close() noexcept;

private:
    bool CommitCopy(int dir, const std::string& name, bool flush);
    int FFd = -1;
    bool FStamped = false;
};

// Test seams: let tests take the ways a machine seldom offers (default false).
struct TReadyFileSeams {
    // Unnamed files are not available: the workers decode into memory only.
    static std::atomic<bool> NoUnnamedFiles;
    // Every folder lies on another file system than the workers' files.
    static std::atomic<bool> OtherFileSystem;
    // Naming a worker's file fails with EXDEV although the devices agree (a bind mount).
    static std::atomic<bool> LinkAcrossMounts;
    // Every write of a worker into its file fails (a full disk).
    static std::atomic<bool> FailWrites;
};

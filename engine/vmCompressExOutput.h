// Where a rewritten archive is written: a new file in the archive's own folder, unnamed while
// it is written (a process killed meanwhile leaves nothing behind), that replaces the
// archive in one rename once it is complete and on disk. Until Commit the archive is never
// touched; any failure or an abandoned output leaves no file.
#pragma once

#include "engine/vmBufferStream.h"
#include "platform/core/PendingFile.h"
#include "platform/core/Streams.h"

#include <memory>
#include <string>

class TArchiveOutput {
public:
    // Starts the new archive for target in target's folder (a symlinked archive: in its
    // target's folder). Throws EFCreateError naming the cause when target may not be written
    // (CheckArchiveWritable) or the new file cannot be made.
    explicit TArchiveOutput(const std::string& target);
    // Discards the output unless Commit succeeded.
    ~TArchiveOutput();
    TArchiveOutput(const TArchiveOutput&) = delete;
    TArchiveOutput& operator=(const TArchiveOutput&) = delete;

    // The buffered stream to write the archive to, positioned at 0.
    TStream& Stream() { return *FBuffered; }

    // Flushes the data, forces it to disk, gives it the old archive's permission bits, owner
    // and group (as far as the user may set them; a new archive gets those of a new file) and
    // renames it over target. Throws ENotEnoughRoom "Not enough space to write archive" when
    // the data cannot be written out, and EFCreateError naming the cause when the result
    // cannot be put in place; the old archive is then as it was and the new file is gone.
    void Commit();
    // Closes and removes the new file. Never throws.
    void Discard() noexcept;

private:
    std::string FTarget; // the file renamed over (a symlink's target)
    int FFolder = -1;
    TPendingFile FPending;
    bool FCommitted = false;
    std::unique_ptr<THandleStream> FFile;
    std::unique_ptr<TS_BufferStream> FBuffered;
};

// Refuses, with EFCreateError naming the archive and the cause, an archive name the user may
// not write: a folder, something other than a regular file, a read-only file (no owner write
// permission, or none for this user), or a folder the user may not create files in.
void CheckArchiveWritable(const std::string& target);

// The folder for temporary files: folder when given and it exists, else the system's
// temporary folder; always with a trailing "/".
std::string WriterTempFolder(const std::string& folder);

// Creates a new empty file "tw" + six random characters in folder (trailing "/" optional)
// and opens it for reading and writing. Returns the descriptor and sets name; -1 on failure.
int CreateTempFileIn(const std::string& folder, std::string& name);

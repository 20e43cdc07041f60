// Where a rewritten archive is written: a temporary file that replaces the archive in one
// rename once it is complete and on disk. Until Commit the archive is never touched; any
// failure or an abandoned output removes the temporary file.
#pragma once

#include "engine/vmBufferStream.h"
#include "platform/core/Streams.h"

#include <memory>
#include <string>

class TArchiveOutput {
public:
    // Creates the temporary file for target: beside it when its folder allows, otherwise in
    // tempFolder (when it exists) or the system's temporary folder. Throws EFCreateError
    // naming target when no temporary file can be made anywhere.
    TArchiveOutput(const std::string& target, const std::string& tempFolder);
    // Discards the output unless Commit succeeded.
    ~TArchiveOutput();
    TArchiveOutput(const TArchiveOutput&) = delete;
    TArchiveOutput& operator=(const TArchiveOutput&) = delete;

    // The buffered stream to write the archive to, positioned at 0.
    TStream& Stream() { return *FBuffered; }
    // The file being written (for tests and messages).
    const std::string& TempName() const { return FTempName; }
    // True when the temporary file lies beside the archive (no copy needed on Commit).
    bool BesideTarget() const { return FBeside; }

    // Flushes the data, forces it to disk, gives it the old archive's permission bits (a new
    // archive those of a new file) and renames it over target. Throws ENotEnoughRoom "Not
    // enough space to write archive" when the data cannot be written out, and
    // EKestrelException "Error: Could not copy from X -> Y" when the result cannot be put
    // in place; the old archive is then as it was and the temporary file is gone.
    void Commit();
    // Closes and deletes the temporary file(s). Never throws.
    void Discard() noexcept;

private:
    void CloseFile(bool check);

    std::string FTarget; // the file renamed over (a symlink's target)
    std::string FTempName;
    std::string FCopyName; // second temporary file beside the target, while copying
    int FFd = -1;
    bool FBeside = false;
    bool FCommitted = false;
    std::unique_ptr<THandleStream> FFile;
    std::unique_ptr<TS_BufferStream> FBuffered;
};

// The folder for temporary files: folder when given and it exists, else the system's
// temporary folder; always with a trailing "/".
std::string WriterTempFolder(const std::string& folder);

// Creates a new empty file "tw" + six random characters in folder (trailing "/" optional)
// and opens it for reading and writing. Returns the descriptor and sets name; -1 on failure.
int CreateTempFileIn(const std::string& folder, std::string& name);

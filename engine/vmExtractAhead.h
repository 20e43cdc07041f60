// Decoding ahead of the extraction on worker threads. The extraction's own thread keeps
// everything the user sees (events, questions, progress, cancel) and every change on disk in
// entry order; the workers only read the archive (pread on its descriptor, never through the
// extraction's stream) and decode entries into memory ahead of it. When the extraction
// reaches an entry it takes the decoded blocks and puts them through its output stage one by
// one, exactly as the decoder would have, so the file, the CRC, the size checks and the
// progress events are the same as when it decodes the entry itself.
//
// Only entries a worker can decode alone are planned: not encrypted, stored or deflated,
// lying inside a single-part archive. An entry the extraction does not take (skipped,
// renamed, or whose local header says otherwise) is abandoned; it then decodes as before.
// Memory stays bounded: entries are decoded ahead within a budget of bytes, and a large
// entry waits for the extraction once a few of its blocks are ready.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/types.h>

#include "engine/vmExtractStages.h"
#include "engine/vmWorkerPool.h"

class TExtractAhead {
public:
    // What the extraction knows of an entry from the directory.
    struct TEntry {
        int Index = -1;
        uint64_t LocalHeaderOffset = 0;
        uint64_t CompressedSize = 0;
        uint64_t DeclaredSize = 0;
        uint16_t Method = 0;
        // The extraction's choices, not compared by Take: the worker writes the decoded data
        // into an unnamed file in the folder given to the constructor, and gives it its
        // modification time (the local header's extended timestamp, else DosTime when
        // HasDosTime) and, when ApplyMode, the mode of the entry's attributes.
        bool ToFile = false;
        // The decoded data is only counted and its CRC computed (testing).
        bool Discard = false;
        bool HasDosTime = false;
        int64_t DosTime = 0;
        bool ApplyMode = false;
        uint32_t ExternalAttributes = 0;
        uint16_t VersionMadeBy = 0;
    };
    class TJob;
    class TSlabStore;

    // fd: the archive, open for reading while this object lives; threads: workers (at least 1);
    // fileFolder: a folder (owned from now on) where workers make unnamed files for the
    // entries planned ToFile, or -1.
    TExtractAhead(int fd, unsigned threads, int fileFolder = -1);
    // Abandons every job and waits for the workers.
    ~TExtractAhead();
    TExtractAhead(const TExtractAhead&) = delete;
    TExtractAhead& operator=(const TExtractAhead&) = delete;

    // Whether a worker can decode the entry alone (method 0 or 8, not encrypted).
    static bool Decodable(uint16_t method, bool encrypted)
    {
        return !encrypted && (method == 0 || method == 8);
    }

    // Adds an entry to decode, in the order the extraction takes them.
    void Plan(const TEntry& e);
    // The extraction is at entry index: jobs of entries before it are abandoned and more
    // jobs are started within the budget.
    void Advance(int index);
    // The job of entry e when it was planned with the same directory fields and a worker has
    // read its local header; null otherwise (the job, if any, is abandoned and the extraction
    // decodes the entry itself). A small entry no worker has begun yet is left to the
    // extraction too: when it catches up with the workers, that is quicker than waiting. A job that writes a
    // file is returned once the file is complete, and only when writing it succeeded. Advance(e.Index) must
    // have been called.
    TJob* Take(const TEntry& e);
    // What the job's local header says: where the data begins, and the modification time
    // of its extended timestamp.
    static uint64_t DataOffset(const TJob& job);
    static std::optional<int64_t> ExactTime(const TJob& job);
    // Whether the job wrote a file (see TakeFile), and gave it its time and mode.
    static bool WroteFile(const TJob& job);
    static bool Stamped(const TJob& job);
    // The descriptor of the job's unnamed file, now the caller's to close.
    static int TakeFile(TJob& job);
    // The file system of the folder given to the constructor.
    dev_t FileDevice() const { return FFileDevice; }
    // Gives up a job that was taken but is not replayed.
    void Drop(TJob& job) { Abandon(job); }
    // Puts the job's decoded blocks through out in their order, calling tick wherever the
    // decoder asked its input for a block, and returns what the decoder returned. Blocks a
    // worker wrote to its file are counted by out without being written again. Exceptions
    // are those decoding on the extraction's thread would have raised at the same block
    // (out's own, tick's, a premature end of the archive). The job is finished with
    // afterwards.
    TDecodeResult Replay(TJob& job, TExtractOutput& out, const std::function<void()>& tick);

    // Tuning, fixed numbers (never the thread count, never the machine).
    static constexpr size_t SlabSize = 256 * 1024; // decoded bytes handed over at once
    static constexpr size_t JobQueueLimit = 2u << 20; // a job waits with this much ready
    static constexpr size_t BudgetBytes = 24u << 20; // decoded bytes planned ahead
    static constexpr size_t MaxJobsAhead = 512;
    static constexpr size_t BatchEntries = 32; // entries handed to a worker at once
    static constexpr uint64_t BatchBytes = 1u << 20; // or fewer when their data is larger
    static constexpr uint64_t FileAheadMax = 1u << 20; // largest entry written to a file ahead
    static constexpr uint64_t StealMax = 256 * 1024; // largest entry the extraction takes over

private:
    // Runs the jobs one after the other on one worker.
    void Start(std::vector<TJob*> batch);
    void Abandon(TJob& job);
    void DropFinished();

    int FFd;
    uint64_t FArchiveSize = 0;
    int FFileFolder = -1;
    dev_t FFileDevice = 0;
    size_t FFilesLimit = 0; // jobs holding a file descriptor at once
    size_t FFiles = 0; // their number
    std::deque<TEntry> FPlanned; // not yet started
    std::deque<std::unique_ptr<TJob>> FJobs; // started, in entry order
    size_t FInFlight = 0; // budget weight of the jobs not yet taken or abandoned
    size_t FActive = 0; // their number
    std::unique_ptr<TSlabStore> FSlabs;
    // Declared last: its destructor lets the jobs end before they are freed.
    std::unique_ptr<TWorkerPool> FPool;
};

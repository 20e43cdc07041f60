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
#include <vector>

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
    };
    class TJob;
    class TSlabStore;

    // fd: the archive, open for reading while this object lives; threads: workers (at least 1).
    TExtractAhead(int fd, unsigned threads);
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
    // The job of entry e when it was planned with the same directory fields and its data
    // begins at dataOffset; null otherwise (the job, if any, is abandoned). Advance(e.Index)
    // must have been called.
    TJob* Take(const TEntry& e, uint64_t dataOffset);
    // Puts the job's decoded blocks through out in their order, calling tick wherever the
    // decoder asked its input for a block, and returns what the decoder returned. Exceptions are those
    // decoding on the extraction's thread would have raised at the same block (out's own, tick's, a premature
    // end of the archive). The job is finished with afterwards.
    TDecodeResult Replay(TJob& job, TDecodeOutput& out, const std::function<void()>& tick);

    // Tuning, fixed numbers (never the thread count, never the machine).
    static constexpr size_t SlabSize = 256 * 1024; // decoded bytes handed over at once
    static constexpr size_t JobQueueLimit = 2u << 20; // a job waits with this much ready
    static constexpr size_t BudgetBytes = 24u << 20; // decoded bytes planned ahead
    static constexpr size_t MaxJobsAhead = 512;
    static constexpr size_t BatchEntries = 32; // entries handed to a worker at once
    static constexpr uint64_t BatchBytes = 1u << 20; // or fewer when their data is larger

private:
    // Runs the jobs one after the other on one worker.
    void Start(std::vector<TJob*> batch);
    void Abandon(TJob& job);
    void DropFinished();

    int FFd;
    uint64_t FArchiveSize = 0;
    std::deque<TEntry> FPlanned; // not yet started
    std::deque<std::unique_ptr<TJob>> FJobs; // started, in entry order
    size_t FInFlight = 0; // budget weight of the jobs not yet taken or abandoned
    size_t FActive = 0; // their number
    std::unique_ptr<TSlabStore> FSlabs;
    // Declared last: its destructor lets the jobs end before they are freed.
    std::unique_ptr<TWorkerPool> FPool;
};

#include "engine/vmExtractAhead.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/vmByteOrder.h"
#include "engine/vmEngineTexts.h"
#include "engine/vmExtractReadyFile.h"
#include "engine/vmInflate.h"
#include "engine/vmZipCrypt.h"
#include "engine/vmZipDefines.h"
#include "engine/vmZipExceptions.h"
#include "platform/core/FileAttributes.h"
#include "platform/core/PendingFile.h"
#include "platform/core/SysIo.h"

namespace {

constexpr size_t kLocalHeaderSize = 30;
// Read with the local header in one call: the name, a usual extra field and the whole data
// of a small entry.
constexpr size_t kFirstReadSpare = 512;
// What a job writing a file weighs besides its data.
constexpr size_t kFileJobWeight = 4096;
// Descriptors left to the rest of the program: jobs hold at most a quarter of the limit.
constexpr rlim_t kFileShareOfLimit = 4;

// Stops a job's decoder: abandoned, or its data ran past the declared size.
struct TStop { };
// The archive ended before the entry's data.
struct TPremature { };

bool ReadAt(int fd, uint8_t* buf, size_t n, uint64_t offset)
{
    while (n > 0) {
        const ssize_t got = RetryOnEintr([&] { return ::pread(fd, buf, n, static_cast<off_t>(offset)); });
        if (got <= 0)
            return false;
        buf += got;
        n -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

// Leaves new bytes uninitialised: the decoder writes them right away.
template <class T> struct TNoInitAllocator : std::allocator<T> {
    template <class U> struct rebind {
        using other = TNoInitAllocator<U>;
    };
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A> void construct(U* p, A&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
};
using TBytes = std::vector<uint8_t, TNoInitAllocator<uint8_t>>;

} // namespace

// Slab memory the extraction has replayed, kept for the next slabs: fresh memory for every
// slab would cost a page fault per 4 KiB decoded.
class TExtractAhead::TSlabStore {
public:
    static constexpr size_t Capacity = SlabSize + ExtractBlockSize;

    TBytes Get()
    {
        TBytes v;
        {
            std::lock_guard<std::mutex> l(FLock);
            if (!FSpare.empty()) {
                v = std::move(FSpare.back());
                FSpare.pop_back();
            }
        }
        v.reserve(Capacity);
        return v;
    }
    void Give(TBytes&& v)
    {
        if (v.capacity() < Capacity)
            return;
        v.clear();
        std::lock_guard<std::mutex> l(FLock);
        if (FSpare.size() < kMaxSpare)
            FSpare.push_back(std::move(v));
    }

private:
    static constexpr size_t kMaxSpare = 16;
    std::mutex FLock;
    std::vector<TBytes> FSpare;
};

class TExtractAhead::TJob {
public:
    // One block as the decoder put it, and how many input blocks it asked for before.
    struct TBlock {
        uint32_t Size;
        uint32_t Fills;
    };
    struct TSlab {
        TBytes Bytes;
        std::vector<TBlock> Blocks;
        uint32_t Crc = 0; // without the bytes: the running CRC-32 after its blocks
    };
    enum TEnd { Decoded, Stopped, Premature, Failed };

    TJob(const TEntry& e, bool toFile)
        : Entry(e)
        , ToFile(toFile)
        , Discard(!toFile && e.Discard)
        , SizesOnly(ToFile || Discard)
        , Weight(toFile ? static_cast<size_t>(e.DeclaredSize) + kFileJobWeight
                  : Discard
                  ? kFileJobWeight
                  : static_cast<size_t>(std::min<uint64_t>(e.DeclaredSize, JobQueueLimit)) + SlabSize)
    {
    }
    ~TJob()
    {
        if (FileFd >= 0)
            ::close(FileFd);
    }

    void Work(int fd, uint64_t archiveSize, int fileFolder, TSlabStore& store);

    const TEntry Entry;
    const bool ToFile; // the decoded data goes to an unnamed file
    const bool Discard; // the decoded data is only counted (testing)
    const bool SizesOnly; // either: only the blocks' sizes and the CRC go to Ready
    const size_t Weight;
    bool Released = false; // its weight no longer counts (extraction's thread only)

    std::mutex Lock;
    std::condition_variable Changed;
    // Guarded by Lock:
    bool HeaderKnown = false;
    bool Usable = true; // false: the extraction decodes the entry itself
    uint64_t DataOffset = 0;
    std::optional<int64_t> ExactTime;
    std::deque<TSlab> Ready;
    size_t ReadyBytes = 0;
    bool Abandoned = false;
    bool Started = false; // a worker has begun it: the extraction no longer takes it over
    bool Finished = false;
    TEnd End = Decoded;
    TDecodeResult Result = TDecodeResult::Done;
    std::exception_ptr Failure;
    uint32_t TrailingFills = 0; // input blocks asked for after the last block put
    // The job's file, set by the worker and read by the extraction once Finished.
    int FileFd = -1;
    bool FileFailed = false; // it could not be made or written: the extraction decodes the entry
    uint32_t FileCrc = 0xFFFFFFFFu; // of the bytes written, running
    uint64_t FileBytes = 0; // put so far, the refused block included
    bool Stamped = false; // the file has its time and mode

private:
    class TInput;
    class TOutput;
    // Hands a slab to the extraction; waits while enough is ready. Throws TStop when abandoned
    // or when the job's file cannot be written.
    void Hand(TSlab& slab);
    // Writes the slab's bytes to the job's file, except a block past the declared size (the
    // extraction's output stage refuses it), and keeps only the block sizes. False when the
    // file cannot be written.
    bool Save(TSlab& slab);
    // Gives the job's complete file its modification time and mode.
    void Stamp();
    // Steps of Work, in order. Begin: false when the extraction took the job over before a
    // worker came to it (the job is then finished).
    bool Begin();
    // Reads the local header and, for a small entry, all its data in one read; tells the
    // extraction where the data begins; then decodes the data into out (and the job's file).
    // usable: false when the extraction must decode the entry itself.
    TDecodeResult ReadAndDecode(int fd, uint64_t archiveSize, int fileFolder, TOutput& out, bool& usable);
    // Hands what is left of the decoded data and how the job ended to the extraction.
    void Publish(TOutput& out, TEnd end, TDecodeResult result, std::exception_ptr failure, bool usable);
};

// The entry's compressed bytes, in the blocks the extraction's input stage hands out.
class TExtractAhead::TJob::TInput : public TDecodeInput {
public:
    TInput(TJob& job, uint32_t& fills, int fd, uint64_t offset, uint64_t remaining, const uint8_t* head,
        size_t headBytes)
        : FJob(job)
        , FFills(fills)
        , FFd(fd)
        , FOffset(offset)
        , FRemaining(remaining)
        , FHead(head)
        , FHeadBytes(headBytes)
    {
    }
    size_t Fill(uint8_t* buf, size_t max) override
    {
        if (FRemaining == 0 || max == 0)
            return 0;
        {
            std::lock_guard<std::mutex> l(FJob.Lock);
            if (FJob.Abandoned)
                throw TStop();
        }
        // Where the extraction's input stage looks at cancel and messages.
        ++FFills;
        size_t n = std::min(max, ExtractBlockSize);
        if (n > FRemaining)
            n = static_cast<size_t>(FRemaining);
        FRemaining -= n;
        const size_t fromHead = std::min(n, FHeadBytes);
        std::memcpy(buf, FHead, fromHead);
        FHead += fromHead;
        FHeadBytes -= fromHead;
        if (n > fromHead && !ReadAt(FFd, buf + fromHead, n - fromHead, FOffset + fromHead))
            throw TPremature();
        FOffset += n;
        return n;
    }

private:
    TJob& FJob;
    uint32_t& FFills;
    int FFd;
    uint64_t FOffset;
    uint64_t FRemaining;
    const uint8_t* FHead;
    size_t FHeadBytes;
};

// Keeps the decoded blocks in slabs and hands each full slab over. Inflate decodes straight
// into the slab; stored data is copied in.
class TExtractAhead::TJob::TOutput : public TDecodeOutput, public TInflateTarget {
public:
    TOutput(TJob& job, TSlabStore& store)
        : FJob(job)
        , FStore(store)
        , FToFile(job.SizesOnly)
    {
        if (job.SizesOnly) {
            // The bytes only pass through on their way to the file: one buffer per worker.
            FSlab.Bytes.swap(FileSlab());
            FSlab.Bytes.clear();
            FSlab.Bytes.reserve(TSlabStore::Capacity);
        } else if (job.Entry.DeclaredSize >= SlabSize) {
            FSlab.Bytes = store.Get();
        } else {
            FSlab.Bytes.reserve(static_cast<size_t>(job.Entry.DeclaredSize) + ExtractBlockSize);
        }
    }
    // Runs when the job may be gone already: touches nothing of it.
    ~TOutput()
    {
        if (FToFile)
            FSlab.Bytes.swap(FileSlab());
    }
    TOutput(const TOutput&) = delete;
    TOutput& operator=(const TOutput&) = delete;
    void Put(const uint8_t* data, size_t n) override
    {
        FSlab.Bytes.insert(FSlab.Bytes.end(), data, data + n);
        Record(n);
    }
    uint8_t* Room() override
    {
        FUsed = FSlab.Bytes.size();
        FSlab.Bytes.resize(FUsed + ExtractBlockSize);
        return FSlab.Bytes.data() + FUsed;
    }
    void Filled(size_t n) override
    {
        FSlab.Bytes.resize(FUsed + n);
        if (n > 0)
            Record(n);
    }
    TSlab& Slab() { return FSlab; }
    uint32_t Fills = 0; // input blocks asked for since the last block put

private:
    void Record(size_t n)
    {
        FSlab.Blocks.push_back({ static_cast<uint32_t>(n), Fills });
        Fills = 0;
        FTotal += n;
        // The block that passes the declared size is kept: the extraction's output stage
        // refuses that very block.
        const bool tooLong = FTotal > FJob.Entry.DeclaredSize;
        if (FSlab.Bytes.size() >= SlabSize || tooLong) {
            FJob.Hand(FSlab);
            if (FSlab.Bytes.capacity() == 0)
                FSlab.Bytes = FStore.Get();
        }
        if (tooLong)
            throw TStop();
    }

    static TBytes& FileSlab()
    {
        thread_local TBytes bytes;
        return bytes;
    }

    TJob& FJob;
    TSlabStore& FStore;
    const bool FToFile;
    TSlab FSlab;
    uint64_t FTotal = 0;
    size_t FUsed = 0;
};

bool TExtractAhead::TJob::Save(TSlab& slab)
{
    size_t n = 0;
    for (const TBlock& b : slab.Blocks) {
        if (FileBytes + b.Size > Entry.DeclaredSize)
            break;
        FileBytes += b.Size;
        n += b.Size;
    }
    int error = 0;
    const bool ok = !ToFile
        || (!TReadyFileSeams::FailWrites.load() && WriteFull(FileFd, slab.Bytes.data(), n, error) == n);
    FileCrc = UpdateCrc(FileCrc, slab.Bytes.data(), n);
    slab.Crc = FileCrc;
    slab.Bytes.clear();
    FileFailed = FileFailed || !ok;
    return ok;
}

void TExtractAhead::TJob::Stamp()
{
    // As the extraction stamps a file it wrote itself: the time first, then the mode.
    const bool timed = ExactTime || Entry.HasDosTime;
    if (timed) {
        const struct timespec times[2]
            = { { 0, UTIME_OMIT }, { static_cast<time_t>(ExactTime ? *ExactTime : Entry.DosTime), 0 } };
        ::futimens(FileFd, times);
    }
    if (Entry.ApplyMode)
        ApplyEntryAttributes(FileFd, Entry.ExternalAttributes, Entry.VersionMadeBy);
    Stamped = true;
}

void TExtractAhead::TJob::Hand(TSlab& slab)
{
    if (SizesOnly && !Save(slab))
        throw TStop();
    std::unique_lock<std::mutex> l(Lock);
    if (!slab.Blocks.empty()) {
        if (SizesOnly) {
            TSlab sizes;
            sizes.Blocks.swap(slab.Blocks);
            sizes.Crc = slab.Crc;
            Ready.push_back(std::move(sizes));
        } else {
            ReadyBytes += slab.Bytes.size();
            Ready.push_back(std::move(slab));
            slab = TSlab();
        }
        Changed.notify_all();
    }
    Changed.wait(l, [this] { return Abandoned || ReadyBytes < JobQueueLimit; });
    if (Abandoned)
        throw TStop();
}

bool TExtractAhead::TJob::Begin()
{
    std::lock_guard<std::mutex> l(Lock);
    if (Abandoned) {
        // Taken over by the extraction before a worker came to it.
        HeaderKnown = true;
        Usable = false;
        End = Stopped;
        Finished = true;
        Changed.notify_all();
        return false;
    }
    Started = true;
    return true;
}

TDecodeResult TExtractAhead::TJob::ReadAndDecode(
    int fd, uint64_t archiveSize, int fileFolder, TOutput& out, bool& usable)
{
    const uint64_t at = Entry.LocalHeaderOffset;
    const uint64_t wanted
        = kLocalHeaderSize + kFirstReadSpare + std::min<uint64_t>(Entry.CompressedSize, ExtractBlockSize);
    const size_t first
        = static_cast<size_t>(std::min<uint64_t>(wanted, archiveSize > at ? archiveSize - at : 0));
    thread_local std::vector<uint8_t> head;
    head.resize(first);
    if (first < kLocalHeaderSize || !ReadAt(fd, head.data(), first, at)) {
        usable = false;
        return TDecodeResult::Done;
    }
    const size_t extraAt = kLocalHeaderSize + GetLe16(head.data() + 26);
    const size_t extraLength = GetLe16(head.data() + 28);
    const uint64_t dataAt = at + extraAt + extraLength;
    // Data the archive does not hold in full is left to the extraction, which reports it; so
    // is an extra field longer than the first read.
    usable = dataAt <= archiveSize && Entry.CompressedSize <= archiveSize - dataAt
        && extraAt + extraLength <= first;
    int64_t mtime = 0;
    const bool exact = usable && FindExtendedMtime(head.data() + extraAt, extraLength, mtime);
    {
        std::lock_guard<std::mutex> l(Lock);
        DataOffset = dataAt;
        if (exact)
            ExactTime = mtime;
        HeaderKnown = true;
        Usable = usable;
        Changed.notify_all();
    }
    if (usable && ToFile) {
        FileFd = CreateUnnamedFile(fileFolder);
        FileFailed = FileFd < 0;
    }
    if (!usable || FileFailed)
        return TDecodeResult::Done;
    const size_t skip = static_cast<size_t>(std::min<uint64_t>(dataAt - at, first));
    TInput in(*this, out.Fills, fd, dataAt, Entry.CompressedSize, head.data() + skip, first - skip);
    return Entry.Method == ZipMethodStored ? Unstore(in, out)
                                           : InflateStream(in, static_cast<TInflateTarget&>(out));
}

void TExtractAhead::TJob::Publish(
    TOutput& out, TEnd end, TDecodeResult result, std::exception_ptr failure, bool usable)
{
    std::lock_guard<std::mutex> l(Lock);
    if (!out.Slab().Blocks.empty() && SizesOnly) {
        TSlab sizes;
        sizes.Blocks.swap(out.Slab().Blocks);
        sizes.Crc = out.Slab().Crc;
        Ready.push_back(std::move(sizes));
    } else if (!out.Slab().Blocks.empty()) {
        ReadyBytes += out.Slab().Bytes.size();
        Ready.push_back(std::move(out.Slab()));
    }
    Usable = usable;
    HeaderKnown = true;
    End = end;
    Result = result;
    Failure = failure;
    TrailingFills = out.Fills;
    Finished = true;
    Changed.notify_all();
}

void TExtractAhead::TJob::Work(int fd, uint64_t archiveSize, int fileFolder, TSlabStore& store)
{
    if (!Begin())
        return;
    TEnd end = Decoded;
    TDecodeResult result = TDecodeResult::Done;
    std::exception_ptr failure;
    bool usable = true;
    TOutput out(*this, store);
    try {
        result = ReadAndDecode(fd, archiveSize, fileFolder, out, usable);
    } catch (const TStop&) {
        end = Stopped;
    } catch (const TPremature&) {
        end = Premature;
    } catch (...) {
        // Anything else the decoder raised is the extraction's to raise, at the same block.
        end = Failed;
        failure = std::current_exception();
    }
    if (ToFile && FileFd >= 0 && !FileFailed && Save(out.Slab()) && end == Decoded)
        Stamp();
    if (Discard)
        Save(out.Slab());
    Publish(out, end, result, failure, usable);
}

TExtractAhead::TExtractAhead(int fd, unsigned threads, int fileFolder)
    : FFd(fd)
    , FFileFolder(fileFolder)
    , FSlabs(std::make_unique<TSlabStore>())
    , FPool(std::make_unique<TWorkerPool>(std::max(threads, 1u)))
{
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        FArchiveSize = static_cast<uint64_t>(st.st_size);
    struct rlimit limit;
    if (fileFolder >= 0 && ::fstat(fileFolder, &st) == 0 && ::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        FFileDevice = st.st_dev;
        FFilesLimit = limit.rlim_cur == RLIM_INFINITY
            ? MaxJobsAhead
            : static_cast<size_t>(std::min<rlim_t>(limit.rlim_cur / kFileShareOfLimit, MaxJobsAhead));
    }
}

TExtractAhead::~TExtractAhead()
{
    for (auto& job : FJobs)
        Abandon(*job);
    FPool.reset();
    // The unnamed files nobody took vanish with the jobs.
    FJobs.clear();
    if (FFileFolder >= 0)
        ::close(FFileFolder);
}

void TExtractAhead::Plan(const TEntry& e)
{
    FPlanned.push_back(e);
}

void TExtractAhead::Abandon(TJob& job)
{
    {
        std::lock_guard<std::mutex> l(job.Lock);
        job.Abandoned = true;
        job.Ready.clear();
        job.ReadyBytes = 0;
        job.Changed.notify_all();
    }
    if (!job.Released) {
        job.Released = true;
        FInFlight -= job.Weight;
        --FActive;
    }
}

void TExtractAhead::DropFinished()
{
    while (!FJobs.empty() && FJobs.front()->Released) {
        TJob& job = *FJobs.front();
        {
            std::lock_guard<std::mutex> l(job.Lock);
            if (!job.Finished)
                return;
        }
        if (job.ToFile)
            --FFiles;
        FJobs.pop_front();
    }
}

void TExtractAhead::Start(std::vector<TJob*> batch)
{
    const int fd = FFd;
    const uint64_t size = FArchiveSize;
    const int folder = FFileFolder;
    TSlabStore* store = FSlabs.get();
    FPool->Submit([batch = std::move(batch), fd, size, folder, store] {
        for (TJob* job : batch)
            job->Work(fd, size, folder, *store);
    });
}

void TExtractAhead::Advance(int index)
{
    for (auto& job : FJobs) {
        if (job->Entry.Index >= index)
            break;
        if (!job->Released)
            Abandon(*job);
    }
    DropFinished();
    while (!FPlanned.empty() && FPlanned.front().Index < index)
        FPlanned.pop_front();
    // New jobs go out in batches once half the room is free: one hand-over to a worker
    // (and one wake-up) per batch instead of one per small entry.
    if (FActive > 0 && (FActive > MaxJobsAhead / 2 || FInFlight > BudgetBytes / 2))
        return;
    std::vector<TJob*> batch;
    uint64_t batchBytes = 0;
    while (!FPlanned.empty() && FActive < MaxJobsAhead) {
        const TEntry& e = FPlanned.front();
        const bool toFile
            = e.ToFile && FFileFolder >= 0 && e.DeclaredSize <= FileAheadMax && FFiles < FFilesLimit;
        auto job = std::make_unique<TJob>(e, toFile);
        if (FInFlight > 0 && FInFlight + job->Weight > BudgetBytes)
            break;
        FPlanned.pop_front();
        if (toFile)
            ++FFiles;
        FInFlight += job->Weight;
        ++FActive;
        batch.push_back(job.get());
        batchBytes += job->Entry.DeclaredSize;
        FJobs.push_back(std::move(job));
        if (batch.size() >= BatchEntries || batchBytes >= BatchBytes) {
            Start(std::move(batch));
            batch.clear();
            batchBytes = 0;
        }
    }
    if (!batch.empty())
        Start(std::move(batch));
}

TExtractAhead::TJob* TExtractAhead::Take(const TEntry& e)
{
    TJob* found = nullptr;
    for (auto& job : FJobs) {
        if (job->Entry.Index > e.Index)
            break;
        if (job->Entry.Index == e.Index && !job->Released)
            found = job.get();
    }
    if (!found)
        return nullptr;
    const TEntry& p = found->Entry;
    bool same = p.LocalHeaderOffset == e.LocalHeaderOffset && p.CompressedSize == e.CompressedSize
        && p.DeclaredSize == e.DeclaredSize && p.Method == e.Method;
    if (same) {
        std::unique_lock<std::mutex> l(found->Lock);
        if (!found->Started && p.DeclaredSize <= StealMax) {
            same = false;
        } else if (found->ToFile) {
            found->Changed.wait(l, [found] { return found->Finished; });
            same = found->Usable && !found->FileFailed && found->FileFd >= 0;
        } else {
            found->Changed.wait(l, [found] { return found->HeaderKnown; });
            same = found->Usable;
        }
    }
    if (!same) {
        Abandon(*found);
        return nullptr;
    }
    return found;
}

uint64_t TExtractAhead::DataOffset(const TJob& job)
{
    return job.DataOffset;
}

std::optional<int64_t> TExtractAhead::ExactTime(const TJob& job)
{
    return job.ExactTime;
}

bool TExtractAhead::WroteFile(const TJob& job)
{
    return job.ToFile;
}

bool TExtractAhead::Stamped(const TJob& job)
{
    return job.Stamped;
}

int TExtractAhead::TakeFile(TJob& job)
{
    const int fd = job.FileFd;
    job.FileFd = -1;
    return fd;
}

TDecodeResult TExtractAhead::Replay(TJob& job, TExtractOutput& out, const std::function<void()>& tick)
{
    struct TGuard {
        TExtractAhead& self;
        TJob& job;
        ~TGuard() { self.Abandon(job); }
    } guard { *this, job };
    for (;;) {
        TJob::TSlab slab;
        {
            // No tick while waiting: the decoder's next block is never far off, and the
            // checks must fall where decoding on this thread would make them.
            std::unique_lock<std::mutex> l(job.Lock);
            job.Changed.wait(l, [&job] { return !job.Ready.empty() || job.Finished; });
            if (job.Ready.empty())
                break;
            slab = std::move(job.Ready.front());
            job.Ready.pop_front();
            job.ReadyBytes -= slab.Bytes.size();
            job.Changed.notify_all();
        }
        const uint8_t* p = slab.Bytes.data();
        // The CRC of the blocks the output stage takes: a block it refuses can only be the last.
        if (job.SizesOnly)
            out.SetCrc(~slab.Crc);
        for (const TJob::TBlock& b : slab.Blocks) {
            for (uint32_t k = 0; k < b.Fills; ++k)
                tick();
            if (job.SizesOnly) {
                out.PutWritten(b.Size);
            } else {
                out.Put(p, b.Size);
                p += b.Size;
            }
        }
        FSlabs->Give(std::move(slab.Bytes));
    }
    for (uint32_t k = 0; k < job.TrailingFills; ++k)
        tick();
    // Finished: Lock is no longer needed for the outcome, the worker is done with it.
    switch (job.End) {
    case TJob::Decoded:
        return job.Result;
    case TJob::Premature:
        throw EFatalUnzipError(EngineText::kPrematureEnd);
    case TJob::Failed:
        std::rethrow_exception(job.Failure);
    case TJob::Stopped:
        break;
    }
    // Stopped only for data past the declared size, whose block out refused above.
    return TDecodeResult::DataError;
}

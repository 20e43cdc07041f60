#include "engine/vmExtractAhead.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/vmByteOrder.h"
#include "engine/vmEngineTexts.h"
#include "engine/vmInflate.h"
#include "engine/vmZipExceptions.h"

namespace {

constexpr size_t kLocalHeaderSize = 30;
// Read with the local header in one call: the name, a usual extra field and the whole data
// of a small entry.
constexpr size_t kFirstReadSpare = 512;

// Stops a job's decoder: abandoned, or its data ran past the declared size.
struct TStop { };
// The archive ended before the entry's data.
struct TPremature { };

bool ReadAt(int fd, uint8_t* buf, size_t n, uint64_t offset)
{
    while (n > 0) {
        const ssize_t got = ::pread(fd, buf, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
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
    };
    enum TEnd { Decoded, Stopped, Premature, Failed };

    explicit TJob(const TEntry& e)
        : Entry(e)
        , Weight(static_cast<size_t>(std::min<uint64_t>(e.DeclaredSize, JobQueueLimit)) + SlabSize)
    {
    }

    void Work(int fd, uint64_t archiveSize, TSlabStore& store);

    const TEntry Entry;
    const size_t Weight;
    bool Released = false; // its weight no longer counts (extraction's thread only)

    std::mutex Lock;
    std::condition_variable Changed;
    // Guarded by Lock:
    bool HeaderKnown = false;
    bool Usable = true; // false: the extraction decodes the entry itself
    uint64_t DataOffset = 0;
    std::deque<TSlab> Ready;
    size_t ReadyBytes = 0;
    bool Abandoned = false;
    bool Finished = false;
    TEnd End = Decoded;
    TDecodeResult Result = TDecodeResult::Done;
    std::exception_ptr Failure;
    uint32_t TrailingFills = 0; // input blocks asked for after the last block put

private:
    class TInput;
    class TOutput;
    // Hands a slab to the extraction; waits while enough is ready. Throws TStop when abandoned.
    void Hand(TSlab& slab);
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
    {
        if (job.Entry.DeclaredSize >= SlabSize)
            FSlab.Bytes = store.Get();
        else
            FSlab.Bytes.reserve(static_cast<size_t>(job.Entry.DeclaredSize) + ExtractBlockSize);
    }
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
            FSlab.Bytes = FStore.Get();
        }
        if (tooLong)
            throw TStop();
    }

    TJob& FJob;
    TSlabStore& FStore;
    TSlab FSlab;
    uint64_t FTotal = 0;
    size_t FUsed = 0;
};

void TExtractAhead::TJob::Hand(TSlab& slab)
{
    std::unique_lock<std::mutex> l(Lock);
    if (!slab.Blocks.empty()) {
        ReadyBytes += slab.Bytes.size();
        Ready.push_back(std::move(slab));
        slab = TSlab();
        Changed.notify_all();
    }
    Changed.wait(l, [this] { return Abandoned || ReadyBytes < JobQueueLimit; });
    if (Abandoned)
        throw TStop();
}

void TExtractAhead::TJob::Work(int fd, uint64_t archiveSize, TSlabStore& store)
{
    TEnd end = Decoded;
    TDecodeResult result = TDecodeResult::Done;
    std::exception_ptr failure;
    bool usable = true;
    TOutput out(*this, store);
    try {
        // The local header and, for a small entry, all its data in one read.
        const uint64_t at = Entry.LocalHeaderOffset;
        const uint64_t wanted
            = kLocalHeaderSize + kFirstReadSpare + std::min<uint64_t>(Entry.CompressedSize, ExtractBlockSize);
        const size_t first
            = static_cast<size_t>(std::min<uint64_t>(wanted, archiveSize > at ? archiveSize - at : 0));
        thread_local std::vector<uint8_t> head;
        head.resize(first);
        if (first < kLocalHeaderSize || !ReadAt(fd, head.data(), first, at)) {
            usable = false;
        } else {
            const uint64_t dataAt
                = at + kLocalHeaderSize + GetLe16(head.data() + 26) + GetLe16(head.data() + 28);
            // Data the archive does not hold in full is left to the extraction, which reports it.
            usable = dataAt <= archiveSize && Entry.CompressedSize <= archiveSize - dataAt;
            {
                std::lock_guard<std::mutex> l(Lock);
                DataOffset = dataAt;
                HeaderKnown = true;
                Usable = usable;
                Changed.notify_all();
            }
            if (usable) {
                const size_t skip = static_cast<size_t>(std::min<uint64_t>(dataAt - at, first));
                TInput in(
                    *this, out.Fills, fd, dataAt, Entry.CompressedSize, head.data() + skip, first - skip);
                result = Entry.Method == 0 ? Unstore(in, out)
                                           : InflateStream(in, static_cast<TInflateTarget&>(out));
            }
        }
    } catch (const TStop&) {
        end = Stopped;
    } catch (const TPremature&) {
        end = Premature;
    } catch (...) {
        // Anything else the decoder raised is the extraction's to raise, at the same block.
        end = Failed;
        failure = std::current_exception();
    }
    std::lock_guard<std::mutex> l(Lock);
    if (!out.Slab().Blocks.empty()) {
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

TExtractAhead::TExtractAhead(int fd, unsigned threads)
    : FFd(fd)
    , FSlabs(std::make_unique<TSlabStore>())
    , FPool(std::make_unique<TWorkerPool>(std::max(threads, 1u)))
{
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        FArchiveSize = static_cast<uint64_t>(st.st_size);
}

TExtractAhead::~TExtractAhead()
{
    for (auto& job : FJobs)
        Abandon(*job);
    FPool.reset();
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
        FJobs.pop_front();
    }
}

void TExtractAhead::Start(std::vector<TJob*> batch)
{
    const int fd = FFd;
    const uint64_t size = FArchiveSize;
    TSlabStore* store = FSlabs.get();
    FPool->Submit([batch = std::move(batch), fd, size, store] {
        for (TJob* job : batch)
            job->Work(fd, size, *store);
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
        auto job = std::make_unique<TJob>(FPlanned.front());
        if (FInFlight > 0 && FInFlight + job->Weight > BudgetBytes)
            break;
        FPlanned.pop_front();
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

TExtractAhead::TJob* TExtractAhead::Take(const TEntry& e, uint64_t dataOffset)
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
        found->Changed.wait(l, [found] { return found->HeaderKnown; });
        same = found->Usable && found->DataOffset == dataOffset;
    }
    if (!same) {
        Abandon(*found);
        return nullptr;
    }
    return found;
}

TDecodeResult TExtractAhead::Replay(TJob& job, TDecodeOutput& out, const std::function<void()>& tick)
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
        for (const TJob::TBlock& b : slab.Blocks) {
            for (uint32_t k = 0; k < b.Fills; ++k)
                tick();
            out.Put(p, b.Size);
            p += b.Size;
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

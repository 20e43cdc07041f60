/*
 * Compresses one source into a single raw deflate stream using pool workers while keeping the
 * output in source order. The caller's thread reads chunks, and each chunk goes to a worker that
 * computes its CRC-32 and compresses it on its own. The caller then waits for the oldest chunk,
 * writes it and folds its CRC into the total. TChunksInFlight holds the submitted chunks oldest
 * first, plus a free list so that chunk buffers are reused. An empty final block written at the
 * end closes the stream.
 */
#include "engine/vmParallelDeflate.h"

#include "engine/vmDeflate.h"

#include <deque>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

// How often the caller's thread looks up from waiting for a worker.
constexpr auto kTickInterval = 20ms;
// Chunks in flight per worker: one being compressed, one waiting for it.
constexpr unsigned kChunksPerWorker = 2;

struct TChunk {
    std::vector<uint8_t> in;
    // The bytes actually read; in keeps DeflateChunkSize bytes, so only the first length of them
    // count.
    size_t length = 0;
    std::vector<uint8_t> out;
    uint32_t crc = 0;
    TJobState state;
};

// Fills buf from the source unless it ends first; returns the bytes read.
size_t ReadChunk(const TChunkedDeflateCallbacks& cb, uint8_t* buf, size_t n)
{
    size_t got = 0;
    // Read may return fewer bytes than asked, so it is called again until the buffer is full or
    // Read returns 0.
    while (got < n) {
        const size_t step = cb.Read(buf + got, n - got);
        if (step == 0)
            break;
        got += step;
    }
    return got;
}

// The chunks handed to workers, oldest first; on the way out (an exception included) it
// waits until no worker holds one.
class TChunksInFlight {
public:
    ~TChunksInFlight()
    {
        // Runs when a callback or Wait throws too, so no chunk is freed while its job may still
        // touch it.
        for (auto& c : FQueue)
            c->state.WaitQuietly();
    }
    bool Empty() const { return FQueue.empty(); }
    size_t Size() const { return FQueue.size(); }
    std::unique_ptr<TChunk> TakeFree()
    {
        if (FFree.empty())
            return std::make_unique<TChunk>();
        auto c = std::move(FFree.back());
        FFree.pop_back();
        return c;
    }
    void GiveBack(std::unique_ptr<TChunk> c) { FFree.push_back(std::move(c)); }
    TChunk& Push(std::unique_ptr<TChunk> c)
    {
        FQueue.push_back(std::move(c));
        return *FQueue.back();
    }
    TChunk& Oldest() { return *FQueue.front(); }
    void RetireOldest()
    {
        // The retired chunk goes to the free list, and its vectors keep their capacity for the
        // next read.
        FFree.push_back(std::move(FQueue.front()));
        FQueue.pop_front();
    }

private:
    std::deque<std::unique_ptr<TChunk>> FQueue;
    std::vector<std::unique_ptr<TChunk>> FFree;
};

} // namespace

TChunkedDeflateResult DeflateInChunks(TWorkerPool& pool, int packLevel, const TChunkedDeflateCallbacks& cb)
{
    TChunkedDeflateResult result;
    TChunksInFlight chunks;
    // For example, 4 threads allow 8 chunks read ahead and in flight.
    const size_t limit = static_cast<size_t>(pool.Threads()) * kChunksPerWorker;
    bool ended = false;
    while (!ended || !chunks.Empty()) {
        while (!ended && chunks.Size() < limit) {
            auto c = chunks.TakeFree();
            c->in.resize(DeflateChunkSize);
            c->length = ReadChunk(cb, c->in.data(), DeflateChunkSize);
            // A short chunk ends the reading. A source of exactly whole chunks ends instead with
            // an empty read, and that chunk is handed back unsubmitted.
            ended = c->length < DeflateChunkSize;
            if (c->length == 0) {
                chunks.GiveBack(std::move(c));
                break;
            }
            result.BytesRead += c->length;
            TChunk& chunk = chunks.Push(std::move(c));
            // A reused chunk's record is still finished from its last job, so it must be reset
            // before the new job is queued.
            chunk.state.Reset();
            // The job holds a reference to the chunk; this is sound because the unique_ptr keeps
            // its address fixed and the chunk is retired only after Wait.
            pool.Run(chunk.state, [&chunk, packLevel] {
                chunk.crc = Crc32Update(0, chunk.in.data(), chunk.length);
                ThreadDeflater(packLevel).Compress(chunk.in.data(), chunk.length, false, chunk.out);
            });
            if (cb.Tick)
                cb.Tick();
        }
        if (chunks.Empty())
            break;
        TChunk& oldest = chunks.Oldest();
        // Ticks while waiting and rethrows any exception the job ended with.
        oldest.state.Wait(cb.Tick, kTickInterval);
        cb.Write(oldest.out.data(), oldest.out.size());
        result.BytesWritten += oldest.out.size();
        // Joins the chunk's CRC onto the running one using the chunk length, so the result equals
        // the CRC over all bytes read.
        result.Crc32 = Crc32Combine(result.Crc32, oldest.crc, oldest.length);
        chunks.RetireOldest();
    }
    cb.Write(DeflateEmptyFinalBlock, sizeof DeflateEmptyFinalBlock);
    result.BytesWritten += sizeof DeflateEmptyFinalBlock;
    return result;
}

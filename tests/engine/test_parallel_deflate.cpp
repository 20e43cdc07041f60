// A large source compressed in chunks on several workers: one valid stream whatever the
// number of threads, byte for byte the same, with the CRC-32 of the whole, nearly as small
// as one stream, and a cancel or failure that leaves no worker behind.
#include "engine/raw_deflate_util.h"
#include "engine/vmDeflate.h"
#include "engine/vmParallelDeflate.h"
#include "engine/vmZipExceptions.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <stdexcept>
#include <string>

namespace {

using TBytes = std::vector<uint8_t>;

// Prose-like text: words from a skewed vocabulary, so that matches reach far back.
TBytes Text(size_t n, uint32_t seed)
{
    // Seeding the generator makes the same seed give the same text every run, so streams from
    // separate calls can be compared byte for byte.
    std::mt19937 rng(seed);
    std::vector<std::string> words;
    // Builds 3000 words of 2 to 9 lowercase letters, since len is 2 + rng() % 8.
    for (int i = 0; i < 3000; ++i) {
        std::string w;
        for (unsigned k = 0, len = 2 + rng() % 8; k < len; ++k)
            w += static_cast<char>('a' + rng() % 26);
        words.push_back(w);
    }
    TBytes d;
    d.reserve(n + 16);
    while (d.size() < n) {
        // The index is a product of two draws, at most 49 * 59 = 2891, so it stays below 3000. A
        // zero in either draw gives index 0, which makes low indices much more frequent than high
        // ones.
        const std::string& w = words[std::min<size_t>(words.size() - 1, rng() % 50 * (rng() % 60))];
        d.insert(d.end(), w.begin(), w.end());
        // About one separator in twelve is a newline. The rest are spaces.
        d.push_back(rng() % 12 == 0 ? '\n' : ' ');
    }
    // The last word can run past n, so the text is cut to exactly n bytes.
    d.resize(n);
    return d;
}

// Holds what one compression produced: the engine's result, every Write in call order, and how
// many times Tick was called.
struct TRun {
    TChunkedDeflateResult result;
    TBytes stream;
    int ticks = 0;
};

// Reads data in odd-sized steps, as a file read may return less than asked.
TRun Compress(const TBytes& data, unsigned threads, int level)
{
    // Each call gets its own pool, so no worker state carries over between runs.
    TWorkerPool pool(threads);
    TRun run;
    size_t pos = 0;
    TChunkedDeflateCallbacks cb;
    cb.Read = [&](uint8_t* buf, size_t n) {
        // Each read is capped at 300001 bytes and at what is left, so reads rarely end on a chunk
        // boundary and chunks must be assembled from several reads. Once pos reaches the end,
        // every read returns 0.
        n = std::min({ n, data.size() - pos, size_t { 300001 } });
        std::copy_n(data.data() + pos, n, buf);
        pos += n;
        return n;
    };
    cb.Write = [&](const uint8_t* p, size_t n) { run.stream.insert(run.stream.end(), p, p + n); };
    cb.Tick = [&] { ++run.ticks; };
    run.result = DeflateInChunks(pool, level, cb);
    return run;
}

} // namespace

TEST(ParallelDeflate, SameStreamForEveryThreadCount)
{
    // Two full chunks plus 12345 bytes gives three chunks, the last one partial. This matches the
    // lower bound of three ticks below.
    const TBytes data = Text(2 * DeflateChunkSize + 12345, 1);
    for (int level : { 1, 6 }) {
        const TRun one = Compress(data, 1, level);
        EXPECT_EQ(one.result.BytesRead, data.size());
        EXPECT_EQ(one.result.BytesWritten, one.stream.size());
        // The reference is zlib's one-shot CRC of the whole source, so Crc32 must cover every
        // chunk, not only the last one.
        EXPECT_EQ(one.result.Crc32, crc32(0, data.data(), static_cast<uInt>(data.size())));
        EXPECT_EQ(RawInflated(one.stream, data.size()), data) << "level " << level;
        EXPECT_GE(one.ticks, 3); // at least once per chunk
        for (unsigned threads : { 2u, 5u }) {
            const TRun many = Compress(data, threads, level);
            // Each multi-threaded stream is compared with the single-thread stream of the same
            // level, so neither chunk layout nor output order may depend on the worker count.
            EXPECT_EQ(many.stream, one.stream) << threads << " threads, level " << level;
            EXPECT_EQ(many.result.Crc32, one.result.Crc32);
        }
    }
}

TEST(ParallelDeflate, ChunkedStreamIsNearlyAsSmallAsOneStream)
{
    const TBytes data = Text(6 * DeflateChunkSize, 2);
    TDeflater whole(6);
    TBytes one;
    whole.Compress(data.data(), data.size(), true, one);
    const TRun chunked = Compress(data, 2, 6);
    // The 1.003 factor allows the chunked stream to be at most 0.3 percent larger than one
    // TDeflater stream over the same six chunks at level 6.
    EXPECT_LE(static_cast<double>(chunked.stream.size()), static_cast<double>(one.size()) * 1.003);
}

TEST(ParallelDeflate, SourcesOfEverySizeAroundAChunk)
{
    const TBytes data = Text(2 * DeflateChunkSize + 1, 3);
    // The sizes cover an empty source, one byte, one below, at and above a single chunk, and two
    // chunks plus one byte. The final chunk is therefore sometimes full, sometimes a single byte,
    // and sometimes absent.
    for (size_t n : { size_t { 0 }, size_t { 1 }, DeflateChunkSize - 1, DeflateChunkSize,
             DeflateChunkSize + 1, 2 * DeflateChunkSize + 1 }) {
        const TBytes part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        const TRun run = Compress(part, 2, 6);
        EXPECT_EQ(RawInflated(run.stream, n), part) << n << " bytes";
        EXPECT_EQ(run.result.Crc32, crc32(0, part.data(), static_cast<uInt>(n)));
    }
}

TEST(ParallelDeflate, ACancelOrAFailureLeavesNoWorkerBehind)
{
    const TBytes data = Text(6 * DeflateChunkSize, 4);
    struct TCase {
        const char* name;
        // Each counter is compared before it is incremented, so a value k throws on call k + 1,
        // for example 3 throws on the fourth tick. The value -1 never matches because counters
        // start at 0.
        int throwAtTick; // -1: never
        int throwAtWrite;
        int throwAtRead;
    };
    // Each case throws from a different callback: the fourth tick, the third write, or the sixth
    // read.
    for (const TCase& c :
        { TCase { "tick", 3, -1, -1 }, TCase { "write", -1, 2, -1 }, TCase { "read", -1, -1, 5 } }) {
        // The pool is destroyed at the end of each iteration, after DeflateInChunks has already
        // thrown.
        TWorkerPool pool(3);
        int ticks = 0, writes = 0, reads = 0;
        size_t pos = 0;
        TChunkedDeflateCallbacks cb;
        cb.Read = [&](uint8_t* buf, size_t n) {
            if (reads++ == c.throwAtRead)
                throw EFatalUnzipError("read failed");
            // Unlike Compress, reads here are not capped, so each one returns as much as was asked
            // for.
            n = std::min(n, data.size() - pos);
            std::copy_n(data.data() + pos, n, buf);
            pos += n;
            return n;
        };
        cb.Write = [&](const uint8_t*, size_t) {
            if (writes++ == c.throwAtWrite)
                throw ENotEnoughRoom("full");
        };
        cb.Tick = [&] {
            if (ticks++ == c.throwAtTick)
                throw EUserCanceled("User Aborted Operation");
        };
        // std::exception is accepted, so the test checks that something is thrown, not which of
        // the three types reaches the caller.
        EXPECT_THROW(DeflateInChunks(pool, 6, cb), std::exception) << c.name;
    }
}

TEST(ParallelDeflate, Crc32MatchesZlibAndCombines)
{
    const TBytes data = Text(100000, 5);
    const uint32_t expected = crc32(0, data.data(), static_cast<uInt>(data.size()));
    EXPECT_EQ(Crc32Update(0, data.data(), data.size()), expected);
    // The source is split at byte 777. a is the CRC of the head and b the CRC of the tail, each
    // started from 0.
    const uint32_t a = Crc32Update(0, data.data(), 777);
    const uint32_t b = Crc32Update(0, data.data() + 777, data.size() - 777);
    EXPECT_EQ(Crc32Update(a, data.data() + 777, data.size() - 777), expected);
    // The third argument of Crc32Combine is the length of the second piece only, not the total
    // length.
    EXPECT_EQ(Crc32Combine(a, b, data.size() - 777), expected);
    // A fixed value checks the function independently of zlib.
    EXPECT_EQ(Crc32Update(0, "abc", 3), 0x352441C2u);
}

TEST(ParallelDeflate, LevelsKeepTheirOrder)
{
    // The mapping must never decrease from one level to the next over 1 to 9.
    for (int level = 2; level <= 9; ++level)
        EXPECT_GE(LibdeflateLevelFor(level), LibdeflateLevelFor(level - 1));
    // Levels outside 1 to 9 are clamped: 0 maps like 1, and 42 maps like 9.
    EXPECT_EQ(LibdeflateLevelFor(0), LibdeflateLevelFor(1));
    EXPECT_EQ(LibdeflateLevelFor(42), LibdeflateLevelFor(9));
}

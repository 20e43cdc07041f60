// Separately compressed pieces joined into one deflate stream: every kind of block (stored,
// fixed, dynamic, long codes) from both libraries, pieces of any size, and refusal of
// anything that is not one complete stream.
#include "engine/raw_deflate_util.h"
#include "engine/vmDeflateJoin.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

using TBytes = std::vector<uint8_t>;

// Raw deflate of n bytes at p with libdeflate at the given level, cut down to the bytes the
// compressor actually wrote.
TBytes Libdeflate(int level, const uint8_t* p, size_t n)
{
    // One compressor per level for the whole test program: making one costs more than using it.
    static std::map<int, std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)>>
        compressors;
    // One compressor is created per level on first use and freed at program exit by the deleter.
    auto it = compressors.find(level);
    if (it == compressors.end())
        it = compressors
                 .emplace(level,
                     std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)>(
                         libdeflate_alloc_compressor(level), libdeflate_free_compressor))
                 .first;
    libdeflate_compressor* c = it->second.get();
    // Sized by the bound for n bytes, so compression cannot run out of room; a result of 0 bytes
    // would mean it did.
    TBytes out(libdeflate_deflate_compress_bound(c, n));
    out.resize(libdeflate_deflate_compress(c, p, n, out.data(), out.size()));
    return out;
}

// Text with a long tail of rare words (long Huffman codes), runs, binary and random stretches.
TBytes Mixed(size_t n, uint32_t seed)
{
    // Fixed seed: the same n and seed give the same bytes on every run.
    std::mt19937 rng(seed);
    TBytes d;
    d.reserve(n);
    while (d.size() < n) {
        switch (rng() % 4) {
        case 0:
            for (int w = 0; w < 200; ++w) {
                const unsigned len = 1 + rng() % 9;
                // About one word in a hundred is rare: bytes from 26 to 225 rising by position, at
                // most 233. Common words use 'a' plus (0..6)*(0..3), a small skewed alphabet.
                const unsigned rare = rng() % 100 == 0 ? 26 + rng() % 200 : 0;
                for (unsigned k = 0; k < len; ++k)
                    d.push_back(static_cast<uint8_t>(rare ? rare + k : 'a' + (rng() % 7) * (rng() % 4)));
                d.push_back(' ');
            }
            break;
        case 1:
            // A run of up to 2999 copies of one byte.
            d.insert(d.end(), rng() % 3000, static_cast<uint8_t>(rng()));
            break;
        case 2:
            for (int k = 0; k < 2000; ++k)
                d.push_back(static_cast<uint8_t>(rng()));
            break;
        default:
            // Produces 500 four-byte little-endian values, each rising by less than 40: slowly
            // changing binary data.
            for (uint32_t k = 0, v = rng(); k < 500; ++k, v += rng() % 40)
                for (int b = 0; b < 4; ++b)
                    d.push_back(static_cast<uint8_t>(v >> (8 * b)));
        }
    }
    // The last stretch can overshoot n; this trims the result to exactly n.
    d.resize(n);
    return d;
}

} // namespace

TEST(DeflateJoin, PiecesFromEveryCompressorJoinIntoOneStream)
{
    const TBytes data = Mixed(1500000, 11);
    struct TCase {
        std::string name;
        std::function<TBytes(const uint8_t*, size_t)> compress;
    };
    const std::vector<TCase> cases = {
        { "libdeflate 1", [](auto p, auto n) { return Libdeflate(1, p, n); } },
        { "libdeflate 6", [](auto p, auto n) { return Libdeflate(6, p, n); } },
        { "libdeflate 12", [](auto p, auto n) { return Libdeflate(12, p, n); } },
        { "zlib stored", [](auto p, auto n) { return RawDeflated(p, n, 0, Z_DEFAULT_STRATEGY); } },
        { "zlib fixed", [](auto p, auto n) { return RawDeflated(p, n, 6, Z_FIXED); } },
        { "zlib huffman only", [](auto p, auto n) { return RawDeflated(p, n, 6, Z_HUFFMAN_ONLY); } },
    };
    for (const TCase& c : cases) {
        // Small pieces are taken only 50 times (50 and 38,850 bytes in total) to keep the run
        // short. Larger pieces cover all 1,500,000 bytes, e.g. 1 MiB gives two pieces: 1,048,576
        // and 451,424 bytes.
        for (size_t piece : { size_t { 1 }, size_t { 777 }, size_t { 65536 }, size_t { 1u << 20 } }) {
            const size_t total = piece < 1000 ? 50 * piece : data.size();
            TBytes joined;
            for (size_t off = 0; off < total; off += piece) {
                const size_t n = std::min(piece, total - off);
                TBytes s = c.compress(data.data() + off, n);
                // Every piece but the last is made joinable; the last keeps its ending, so the
                // joined bytes form one complete stream.
                if (off + n < total) {
                    ASSERT_TRUE(MakeJoinable(s)) << c.name << " piece " << piece << " at " << off;
                }
                joined.insert(joined.end(), s.begin(), s.end());
            }
            // Inflating the joined bytes must give exactly the input of the pieces, in order.
            EXPECT_EQ(RawInflated(joined, total), TBytes(data.begin(), data.begin() + total))
                << c.name << " in pieces of " << piece;
        }
    }
}

TEST(DeflateJoin, AnEmptyStreamJoinsToo)
{
    const TBytes text(5000, 'x');
    // Compressing nothing still yields a stream with a final block, and that block must be
    // accepted too.
    TBytes empty = Libdeflate(6, nullptr, 0);
    ASSERT_TRUE(MakeJoinable(empty));
    TBytes rest = Libdeflate(6, text.data(), text.size());
    empty.insert(empty.end(), rest.begin(), rest.end());
    EXPECT_EQ(RawInflated(empty, text.size()), text);
}

TEST(DeflateJoin, RefusesWhatIsNotOneCompleteStream)
{
    const TBytes data = Mixed(200000, 5);
    const TBytes good = Libdeflate(6, data.data(), data.size());
    uint64_t finalBit = 0, endBit = 0;
    // Finds the bit where the final block starts and the bit where the stream ends.
    ASSERT_TRUE(FindFinalBlock(good.data(), good.size(), finalBit, endBit));
    // The stream must end within its last byte, e.g. endBit 8001 rounds up to 1001 bytes; any
    // later bytes would be trailing data.
    EXPECT_EQ((endBit + 7) / 8, good.size());

    // Each cut stream (empty, one byte, half, one byte short) must be refused and keep its length.
    for (size_t cut : { size_t { 0 }, size_t { 1 }, good.size() / 2, good.size() - 1 }) {
        TBytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(MakeJoinable(truncated)) << "cut at " << cut;
        EXPECT_EQ(truncated.size(), cut);
    }
    TBytes trailing = good;
    trailing.push_back(0x55);
    // Bytes after the end of the stream are refused as well.
    EXPECT_FALSE(MakeJoinable(trailing));
    EXPECT_EQ(trailing.size(), good.size() + 1);

    std::mt19937 rng(3);
    for (int round = 0; round < 2000; ++round) {
        TBytes noise(1 + rng() % 600);
        for (auto& b : noise)
            b = static_cast<uint8_t>(rng());
        TBytes copy = noise;
        // Random bytes may happen to parse as a complete stream, so acceptance is allowed; a
        // refusal must leave the bytes exactly as they were.
        if (!MakeJoinable(copy)) {
            EXPECT_EQ(copy, noise);
        }
    }
}

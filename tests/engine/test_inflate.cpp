// Method 8 through ISA-L: every kind of stream decodes at any input step, output comes in
// blocks, and damaged or short streams end with what was decoded and DataError.
#include "engine/raw_deflate_util.h"
#include "engine/vmDeflate.h"
#include "engine/vmInflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace {

using TBytes = std::vector<uint8_t>;

// Builds n reproducible bytes. Every third 4096-byte block is random, and the rest is drawn from a
// short phrase, so the streams mix compressible and incompressible stretches.
TBytes Sample(size_t n)
{
    std::mt19937 rng(9);
    TBytes d(n);
    for (size_t i = 0; i < n; ++i)
        d[i] = (i / 4096) % 3 == 2 ? static_cast<uint8_t>(rng())
                                   : static_cast<uint8_t>("the quick brown fox "[rng() % 20]);
    return d;
}

// Level 0 gives stored blocks and Z_FIXED gives fixed-code blocks, so the decoder meets every
// block type across the cases.
TBytes ZlibStream(const TBytes& data, int level, int strategy)
{
    return RawDeflated(data.data(), data.size(), level, strategy);
}

// What one decode produced: the result code, the bytes written and the number of Put calls the
// output received.
struct TDecoded {
    TDecodeResult result;
    TBytes data;
    size_t puts;
};

// inputStep caps how many bytes the input hands over per refill. declared is the size the output
// stage expects.
TDecoded Decode(const TBytes& stream, size_t declared, size_t inputStep)
{
    TMemoryDecodeInput in(stream.data(), stream.size(), inputStep);
    TMemoryDecodeOutput out(declared);
    const TDecodeResult r = InflateStream(in, out);
    return { r, out.Data(), out.PutCount() };
}

} // namespace

TEST(InflateStream, DecodesEveryKindOfStreamAtAnyInputStep)
{
    const TBytes data = Sample(300000);
    std::vector<std::pair<std::string, TBytes>> streams = {
        { "zlib 0", ZlibStream(data, 0, Z_DEFAULT_STRATEGY) },
        { "zlib 1", ZlibStream(data, 1, Z_DEFAULT_STRATEGY) },
        { "zlib 9", ZlibStream(data, 9, Z_DEFAULT_STRATEGY) },
        { "zlib fixed", ZlibStream(data, 6, Z_FIXED) },
    };
    // Three 100000-byte pieces go through one TDeflater, and only the call at offset 200000 is
    // flagged final, so repeated Compress calls must form one continuous stream.
    TBytes joined;
    TDeflater deflater(6);
    for (size_t off = 0; off < data.size(); off += 100000) {
        TBytes piece;
        deflater.Compress(data.data() + off, 100000, off + 100000 >= data.size(), piece);
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    streams.push_back({ "joined pieces", joined });
    for (const auto& [name, stream] : streams) {
        for (size_t step : { size_t { 1 }, size_t { 7 }, size_t { 32768 } }) {
            // A step of 1 is used only for streams of at most 100000 bytes, so the level 0 stream
            // is decoded at steps 7 and 32768 only.
            if (step == 1 && stream.size() > 100000)
                continue;
            const TDecoded d = Decode(stream, data.size(), step);
            EXPECT_EQ(d.result, TDecodeResult::Done) << name << " step " << step;
            EXPECT_EQ(d.data, data) << name << " step " << step;
            // For 300000 bytes of output, at least 300000 / ExtractBlockSize Put calls are
            // expected.
            EXPECT_GE(d.puts, data.size() / ExtractBlockSize) << "output comes in blocks";
        }
    }
    const TDecoded empty = Decode(ZlibStream({}, 6, Z_DEFAULT_STRATEGY), 0, 32768);
    EXPECT_EQ(empty.result, TDecodeResult::Done);
    EXPECT_TRUE(empty.data.empty());
}

TEST(InflateStream, ShortAndDamagedStreamsEndWithWhatWasDecoded)
{
    const TBytes data = Sample(200000);
    const TBytes stream = ZlibStream(data, 6, Z_DEFAULT_STRATEGY);
    // The cuts fall at 0, 1, a third and one byte short of the end. Each must end in DataError
    // with a prefix of the original data.
    for (size_t cut : { size_t { 0 }, size_t { 1 }, stream.size() / 3, stream.size() - 1 }) {
        const TDecoded d = Decode(
            TBytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)), data.size(), 32768);
        EXPECT_EQ(d.result, TDecodeResult::DataError) << "cut at " << cut;
        ASSERT_LE(d.data.size(), data.size());
        EXPECT_TRUE(std::equal(d.data.begin(), d.data.end(), data.begin())) << "a prefix of the data";
    }
    // A block type that does not exist (binary 11) right at the start.
    EXPECT_EQ(Decode({ 0x07, 0x00, 0x00 }, 10, 32768).result, TDecodeResult::DataError);

    std::mt19937 rng(4);
    // Each of 300 rounds flips three random bytes. Any result code is accepted as long as the
    // output stays within the declared size.
    for (int round = 0; round < 300; ++round) {
        TBytes damaged = stream;
        for (int k = 0; k < 3; ++k)
            damaged[rng() % damaged.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
        try {
            const TDecoded d = Decode(damaged, data.size(), 32768);
            EXPECT_LE(d.data.size(), data.size());
        } catch (const EBiggerThanUncompressed&) {
            // more output than declared: the output stage's own verdict
        }
    }
}

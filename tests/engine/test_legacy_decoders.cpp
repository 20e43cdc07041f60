// Shrink, reduce and implode decoding: streams made by independent encoders and by the
// original archivers decode byte-exactly; corrupt streams end quietly within the declared size.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>

#include "common/Fixtures.h"
#include "common/Hashing.h"
#include "engine/vmLegacyDecoders.h"
#include "engine/vmZipCrypt.h"
#include "test_legacy_support.h"

using namespace legacytest;
namespace fs = std::filesystem;

namespace {

bool IsLegacyMethod(unsigned m)
{
    return m >= 1 && m <= 6;
}

TLegacyResult Decode(unsigned method, unsigned flags, const std::vector<uint8_t>& stream, uint64_t size,
    TDecodeOutput& out, size_t chunk = 32768)
{
    TMemoryDecodeInput in(stream.data(), stream.size(), chunk);
    switch (method) {
    case 1:
        return Unshrink(in, out, size);
    case 2:
    case 3:
    case 4:
    case 5:
        return Unreduce(in, out, size, int(method) - 1);
    default:
        return Explode(in, out, size, stream.size(), uint16_t(flags));
    }
}

// Output stage that checks the block discipline and counts what would be written.
class TCheckingOutput : public TMemoryDecodeOutput {
public:
    using TMemoryDecodeOutput::TMemoryDecodeOutput;
    void Put(const uint8_t* data, size_t n) override
    {
        EXPECT_GT(n, 0u);
        EXPECT_LE(n, 32768u);
        TMemoryDecodeOutput::Put(data, n);
    }
};

struct TFixtureEntry {
    std::string Label;
    unsigned Method, Flags;
    uint64_t Size;
    uint32_t Crc;
    std::string Sha256;
    std::vector<uint8_t> Stream;
};

// Every shrink, reduce and implode entry the manifest lists for the legacy category.
std::vector<TFixtureEntry> LegacyFixtureEntries()
{
    std::vector<TFixtureEntry> out;
    for (const twtest::ManifestArchive& a : twtest::Manifest()) {
        if (a.category != "08-legacy")
            continue;
        auto zip = ReadFile(twtest::FixturePath(a.file));
        for (const twtest::ManifestEntry& e : a.entries) {
            if (!IsLegacyMethod(unsigned(e.method)))
                continue;
            const twtest::Json& expect = e.raw["expect"];
            TFixtureEntry f;
            f.Label = a.file + ":" + e.name;
            f.Method = unsigned(e.method);
            f.Flags = e.flags;
            f.Size = expect["size"].asUInt();
            f.Crc = uint32_t(twtest::JsonHexOrNumber(expect["crc32"]));
            f.Sha256 = e.expectSha256;
            f.Stream = StreamAt(zip, e.localHeaderOffset, e.compressedSize);
            out.push_back(std::move(f));
        }
    }
    return out;
}

const std::vector<TFixtureEntry>& Fixtures()
{
    static const std::vector<TFixtureEntry> all = LegacyFixtureEntries();
    return all;
}

} // namespace

TEST(LegacyFixtures, CoverAllThreeMethods)
{
    std::set<unsigned> methods;
    for (const auto& f : Fixtures())
        methods.insert(f.Method);
    EXPECT_TRUE(methods.count(1) && methods.count(2) && methods.count(5) && methods.count(6));
}

// Whole-block and tiny refills must give the same bytes: the bit reader's slow path is used
// for every byte with a chunk size of 1.
TEST(LegacyFixtures, EveryEntryDecodesByteExact)
{
    for (size_t chunk : { size_t(32768), size_t(1), size_t(7) }) {
        for (const auto& f : Fixtures()) {
            SCOPED_TRACE(f.Label + " chunk " + std::to_string(chunk));
            TCheckingOutput out(f.Size);
            EXPECT_EQ(Decode(f.Method, f.Flags, f.Stream, f.Size, out, chunk), TLegacyResult::Done);
            ASSERT_EQ(out.Data().size(), f.Size);
            EXPECT_EQ(Crc32(out.Data().data(), out.Data().size()), f.Crc);
            EXPECT_EQ(twtest::Sha256Hex(out.Data()), f.Sha256);
            EXPECT_LE(out.PutCount(), f.Size / 32768 + 1);
        }
    }
}

// Archives written by the original DOS archivers (PKZIP 0.90 shrink and reduce, 1.x implode).
TEST(LegacyThirdParty, OriginalArchiverStreamsDecodeToTheirCrc)
{
    fs::path dir = twtest::SharedFixtureFolder() / "third_party";
    if (!fs::is_directory(dir))
        GTEST_SKIP() << "no third-party archives at " << dir;
    std::map<unsigned, int> decoded;
    for (const auto& de : fs::directory_iterator(dir)) {
        if (de.path().extension() != ".zip")
            continue;
        auto zip = ReadFile(de.path());
        for (const auto& e : ReadEntries(zip)) {
            if (!IsLegacyMethod(e.Method))
                continue;
            SCOPED_TRACE(
                de.path().filename().string() + ":" + e.Name + " method " + std::to_string(e.Method));
            TCheckingOutput out(e.Size);
            EXPECT_EQ(Decode(e.Method, e.Flags, e.Data, e.Size, out), TLegacyResult::Done);
            EXPECT_EQ(out.Data().size(), e.Size);
            EXPECT_EQ(Crc32(out.Data().data(), out.Data().size()), e.Crc);
            ++decoded[e.Method];
        }
    }
    for (unsigned m = 1; m <= 6; ++m)
        EXPECT_GE(decoded[m], 1) << "no method " << m << " entry found";
}

TEST(LegacyLimits, StopAtTheDeclaredSize)
{
    for (const auto& f : Fixtures()) {
        SCOPED_TRACE(f.Label);
        TCheckingOutput full(f.Size);
        Decode(f.Method, f.Flags, f.Stream, f.Size, full);
        for (uint64_t declared : { uint64_t(0), uint64_t(1), f.Size / 3, f.Size - 1 }) {
            TCheckingOutput out(declared);
            EXPECT_EQ(Decode(f.Method, f.Flags, f.Stream, declared, out), TLegacyResult::Done);
            ASSERT_EQ(out.Data().size(), declared);
            EXPECT_TRUE(std::equal(out.Data().begin(), out.Data().end(), full.Data().begin()));
        }
    }
}

// A stream that ends early yields fewer bytes and DataError, never more than declared.
TEST(LegacyCorrupt, TruncatedStreamsEndQuietly)
{
    for (const auto& f : Fixtures()) {
        SCOPED_TRACE(f.Label);
        for (size_t keep : { size_t(0), size_t(1), size_t(40), f.Stream.size() / 2, f.Stream.size() - 2 }) {
            std::vector<uint8_t> cut(f.Stream.begin(), f.Stream.begin() + std::min(keep, f.Stream.size()));
            TCheckingOutput out(f.Size);
            TLegacyResult r = TLegacyResult::Done;
            EXPECT_NO_THROW(r = Decode(f.Method, f.Flags, cut, f.Size, out));
            EXPECT_EQ(r, TLegacyResult::DataError);
            EXPECT_LT(out.Data().size(), f.Size);
        }
    }
}

// Flipped bits anywhere (trees, follower sets, codes) must not crash, hang or overrun; the
// sanitizer build turns any out-of-bounds access into a failure here.
TEST(LegacyCorrupt, BitFlippedStreamsStayWithinBounds)
{
    std::mt19937 rng(20240611);
    for (const auto& f : Fixtures()) {
        SCOPED_TRACE(f.Label);
        for (int round = 0; round < 24; ++round) {
            std::vector<uint8_t> bad = f.Stream;
            // Early rounds hit the headers (trees, follower sets), later ones anywhere.
            size_t span = round < 8 ? std::min<size_t>(bad.size(), 300) : bad.size();
            for (int k = 0; k < 1 + round % 4; ++k)
                bad[rng() % span] ^= uint8_t(1u << (rng() % 8));
            TCheckingOutput out(f.Size);
            EXPECT_NO_THROW(Decode(f.Method, f.Flags, bad, f.Size, out));
            EXPECT_LE(out.Data().size(), f.Size);
        }
    }
}

TEST(LegacyStages, OutputStageExceptionsPassThrough)
{
    class TCancellingOutput : public TDecodeOutput {
    public:
        void Put(const uint8_t*, size_t) override { throw EUserCanceled("User Aborted Operation"); }
    };
    for (const auto& f : Fixtures()) {
        SCOPED_TRACE(f.Label);
        TCancellingOutput out;
        EXPECT_THROW(Decode(f.Method, f.Flags, f.Stream, f.Size, out), EUserCanceled);
    }
}

// An empty entry needs no stream at all; a non-empty one with an empty stream is an error.
TEST(LegacyStages, EmptyEntriesAndBadFactor)
{
    TMemoryDecodeOutput out(0);
    TMemoryDecodeInput none(nullptr, 0);
    EXPECT_EQ(Unshrink(none, out, 0), TLegacyResult::Done);
    EXPECT_EQ(Unreduce(none, out, 0, 1), TLegacyResult::Done);
    EXPECT_EQ(Explode(none, out, 0, 0, 6), TLegacyResult::Done);
    EXPECT_EQ(out.PutCount(), 0u);
    TMemoryDecodeOutput some(5);
    EXPECT_EQ(Unshrink(none, some, 5), TLegacyResult::DataError);
    EXPECT_EQ(Unreduce(none, some, 5, 2), TLegacyResult::DataError);
    EXPECT_EQ(Explode(none, some, 5, 0, 0), TLegacyResult::DataError);
    uint8_t byte = 0;
    TMemoryDecodeInput one(&byte, 1);
    EXPECT_EQ(Unreduce(one, out, 10, 0), TLegacyResult::DataError);
    EXPECT_EQ(Unreduce(one, out, 10, 5), TLegacyResult::DataError);
}

namespace {

// Writes bits least significant first, as the implode stream is read.
class TBitWriter {
public:
    void Bits(uint32_t v, unsigned n)
    {
        for (unsigned i = 0; i < n; ++i)
            Bit((v >> i) & 1);
    }
    // A Shannon-Fano code travels most significant bit first.
    void Code(uint32_t v, unsigned n)
    {
        for (unsigned i = n; i-- > 0;)
            Bit((v >> i) & 1);
    }
    void Byte(uint8_t b) { Bits(b, 8); }
    std::vector<uint8_t> Data;

private:
    void Bit(unsigned b)
    {
        if (FUsed % 8 == 0)
            Data.push_back(0);
        Data.back() |= uint8_t(b << (FUsed % 8));
        ++FUsed;
    }
    size_t FUsed = 0;
};

// Two 64-code trees of equal 6-bit lengths: symbol s gets the code 63 - s.
void FlatTrees(TBitWriter& w, uint8_t lengthByte = 0xF5, int bytes = 4)
{
    for (int t = 0; t < 2; ++t) {
        w.Byte(uint8_t(bytes - 1));
        for (int i = 0; i < bytes; ++i)
            w.Byte(lengthByte);
    }
}

} // namespace

// Without a literal tree literals are 8 raw bits and the shortest match is 2; a match
// reaching before the first byte copies zeros.
TEST(LegacyExplode, TwoTreesRawLiteralsAndZeroFilledStart)
{
    TBitWriter w;
    FlatTrees(w);
    w.Bits(0, 1); // match
    w.Bits(4, 6); // low distance bits: distance 5, before the start
    w.Code(63 - 0, 6); // high distance part 0
    w.Code(63 - 0, 6); // length code 0: 2 bytes
    w.Bits(1, 1); // literal
    w.Byte('A');
    w.Bits(0, 1);
    w.Bits(0, 6); // distance 1
    w.Code(63 - 0, 6);
    w.Code(63 - 1, 6); // length 3
    TMemoryDecodeOutput out(6);
    TMemoryDecodeInput in(w.Data.data(), w.Data.size());
    EXPECT_EQ(Explode(in, out, 6, w.Data.size(), 0), TLegacyResult::Done);
    EXPECT_EQ(out.Data(), (std::vector<uint8_t> { 0, 0, 'A', 'A', 'A', 'A' }));
}

TEST(LegacyExplode, LengthCode63TakesEightMoreBits)
{
    TBitWriter w;
    FlatTrees(w);
    w.Bits(1, 1);
    w.Byte('x');
    w.Bits(0, 1);
    w.Bits(0, 6);
    w.Code(63, 6); // distance high 0
    w.Code(63 - 63, 6); // length code 63
    w.Bits(10, 8); // + 10: 63 + 10 + 2 = 75 bytes
    TMemoryDecodeOutput out(76);
    TMemoryDecodeInput in(w.Data.data(), w.Data.size());
    EXPECT_EQ(Explode(in, out, 76, w.Data.size(), 0), TLegacyResult::Done);
    EXPECT_EQ(out.Data(), std::vector<uint8_t>(76, 'x'));
}

// Trees whose run bytes do not add up to 64 codes, or whose lengths over- or under-fill the
// code space, end decoding before any output.
TEST(LegacyExplode, MalformedTreesAreRejected)
{
    struct TCase {
        const char* What;
        uint8_t LengthByte;
        int Bytes;
    } cases[] = {
        { "48 codes", 0xF5, 3 },
        { "over-subscribed (64 x 5 bits)", 0xF4, 4 },
        { "incomplete (64 x 7 bits)", 0xF6, 4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TBitWriter w;
        FlatTrees(w, c.LengthByte, c.Bytes);
        for (int i = 0; i < 8; ++i)
            w.Byte(0xFF);
        TMemoryDecodeOutput out(100);
        TMemoryDecodeInput in(w.Data.data(), w.Data.size());
        EXPECT_EQ(Explode(in, out, 100, w.Data.size(), 0), TLegacyResult::DataError);
        EXPECT_TRUE(out.Data().empty());
    }
}

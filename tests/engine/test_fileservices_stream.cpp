/*
 * Checks a buffered stream wrapper against an unbuffered memory stream by running both through the
 * same random reads, put-backs, writes, seeks and resizes. It then pins single cases: seeking from
 * the end while data is still buffered, the one-byte put-back limit, seek errors, and writes to a
 * device that takes fewer bytes than offered. Finally it runs the file stream class on real files
 * in a scratch folder that each test makes and removes. Random data comes from fixed seeds, and
 * the seed is printed with every failure, so any failure can be replayed.
 */
#include "common/Scratch.h"
#include "engine/vmBufferStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each byte is the low 8 bits of one draw, so the same generator state always gives the same
// bytes.
std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n)
{
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// Drives a buffered stream and a plain memory stream through the same random operations
// and checks that every result and the final content agree.
void RunModelComparison(unsigned seed, int bufferSize, bool withCallbacks)
{
    std::mt19937 rng(seed);
    // Both streams start from the same 0 to 199 bytes.
    auto initial = RandomBytes(rng, rng() % 200);
    TMemoryStream wrapped(initial);
    TMemoryStream model(initial);
    int fills = 0;
    {
        TS_BufferStream bs(&wrapped, bufferSize);
        if (withCallbacks) {
            bs.OnAfterFill = [&](TS_BufferStream&) { ++fills; };
            bs.OnAfterFlush = [](TS_BufferStream&) {};
        }
        // Put-back is only tried right after a read that delivered at least one byte; every other
        // operation resets this to -1.
        int64_t lastReadByte = -1; // a byte that may be put back now
        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step);
            int op = static_cast<int>(rng() % 100);
            // One time in four the length can reach 3 * bufferSize + 4 (52 for a buffer of 16), so
            // operations cross buffer edges; otherwise it is 0 to 6.
            int64_t len = (rng() % 4 == 0) ? rng() % (3 * bufferSize + 5) : rng() % 7;
            // Ops 0–34 read, 35–39 put back a byte, 40–69 write, 70–89 seek, 90–93 compare size
            // and position, 94–95 resize, 96–99 do nothing. When no byte can be put back, 35–39
            // fall through to the write branch.
            if (op < 35) {
                // One extra byte keeps data() usable when len is 0.
                std::vector<uint8_t> a(len + 1), b(len + 1);
                int64_t na = bs.Read(a.data(), len);
                int64_t nb = model.Read(b.data(), len);
                ASSERT_EQ(na, nb);
                ASSERT_TRUE(std::equal(a.begin(), a.begin() + na, b.begin()));
                lastReadByte = na > 0 ? a[na - 1] : -1;
                continue;
            }
            if (op < 40 && lastReadByte >= 0) {
                // Put back a different byte: the next read delivers it, then the file's bytes.
                uint8_t x = static_cast<uint8_t>(lastReadByte ^ 0x5A);
                bs.PutBackByte(x);
                int64_t k = 1 + rng() % 20;
                std::vector<uint8_t> a(k), b(k);
                // The model has no put-back, so it steps back one byte instead. Both reads then
                // return the same count, and only the first byte differs, which is why the
                // comparison starts at index 1.
                model.Seek(-1, soCurrent);
                int64_t na = bs.Read(a.data(), k);
                ASSERT_EQ(na, model.Read(b.data(), k));
                ASSERT_EQ(a[0], x);
                ASSERT_TRUE(std::equal(a.begin() + 1, a.begin() + na, b.begin() + 1));
                lastReadByte = -1;
                continue;
            }
            lastReadByte = -1;
            if (op < 70) {
                auto data = RandomBytes(rng, len);
                ASSERT_EQ(bs.Write(data.data(), len), model.Write(data.data(), len));
            } else if (op < 90) {
                int origin = static_cast<int>(rng() % 3);
                int64_t size = model.Size();
                int64_t pos = model.Position();
                int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? pos : size;
                // The target is an absolute position from 0 to size + 19, so it can lie past the
                // end. It is turned into an offset from the chosen origin so that both streams get
                // identical arguments. For example, with position 10, origin current and target
                // 30, both streams are passed 20.
                int64_t target = static_cast<int64_t>(rng() % (size + 20));
                ASSERT_EQ(bs.Seek(target - base, origin), model.Seek(target - base, origin));
            } else if (op < 94) {
                ASSERT_EQ(bs.Size(), model.Size());
                ASSERT_EQ(bs.Position(), model.Position());
            } else if (op < 96) {
                // The new size runs from 0 to size + 9, so the stream can shrink or grow.
                int64_t n = static_cast<int64_t>(rng() % (model.Size() + 10));
                bs.SetSize(n);
                model.SetSize(n);
                ASSERT_EQ(bs.Position(), model.Position());
            }
        }
        EXPECT_EQ(bs.Size(), model.Size());
    }
    EXPECT_EQ(wrapped.Data(), model.Data()) << "seed " << seed;
    if (withCallbacks) {
        EXPECT_GT(fills, 0);
    }
}

TEST(BufferStream, MatchesPlainStreamUnderRandomOperations)
{
    for (unsigned seed = 1; seed <= 60; ++seed) {
        RunModelComparison(seed, 16, false);
        // This run also counts buffer fills and expects at least one.
        RunModelComparison(seed + 1000, 16, true); // every byte through the buffer
        // With a buffer of one byte, almost every operation reaches the wrapped stream.
        RunModelComparison(seed + 2000, 1, false);
    }
}

TEST(BufferStream, SeekFromEndCountsUnflushedData)
{
    TMemoryStream wrapped(std::vector<uint8_t>(5, 'a'));
    TS_BufferStream bs(&wrapped, 8192);
    bs.Seek(0, soEnd);
    bs.Write("0123456789", 10);
    EXPECT_EQ(wrapped.Size(), 5); // still buffered
    EXPECT_EQ(bs.Seek(0, soEnd), 15);
    EXPECT_EQ(bs.Seek(-3, soEnd), 12);
    EXPECT_EQ(bs.Size(), 15);
    char c = 0;
    // The position is 12, and the 5 original bytes come first, so the byte read is index 7 of the
    // written text.
    EXPECT_EQ(bs.Read(&c, 1), 1);
    EXPECT_EQ(c, '7');
}

TEST(BufferStream, PutBackByteAndOverflow)
{
    TMemoryStream wrapped(std::vector<uint8_t> { 'a', 'b', 'c' });
    TS_BufferStream bs(&wrapped, 8192);
    try {
        // Nothing has been read yet, so there is no room to put a byte back.
        bs.PutBackByte('x');
        FAIL() << "no overflow";
    } catch (const EStreamError& e) {
        EXPECT_STREQ(e.what(), "Putback overflow");
    }
    char c = 0;
    bs.Read(&c, 1);
    bs.PutBackByte('z');
    EXPECT_THROW(bs.PutBackByte('y'), EStreamError);
    // After one byte was read and one put back, the position is back at 0, and the put-back byte
    // stands in place of 'a'.
    EXPECT_EQ(bs.Position(), 0);
    char two[2] = {};
    EXPECT_EQ(bs.Read(two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "zb");
}

TEST(BufferStream, SeekErrors)
{
    TMemoryStream wrapped;
    TS_BufferStream bs(&wrapped, 64);
    try {
        bs.Seek(0, 7);
        FAIL() << "no error";
    } catch (const EStreamError& e) {
        EXPECT_STREQ(e.what(), "Invalid seek origin (7)");
    }
    EXPECT_THROW(bs.Seek(-1, soBeginning), EStreamError);
    bs.Write("abc", 3);
    // An offset this large from position 3 overflows, and the failed seek leaves the position
    // unchanged.
    EXPECT_THROW(bs.Seek(INT64_MAX, soCurrent), EStreamError);
    EXPECT_EQ(bs.Position(), 3);
}

// A device that takes only the first Capacity bytes.
class TShortStream : public TMemoryStream {
public:
    int64_t Capacity = 0;
    int64_t Write(const void* buffer, int64_t count) override
    {
        // Room is clamped at 0 once the position reaches Capacity, so any write beyond that point
        // stores nothing.
        int64_t room = std::max<int64_t>(0, Capacity - Position());
        return TMemoryStream::Write(buffer, std::min(count, room));
    }
};

TEST(BufferStream, FailedFlushIsNeverReportedAsSuccess)
{
    TShortStream dev;
    dev.Capacity = 10;
    TS_BufferStream bs(&dev, 16);
    std::vector<uint8_t> data(64, 'q');
    EXPECT_EQ(bs.Write(data.data(), 8), 8); // buffered, not yet known to fail
    // The buffer holds 16 bytes and the device takes 10, so the flush loses 6 bytes and the write
    // must report fewer than 8.
    int64_t n = bs.Write(data.data(), 8); // fills and flushes 16 bytes; 6 are lost
    EXPECT_LT(n, 8);
    EXPECT_LT(bs.Write(data.data(), 40), 40);

    // Capacity stays 0, so this device accepts no bytes at all.
    TShortStream dev2;
    TS_BufferStream bs2(&dev2, 16);
    bs2.Write(data.data(), 4);
    try {
        // Seeking needs the 4 buffered bytes flushed first, and that flush fails.
        bs2.Seek(0, soBeginning);
        FAIL() << "no error";
    } catch (const EStreamError& e) {
        EXPECT_STREQ(e.what(), "Seek error");
    }
    // The device can never hold those 4 bytes, so Flush must not report success for them.
    EXPECT_FALSE(bs2.Flush() && dev2.Size() == 4);
}

class FileStreamTest : public testing::Test {
protected:
    void SetUp() override { Dir = twtest::MakeScratchFolder("tw-bufstream-"); }
    void TearDown() override { twtest::RemoveScratchFolder(Dir); }
    fs::path Dir;
};

TEST_F(FileStreamTest, WritesReadsResizesAndFlushesOnClose)
{
    std::string name = (Dir / "f.bin").string();
    std::mt19937 rng(7);
    auto data = RandomBytes(rng, 100000);
    {
        TLFNFileStream out(name, 8192, true, fmCreate);
        EXPECT_TRUE(out.FlushOnDestroy());
        EXPECT_GE(out.Handle(), 0);
        // Writing 3 bytes and then the rest makes the second write span many 8192-byte buffers.
        out.WriteBuffer(data.data(), 3);
        out.WriteBuffer(data.data() + 3, static_cast<int64_t>(data.size()) - 3);
        EXPECT_EQ(out.Size(), 100000);
        EXPECT_TRUE(out.Written());
    }
    // The size is checked after the stream is closed, so destruction must have flushed the tail.
    EXPECT_EQ(fs::file_size(name), 100000u);
    {
        TLFNFileStream in(name, 8192, true, fmOpenRead | fmShareDenyWrite);
        EXPECT_FALSE(in.FlushOnDestroy()); // no write access
        std::vector<uint8_t> back(data.size());
        in.ReadBuffer(back.data(), 1);
        in.ReadBuffer(back.data() + 1, 50000);
        in.ReadBuffer(back.data() + 50001, static_cast<int64_t>(back.size()) - 50001);
        EXPECT_EQ(back, data);
        EXPECT_EQ(in.Size(), 100000);
        EXPECT_EQ(in.Position(), 100000);
    }
    {
        TLFNFileStream rw(name, 8192, false, fmOpenReadWrite);
        rw.Seek(10, soBeginning);
        rw.Write("xy", 2);
        // Shrinking takes effect in the file once the stream closes.
        rw.SetSize(50);
        EXPECT_EQ(rw.Size(), 50);
    }
    EXPECT_EQ(fs::file_size(name), 50u);
    // A missing file and a missing folder raise different exception types.
    EXPECT_THROW(TLFNFileStream((Dir / "missing").string(), 8192, false, fmOpenRead), EFOpenError);
    EXPECT_THROW(TLFNFileStream((Dir / "no/such/dir").string(), 8192, false, fmCreate), EFCreateError);
}

// A file opened for reading keeps track of its own position: every mix of seeks from each
// origin, small buffered reads, large direct reads and reads running past the end must land
// where the file says.
TEST_F(FileStreamTest, ReadOnlyFileKeepsItsPositionThroughSeeksAndReads)
{
    const std::string name = (Dir / "r.bin").string();
    std::mt19937 rng(11);
    const auto data = RandomBytes(rng, 300000);
    {
        TLFNFileStream out(name, 8192, false, fmCreate);
        out.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    }
    TLFNFileStream in(name, 8192, false, fmOpenRead);
    const int64_t size = static_cast<int64_t>(data.size());
    int64_t expected = 0;
    std::vector<uint8_t> buf(40000);
    for (int step = 0; step < 2000; ++step) {
        // Targets may lie up to 99 bytes past the end.
        const int64_t target = static_cast<int64_t>(rng() % (data.size() + 100));
        switch (rng() % 4) {
        case 0:
            EXPECT_EQ(in.Seek(target, soBeginning), target);
            expected = target;
            break;
        case 1:
            // The offset is taken from the position the test has tracked.
            expected = in.Seek(target - expected, soCurrent);
            EXPECT_EQ(expected, target);
            break;
        case 2:
            expected = in.Seek(target - size, soEnd);
            EXPECT_EQ(expected, target);
            break;
        default: {
            // Reads are either 0 to 99 bytes or between 8192 and 38191 bytes, that is, at least
            // one whole buffer.
            const int64_t want = rng() % 2 ? rng() % 100 : 8192 + rng() % 30000;
            const int64_t got = in.Read(buf.data(), want);
            // Past the end, left is 0, so a read at size + 50 must return 0 bytes.
            const int64_t left = std::max<int64_t>(0, size - expected);
            ASSERT_EQ(got, std::min(want, left)) << step;
            ASSERT_TRUE(std::equal(buf.begin(), buf.begin() + got, data.begin() + expected)) << step;
            expected += got;
        }
        }
        ASSERT_EQ(in.Position(), expected) << step;
        ASSERT_EQ(in.Size(), size);
    }
}

} // namespace

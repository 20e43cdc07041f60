// Entry data of new entries: stored and deflated, plain, traditional and AES encrypted.
#include "engine/vmCompressExData.h"
#include "engine/vmDeflate.h"
#include "engine/vmWorkerPool.h"
#include "engine/vmZipExceptions.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <random>

namespace {

// Every seventh byte (index 0, 7, 14, ...) comes from a fixed-seed generator and the rest cycle
// through "abcdefgh", so the data is the same on each run and still compresses.
std::vector<uint8_t> SampleData(size_t n)
{
    std::vector<uint8_t> d(n);
    std::mt19937 rng(7);
    for (size_t i = 0; i < n; ++i)
        d[i] = (i % 7 == 0) ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>("abcdefgh"[i % 8]);
    return d;
}

// An unlinked temporary file holding data, positioned at 0.
int TempFd(const std::vector<uint8_t>& data)
{
    // mkstemp fills in the Xs. Unlinking at once leaves the file reachable only through fd, so it
    // disappears on close. The write leaves the offset at the end, hence the rewind.
    char name[] = "/tmp/twtestXXXXXX";
    int fd = mkstemp(name);
    unlink(name);
    EXPECT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::vector<uint8_t> Inflate(const uint8_t* p, size_t n)
{
    z_stream zs {};
    // Negative window bits select raw deflate, without the zlib header and Adler-32 trailer, which
    // is the form ZIP entry data takes.
    inflateInit2(&zs, -MAX_WBITS);
    std::vector<uint8_t> out;
    uint8_t buf[65536];
    zs.next_in = const_cast<uint8_t*>(p);
    zs.avail_in = static_cast<uInt>(n);
    int rc;
    // Each pass appends what inflate put into the 64 KiB buffer. Any result other than Z_OK ends
    // the loop, and only Z_STREAM_END passes the check below.
    do {
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.insert(out.end(), buf, buf + (sizeof buf - zs.avail_out));
    } while (rc == Z_OK);
    EXPECT_EQ(rc, Z_STREAM_END);
    inflateEnd(&zs);
    return out;
}

TEST(EntryData, StoreAndDeflateRoundTripAtEveryLevel)
{
    const auto data = SampleData(700000);
    for (int level = 0; level <= 9; ++level) {
        int fd = TempFd(data);
        TMemoryStream out;
        TEntryDataWriter w;
        TEntryDataWriter::TSettings s;
        s.Level = level;
        // Level 0 asks for storing, so the output must equal the source byte for byte; every other
        // level must inflate back to it.
        s.Store = level == 0;
        uint64_t lastDone = 0;
        w.OnSourceRead = [&](uint64_t done) { lastDone = done; };
        auto r = w.Write(fd, data.size(), out, s);
        close(fd);
        EXPECT_EQ(r.BytesRead, data.size());
        EXPECT_EQ(lastDone, data.size());
        EXPECT_EQ(r.Crc32, Crc32(data.data(), data.size()));
        EXPECT_EQ(r.BytesWritten, static_cast<uint64_t>(out.Size()));
        if (level == 0)
            EXPECT_EQ(out.Data(), data);
        else
            EXPECT_EQ(Inflate(out.Memory(), out.Data().size()), data) << level;
    }
}

TEST(EntryData, EmptyFileDeflatesToAnEmptyStreamAndStoresToNothing)
{
    for (bool store : { false, true }) {
        int fd = TempFd({});
        TMemoryStream out;
        TEntryDataWriter w;
        TEntryDataWriter::TSettings s;
        s.Store = store;
        auto r = w.Write(fd, 0, out, s);
        close(fd);
        // The CRC-32 of no bytes is 0. Storing writes nothing, while deflating must still write a
        // final block, since Inflate reaches Z_STREAM_END only on one.
        EXPECT_EQ(r.Crc32, 0u);
        if (store)
            EXPECT_EQ(out.Size(), 0);
        else
            EXPECT_TRUE(Inflate(out.Memory(), out.Data().size()).empty());
    }
}

TEST(EntryData, ReadsNoMoreThanTheLimit)
{
    const auto data = SampleData(1000);
    int fd = TempFd(data);
    TMemoryStream out;
    TEntryDataWriter w;
    TEntryDataWriter::TSettings s;
    s.Store = true;
    // The size argument caps the read: 600 of the 1000 bytes are read and stored.
    auto r = w.Write(fd, 600, out, s);
    close(fd);
    EXPECT_EQ(r.BytesRead, 600u);
    EXPECT_EQ(out.Size(), 600);
}

TEST(EntryData, TraditionalHeaderCarriesTheCrc)
{
    const auto data = SampleData(100000);
    int fd = TempFd(data);
    TMemoryStream out;
    TEntryDataWriter w;
    TEntryDataWriter::TSettings s;
    s.Password = "secret";
    auto r = w.Write(fd, data.size(), out, s);
    close(fd);
    ASSERT_GT(out.Size(), 12);
    TZipCrypt c;
    std::vector<uint8_t> bytes = out.Data();
    uint8_t hdr[12];
    std::memcpy(hdr, bytes.data(), 12);
    c.InitKeys("secret");
    // The 12 header bytes advance the same key state the body continues from, so the header is
    // decrypted first and with this one TZipCrypt.
    for (auto& b : hdr)
        b = c.DecryptByte(b);
    // Bytes 10 and 11 of the decrypted header hold bits 16-23 and 24-31 of the entry's CRC.
    EXPECT_EQ(hdr[10], static_cast<uint8_t>(r.Crc32 >> 16));
    EXPECT_EQ(hdr[11], static_cast<uint8_t>(r.Crc32 >> 24));
    c.DecryptBuffer(bytes.data() + 12, bytes.size() - 12);
    EXPECT_EQ(Inflate(bytes.data() + 12, bytes.size() - 12), data);
}

TEST(EntryData, AesLayoutAndCode)
{
    const auto data = SampleData(5000);
    for (int strength : { 1, 3 }) {
        int fd = TempFd(data);
        TMemoryStream out;
        TEntryDataWriter w;
        TEntryDataWriter::TSettings s;
        s.Password = "pw";
        s.Store = true;
        s.Strength = static_cast<TEncryptStrength>(strength);
        w.Write(fd, data.size(), out, s);
        close(fd);
        const size_t salt = AesSaltLength(strength);
        // The output is the salt, a 2-byte password verifier, the stored data at its own length
        // and a 10-byte code, hence data plus salt plus 12.
        ASSERT_EQ(static_cast<size_t>(out.Size()), data.size() + salt + 12);
        std::vector<uint8_t> bytes = out.Data();
        AesEntryContext ctx;
        uint8_t ver[2];
        // AesBeginEntry is given the output from its first byte, where the salt lies, and yields
        // the verifier that the password gives; it must equal the two bytes after the salt.
        ASSERT_EQ(AesBeginEntry(strength, "pw", bytes.data(), ver, ctx), AesOk);
        EXPECT_EQ(std::memcmp(ver, bytes.data() + salt, 2), 0);
        uint8_t* body = bytes.data() + salt + 2;
        AesDecrypt(body, data.size(), ctx);
        EXPECT_EQ(std::vector<uint8_t>(body, body + data.size()), data);
        uint8_t code[10];
        AesEndEntry(code, ctx);
        EXPECT_TRUE(AesCodesEqual(code, body + data.size()));
    }
}

// A stream that takes only so many bytes, like a full disk.
class TFullStream : public TMemoryStream {
public:
    explicit TFullStream(int64_t room)
        : FRoom(room)
    {
    }
    int64_t Write(const void* b, int64_t n) override
    {
        // Takes at most the room left: with room 1000 and 900 bytes held, a 500-byte write takes
        // 100. Once the stream is full, it takes nothing and returns 0.
        int64_t take = std::min(n, FRoom - Size());
        return take <= 0 ? 0 : TMemoryStream::Write(b, take);
    }

private:
    int64_t FRoom;
};

TEST(EntryData, ShortWriteRaisesNotEnoughRoom)
{
    const auto data = SampleData(300000);
    int fd = TempFd(data);
    TFullStream out(1000);
    TEntryDataWriter w;
    TEntryDataWriter::TSettings s;
    s.Store = true;
    // 300000 stored bytes cannot fit in 1000, so the writer meets a short write and must raise
    // ENotEnoughRoom.
    EXPECT_THROW(w.Write(fd, data.size(), out, s), ENotEnoughRoom);
    close(fd);
}

// Bytes no deflater can shrink.
std::vector<uint8_t> Noise(size_t n)
{
    std::vector<uint8_t> d(n);
    std::mt19937 rng(11);
    for (auto& b : d)
        b = static_cast<uint8_t>(rng());
    return d;
}

struct TWritten {
    TEntryDataWriter::TResult result;
    std::vector<uint8_t> bytes;
    uint64_t lastReported = 0;
};

TWritten WriteWith(const std::vector<uint8_t>& data, TWorkerPool* pool, const TEntryDataWriter::TSettings& s)
{
    int fd = TempFd(data);
    TMemoryStream out;
    // BytesWritten counts only what follows these six bytes, and the comparison reads from offset
    // 6, so the entry data must leave them in place.
    out.Write("prefix", 6); // the entry data follows a header in the archive
    TEntryDataWriter w(pool);
    TWritten t;
    w.OnSourceRead = [&](uint64_t done) { t.lastReported = done; };
    t.result = w.Write(fd, data.size(), out, s);
    close(fd);
    EXPECT_EQ(t.result.BytesWritten + 6, static_cast<uint64_t>(out.Size()));
    t.bytes.assign(out.Data().begin() + 6, out.Data().end());
    return t;
}

TEST(EntryData, DataThatDoesNotShrinkIsStoredWholeOrInChunks)
{
    // One fixed size and one of one and a half chunks, so that a chunk boundary falls inside the
    // data.
    for (size_t n : { size_t { 50000 }, DeflateChunkSize + DeflateChunkSize / 2 }) {
        const auto data = Noise(n);
        TEntryDataWriter::TSettings s;
        const TWritten t = WriteWith(data, nullptr, s);
        EXPECT_TRUE(t.result.Stored) << n;
        EXPECT_EQ(t.bytes, data) << "stored data, and nothing of the deflated form after it";
        EXPECT_EQ(t.result.Crc32, Crc32(data.data(), data.size()));
        EXPECT_EQ(t.result.BytesRead, n);
        EXPECT_EQ(t.lastReported, n) << "the second reading is not reported again";
    }
}

TEST(EntryData, LargeFilesAreTheSameWhateverTheWorkers)
{
    // Two full chunks plus 12345 bytes make three chunks, the last one short. One worker or three
    // must give identical bytes that inflate as a single stream.
    auto data = SampleData(2 * DeflateChunkSize + 12345);
    TEntryDataWriter::TSettings s;
    TWorkerPool one(1), three(3);
    const TWritten a = WriteWith(data, &one, s);
    const TWritten b = WriteWith(data, &three, s);
    EXPECT_FALSE(a.result.Stored);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(Inflate(a.bytes.data(), a.bytes.size()), data);
    EXPECT_EQ(a.result.Crc32, Crc32(data.data(), data.size()));

    // A traditional password: the header carries the CRC of the whole file.
    s.Password = "secret";
    const TWritten e = WriteWith(data, &three, s);
    std::vector<uint8_t> bytes = e.bytes;
    TZipCrypt c;
    c.InitKeys("secret");
    // Header and body share one key stream, so the whole output is decrypted in a single pass from
    // its first byte.
    c.DecryptBuffer(bytes.data(), bytes.size());
    // The header must carry the CRC of the whole file, not that of a chunk.
    EXPECT_EQ(bytes[10], static_cast<uint8_t>(e.result.Crc32 >> 16));
    EXPECT_EQ(bytes[11], static_cast<uint8_t>(e.result.Crc32 >> 24));
    EXPECT_EQ(Inflate(bytes.data() + 12, bytes.size() - 12), data);
}

} // namespace

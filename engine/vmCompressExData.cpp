#include "engine/vmCompressExData.h"

#include "engine/vmZipExceptions.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>

namespace {
const char* const kNoRoom = "Not enough space to write archive";

// One read(2) loop that stops at end of file, at limit, or at an error (which counts as the
// end: the caller notices the short total).
size_t ReadFd(int fd, uint8_t* buf, size_t want)
{
    size_t got = 0;
    while (got < want) {
        const ssize_t n = ::read(fd, buf + got, want - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
}
} // namespace

uint32_t CrcOfFile(int fd, uint64_t limit, uint8_t* buf, size_t bufSize)
{
    uint32_t crc = 0xFFFFFFFFu;
    uint64_t left = limit;
    while (left > 0) {
        const size_t want = left < bufSize ? static_cast<size_t>(left) : bufSize;
        const size_t n = ReadFd(fd, buf, want);
        if (n == 0)
            break;
        crc = UpdateCrc(crc, buf, n);
        left -= n;
    }
    return ~crc;
}

TEntryDataWriter::TEntryDataWriter()
    : FIn(new uint8_t[BufferSize]), FOut(new uint8_t[BufferSize])
{
}

TEntryDataWriter::~TEntryDataWriter() = default;

size_t TEntryDataWriter::ReadSource(int fd, uint8_t* buf, size_t want)
{
    const uint64_t left = FLimit - FRead;
    if (want > left)
        want = static_cast<size_t>(left);
    if (want == 0)
        return 0;
    const size_t n = ReadFd(fd, buf, want);
    FRunningCrc = UpdateCrc(FRunningCrc, buf, n);
    FRead += n;
    if (n > 0 && OnSourceRead)
        OnSourceRead(FRead);
    return n;
}

void TEntryDataWriter::WriteRaw(TStream& out, const void* buf, size_t len)
{
    if (len == 0)
        return;
    if (out.Write(buf, static_cast<int64_t>(len)) != static_cast<int64_t>(len))
        throw ENotEnoughRoom(kNoRoom);
    FWritten += len;
}

void TEntryDataWriter::WriteData(TStream& out, uint8_t* buf, size_t len)
{
    if (len == 0)
        return;
    if (!FSettings->Password.empty()) {
        if (OnEncrypt)
            OnEncrypt(buf, len, FSettings->Password);
        else if (FSettings->Strength == esPKStandard)
            FCrypt.EncryptBuffer(buf, len);
        else
            AesEncrypt(buf, len, FAes);
    }
    WriteRaw(out, buf, len);
    if (AfterWrite)
        AfterWrite();
}

void TEntryDataWriter::StoreData(int fd, TStream& out)
{
    for (;;) {
        const size_t n = ReadSource(fd, FIn.get(), BufferSize);
        if (n == 0)
            break;
        WriteData(out, FIn.get(), n);
    }
}

void TEntryDataWriter::DeflateData(int fd, TStream& out, int level)
{
    z_stream zs {};
    // The first block is read before zlib is set up, as the loop below expects input ready.
    size_t avail = ReadSource(fd, FIn.get(), BufferSize);
    int rc = deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK)
        throw EZCompressionError("error");
    struct Ender {
        z_stream* zs;
        ~Ender() { deflateEnd(zs); }
    } ender {&zs};

    int flush = avail == 0 ? Z_FINISH : Z_NO_FLUSH;
    zs.next_in = FIn.get();
    zs.avail_in = static_cast<uInt>(avail);
    zs.next_out = FOut.get();
    zs.avail_out = static_cast<uInt>(BufferSize);
    for (;;) {
        if (zs.avail_in == 0 && flush != Z_FINISH) {
            avail = ReadSource(fd, FIn.get(), BufferSize);
            if (avail == 0)
                flush = Z_FINISH;
            zs.next_in = FIn.get();
            zs.avail_in = static_cast<uInt>(avail);
        }
        rc = deflate(&zs, flush);
        if (rc < 0 && rc != Z_BUF_ERROR)
            throw EZCompressionError("error");
        if (zs.avail_out == 0 || flush == Z_FINISH) {
            const size_t have = BufferSize - zs.avail_out;
            WriteData(out, FOut.get(), have);
            zs.next_out = FOut.get();
            zs.avail_out = static_cast<uInt>(BufferSize);
        }
        if (rc == Z_STREAM_END)
            break;
    }
}

TEntryDataWriter::TResult TEntryDataWriter::Write(int sourceFd, uint64_t limit, TStream& out, const TSettings& settings)
{
    FSettings = &settings;
    FLimit = limit;
    FRead = 0;
    FWritten = 0;
    const bool encrypt = !settings.Password.empty();
    const bool aes = encrypt && settings.Strength != esPKStandard;

    // The headers are always the built-in ones; a replacement cipher only takes the data.
    if (encrypt && !aes) {
        const off_t start = ::lseek(sourceFd, 0, SEEK_CUR);
        const uint32_t crc = CrcOfFile(sourceFd, limit, FIn.get(), BufferSize);
        if (start < 0 || ::lseek(sourceFd, start, SEEK_SET) < 0)
            throw EReadError("Stream read error");
        uint8_t header[ZipCryptHeaderSize];
        FCrypt.MakeEncryptionHeader(settings.Password, crc, header);
        WriteRaw(out, header, sizeof header);
    }
    if (aes) {
        uint8_t salt[AesMaxSaltSize];
        uint8_t verifier[AesVerifierSize];
        const size_t saltLen = AesMakeSalt(settings.Strength, salt);
        AesBeginEntry(settings.Strength, settings.Password, salt, verifier, FAes);
        WriteRaw(out, salt, saltLen);
        WriteRaw(out, verifier, sizeof verifier);
    }

    FRunningCrc = 0xFFFFFFFFu;
    if (settings.Store || settings.Level <= 0)
        StoreData(sourceFd, out);
    else
        DeflateData(sourceFd, out, settings.Level > 9 ? 9 : settings.Level);

    if (aes) {
        uint8_t code[AesCodeSize];
        AesEndEntry(code, FAes);
        WriteRaw(out, code, sizeof code);
    }
    FCrypt.Clear();

    TResult r;
    r.Crc32 = ~FRunningCrc;
    r.BytesRead = FRead;
    r.BytesWritten = FWritten;
    FSettings = nullptr;
    return r;
}

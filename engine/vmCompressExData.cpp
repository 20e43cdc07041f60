/*
 * Writes one entry's data through TEntryDataWriter::Write, which resets the per-entry counters and
 * then takes one of two paths. A file no larger than DeflateChunkSize is read into memory by
 * WriteWhole; a larger one is streamed by StoreData, or by WriteChunked on the worker pool. Every
 * path wraps the data the same way: BeginEncryption writes the headers, blocks go out through
 * WriteData (encrypting in place when a password is set) and WriteRaw, and EndEncryption adds the
 * AES code. Finish packs the shared FCrc, FRead, FWritten and FStored into the result.
 */
#include "engine/vmCompressExData.h"

#include "engine/vmDeflate.h"
#include "engine/vmEngineTexts.h"
#include "engine/vmParallelDeflate.h"
#include "engine/vmWorkerPool.h"
#include "engine/vmZipExceptions.h"
#include "platform/core/SysIo.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// Stops at end of file, at want, or at an error (which counts as the end: the caller
// notices the short total).
size_t ReadFd(int fd, uint8_t* buf, size_t want)
{
    int error = 0;
    return ReadFull(fd, buf, want, error);
}
} // namespace

// Reads in steps of at most bufSize, so a limit of 600 KiB with a 256 KiB buffer takes 256, 256
// and 88 KiB; a read of 0 bytes ends the loop early, and the CRC covers only what was read.
uint32_t CrcOfFile(int fd, uint64_t limit, uint8_t* buf, size_t bufSize)
{
    uint32_t crc = 0;
    uint64_t left = limit;
    while (left > 0) {
        const size_t want = left < bufSize ? static_cast<size_t>(left) : bufSize;
        const size_t n = ReadFd(fd, buf, want);
        if (n == 0)
            break;
        crc = Crc32Update(crc, buf, n);
        left -= n;
    }
    return crc;
}

TEntryDataWriter::TEntryDataWriter(TWorkerPool* pool)
    : FIn(new uint8_t[BufferSize])
    , FPool(pool)
{
}

TEntryDataWriter::~TEntryDataWriter() = default;

// A pool passed to the constructor is used as is; otherwise a one-thread pool is made on first
// need and kept for later writes.
TWorkerPool& TEntryDataWriter::Pool()
{
    if (FPool)
        return *FPool;
    if (!FOwnPool)
        FOwnPool = std::make_unique<TWorkerPool>(1);
    return *FOwnPool;
}

size_t TEntryDataWriter::ReadSource(int fd, uint8_t* buf, size_t want)
{
    // Clamps every read to what remains of the limit: with a limit of 1000 and 900 already read, a
    // request of 256 KiB becomes 100, and the next call returns 0, which ends the read loops.
    const uint64_t left = FLimit - FRead;
    if (want > left)
        want = static_cast<size_t>(left);
    if (want == 0)
        return 0;
    const size_t n = ReadFd(fd, buf, want);
    FRead += n;
    if (n > 0 && FReporting && OnSourceRead)
        OnSourceRead(FRead);
    return n;
}

void TEntryDataWriter::WriteRaw(TStream& out, const void* buf, size_t len)
{
    if (len == 0)
        return;
    // A short write raises ENotEnoughRoom; FWritten counts every byte sent, encryption headers and
    // AES code included.
    if (out.Write(buf, static_cast<int64_t>(len)) != static_cast<int64_t>(len))
        throw ENotEnoughRoom(EngineText::kNoRoom);
    FWritten += len;
}

void TEntryDataWriter::WriteData(TStream& out, uint8_t* buf, size_t len)
{
    if (len == 0)
        return;
    // The buffer is changed in place, so callers must take its CRC before this call.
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

void TEntryDataWriter::BeginEncryption(uint32_t crc, TStream& out)
{
    // The headers are always the built-in ones; a replacement cipher only takes the data.
    if (FSettings->Password.empty())
        return;
    if (FSettings->Strength == esPKStandard) {
        uint8_t header[ZipCryptHeaderSize];
        FCrypt.MakeEncryptionHeader(FSettings->Password, crc, header);
        WriteRaw(out, header, sizeof header);
        return;
    }
    // The salt length depends on the strength; the salt goes out before the verifier.
    uint8_t salt[AesMaxSaltSize];
    uint8_t verifier[AesVerifierSize];
    const size_t saltLen = AesMakeSalt(FSettings->Strength, salt);
    AesBeginEntry(FSettings->Strength, FSettings->Password, salt, verifier, FAes);
    WriteRaw(out, salt, saltLen);
    WriteRaw(out, verifier, sizeof verifier);
}

void TEntryDataWriter::EndEncryption(TStream& out)
{
    if (!FSettings->Password.empty() && FSettings->Strength != esPKStandard) {
        uint8_t code[AesCodeSize];
        AesEndEntry(code, FAes);
        WriteRaw(out, code, sizeof code);
    }
    // Runs whether or not a password was set, so no cipher state carries over to the next entry.
    FCrypt.Clear();
}

void TEntryDataWriter::StoreData(int fd, TStream& out)
{
    for (;;) {
        const size_t n = ReadSource(fd, FIn.get(), BufferSize);
        if (n == 0)
            break;
        // The CRC is taken before WriteData encrypts the buffer in place.
        FCrc = Crc32Update(FCrc, FIn.get(), n);
        WriteData(out, FIn.get(), n);
    }
}

void TEntryDataWriter::WriteWhole(int fd, TStream& out, uint64_t limit)
{
    FWhole.resize(static_cast<size_t>(limit));
    // Shrinks to the bytes actually read, so a file shorter than limit leaves no trailing zeros.
    FWhole.resize(ReadSource(fd, FWhole.data(), FWhole.size()));
    FCrc = Crc32Update(0, FWhole.data(), FWhole.size());
    std::vector<uint8_t>* data = &FWhole;
    if (!FStored) {
        ThreadDeflater(FSettings->Level).Compress(FWhole.data(), FWhole.size(), true, FPacked);
        // Stored instead when deflating does not make it smaller, as Info-ZIP does (an empty
        // file keeps its few bytes of an empty deflate stream).
        if (FWhole.empty() || FPacked.size() < FWhole.size())
            data = &FPacked;
        else
            FStored = true;
    }
    // The whole file is already in memory, so the traditional header gets its CRC here without a
    // second read.
    BeginEncryption(FCrc, out);
    WriteData(out, data->data(), data->size());
    EndEncryption(out);
}

void TEntryDataWriter::WriteChunked(int fd, TStream& out)
{
    TChunkedDeflateCallbacks cb;
    cb.Read = [this, fd](uint8_t* buf, size_t n) { return ReadSource(fd, buf, n); };
    cb.Write = [this, &out](const uint8_t* p, size_t n) {
        if (FSettings->Password.empty()) {
            WriteRaw(out, p, n);
            if (AfterWrite)
                AfterWrite();
            return;
        }
        // Encrypted in place: through the work buffer.
        while (n > 0) {
            const size_t step = std::min(n, BufferSize);
            std::copy_n(p, step, FIn.get());
            WriteData(out, FIn.get(), step);
            p += step;
            n -= step;
        }
    };
    cb.Tick = AfterWrite;
    FCrc = DeflateInChunks(Pool(), FSettings->Level, cb).Crc32;
}

TEntryDataWriter::TResult TEntryDataWriter::Write(
    int sourceFd, uint64_t limit, TStream& out, const TSettings& settings)
{
    FSettings = &settings;
    FLimit = limit;
    FRead = 0;
    FWritten = 0;
    FCrc = 0;
    // A level of 0 or below means stored, just as an explicit Store does.
    FStored = settings.Store || settings.Level <= 0;
    FReporting = true;
    if (limit <= DeflateChunkSize) {
        WriteWhole(sourceFd, out, limit);
        return Finish();
    }

    // Both start positions are kept so the entry can be rewritten stored if deflating does not
    // help.
    const int64_t outStart = out.Position();
    const off_t sourceStart = ::lseek(sourceFd, 0, SEEK_CUR);
    const bool traditional = !settings.Password.empty() && settings.Strength == esPKStandard;
    uint32_t crc = 0;
    if (traditional) {
        // The header carries the CRC: the file is read once for it first.
        crc = CrcOfFile(sourceFd, limit, FIn.get(), BufferSize);
        if (sourceStart < 0 || ::lseek(sourceFd, sourceStart, SEEK_SET) < 0)
            throw EReadError("Stream read error");
    }
    BeginEncryption(crc, out);
    const uint64_t dataStart = FWritten;
    if (FStored)
        StoreData(sourceFd, out);
    else
        WriteChunked(sourceFd, out);
    const uint64_t dataBytes = FWritten - dataStart;
    EndEncryption(out);
    // dataBytes excludes the encryption header: with 10 MiB read and 10.1 MiB deflated, the entry
    // is rewritten stored.
    if (FStored || dataBytes < FRead)
        return Finish();

    // Deflating did not make it smaller: the entry is written again, stored.
    if (sourceStart < 0 || ::lseek(sourceFd, sourceStart, SEEK_SET) < 0)
        throw EReadError("Stream read error");
    // The counters restart and reporting is turned off, so the caller sees no progress for the
    // second reading.
    out.Seek(outStart, soBeginning);
    FRead = 0;
    FWritten = 0;
    FCrc = 0;
    FStored = true;
    FReporting = false;
    BeginEncryption(crc, out);
    StoreData(sourceFd, out);
    EndEncryption(out);
    // What the deflated form left beyond the stored one must not stay at the archive's end.
    out.SetSize(out.Position());
    return Finish();
}

TEntryDataWriter::TResult TEntryDataWriter::Finish()
{
    TResult r;
    r.Crc32 = FCrc;
    r.BytesRead = FRead;
    r.BytesWritten = FWritten;
    r.Stored = FStored;
    // The settings pointer refers to the caller's object and is valid only for the duration of
    // Write.
    FSettings = nullptr;
    return r;
}

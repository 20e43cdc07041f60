// Writes the data part of one new archive entry: the encryption header (traditional or
// AES salt and verifier), the stored or raw-deflated file contents, encrypted on the way
// out, and the AES authentication code. A file that fits one deflate chunk is compressed
// as one buffer, a larger one in chunks on the worker threads; data that deflating does not
// make smaller is stored. The bytes written depend only on the file, the settings and the
// password's random header: never on the number of threads or on which thread made them.
#pragma once

#include "engine/vmZipAES.h"
#include "engine/vmZipCrypt.h"
#include "engine/vmZipDefines.h"
#include "platform/core/Streams.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TWorkerPool;

class TEntryDataWriter {
public:
    // Bytes read from the source and handed to the output per step of stored data.
    static constexpr size_t BufferSize = 256 * 1024;

    struct TSettings {
        bool Store = false; // store instead of deflating
        int Level = 6; // packing level 1..9 when deflating
        std::string Password; // empty: no encryption
        TEncryptStrength Strength = esPKStandard;
    };

    struct TResult {
        uint32_t Crc32 = 0; // finished CRC-32 of the bytes read
        uint64_t BytesRead = 0; // source bytes taken (at most the limit given)
        uint64_t BytesWritten = 0; // everything written after the local header
        bool Stored = false; // the data went out stored (asked for, or deflating did not help)
    };

    // pool: the workers for large files (null: a pool of one thread is made when needed).
    explicit TEntryDataWriter(TWorkerPool* pool = nullptr);
    ~TEntryDataWriter();
    TEntryDataWriter(const TEntryDataWriter&) = delete;
    TEntryDataWriter& operator=(const TEntryDataWriter&) = delete;

    // Reads up to limit bytes of the open file sourceFd from its current position and writes
    // the entry data to out at its position. The file is read twice when it is larger than
    // a chunk and has a traditional password (the CRC goes into the header) or does not get
    // smaller: it must be seekable then. Throws ENotEnoughRoom "Not enough space to write
    // archive" when out takes fewer bytes than given, EZCompressionError "error" for a
    // compressor failure, and whatever the callbacks throw.
    TResult Write(int sourceFd, uint64_t limit, TStream& out, const TSettings& settings);

    // After each block read from the source, with the bytes of this file read so far (not
    // during a second reading of the file).
    std::function<void(uint64_t done)> OnSourceRead;
    // After each block of entry data written, and regularly while workers compress: the
    // place to pump messages and act on cancel and pause requests.
    std::function<void()> AfterWrite;
    // When set, encrypts each data block in place instead of the built-in cipher.
    std::function<void(uint8_t* buffer, size_t length, const std::string& password)> OnEncrypt;

private:
    size_t ReadSource(int fd, uint8_t* buf, size_t want);
    void BeginEncryption(uint32_t crc, TStream& out);
    void EndEncryption(TStream& out);
    void WriteData(TStream& out, uint8_t* buf, size_t len);
    void WriteRaw(TStream& out, const void* buf, size_t len);
    void StoreData(int fd, TStream& out);
    void WriteWhole(int fd, TStream& out, uint64_t limit);
    void WriteChunked(int fd, TStream& out);
    TWorkerPool& Pool();
    TResult Finish();

    std::unique_ptr<uint8_t[]> FIn;
    std::vector<uint8_t> FWhole;
    std::vector<uint8_t> FPacked;
    TWorkerPool* FPool;
    std::unique_ptr<TWorkerPool> FOwnPool;
    const TSettings* FSettings = nullptr;
    TZipCrypt FCrypt;
    AesEntryContext FAes;
    uint32_t FCrc = 0; // running CRC of the bytes read (Crc32Update convention)
    bool FStored = false;
    bool FReporting = true; // OnSourceRead is called (not while the file is read again)
    uint64_t FLimit = 0;
    uint64_t FRead = 0;
    uint64_t FWritten = 0;
};

// Reads the whole of fd (up to limit bytes) from its current position and returns the
// finished CRC-32; the position is left at the end of what was read.
uint32_t CrcOfFile(int fd, uint64_t limit, uint8_t* buf, size_t bufSize);

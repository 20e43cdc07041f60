// Writes the data part of one new archive entry: the encryption header (traditional or
// AES salt and verifier), the stored or raw-deflated file contents, encrypted on the way
// out, and the AES authentication code. Fixed buffers: memory does not grow with file size.
#pragma once

#include "engine/vmZipAES.h"
#include "engine/vmZipCrypt.h"
#include "engine/vmZipDefines.h"
#include "platform/core/Streams.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TEntryDataWriter {
public:
    // Bytes read from the source and handed to zlib or the output per step.
    static constexpr size_t BufferSize = 256 * 1024;

    struct TSettings {
        bool Store = false; // store instead of deflating
        int Level = 6; // zlib level 1..9 when deflating
        std::string Password; // empty: no encryption
        TEncryptStrength Strength = esPKStandard;
    };

    struct TResult {
        uint32_t Crc32 = 0; // finished CRC-32 of the bytes read
        uint64_t BytesRead = 0; // source bytes taken (at most the limit given)
        uint64_t BytesWritten = 0; // everything written after the local header
    };

    TEntryDataWriter();
    ~TEntryDataWriter();
    TEntryDataWriter(const TEntryDataWriter&) = delete;
    TEntryDataWriter& operator=(const TEntryDataWriter&) = delete;

    // Reads up to limit bytes of the open file sourceFd from its current position and writes
    // the entry data to out at its position. With a password the file is read twice (the
    // CRC goes into the traditional header) and must be seekable. Throws ENotEnoughRoom
    // "Not enough space to write archive" when out takes fewer bytes than given,
    // EZCompressionError "error" for a zlib failure, and whatever the callbacks throw.
    TResult Write(int sourceFd, uint64_t limit, TStream& out, const TSettings& settings);

    // After each block read from the source, with the bytes of this file read so far (not
    // during the CRC pass of an encrypted entry).
    std::function<void(uint64_t done)> OnSourceRead;
    // After each block of entry data written: the place to pump messages and act on cancel
    // and pause requests.
    std::function<void()> AfterWrite;
    // When set, encrypts each data block in place instead of the built-in cipher.
    std::function<void(uint8_t* buffer, size_t length, const std::string& password)> OnEncrypt;

private:
    size_t ReadSource(int fd, uint8_t* buf, size_t want);
    void WriteData(TStream& out, uint8_t* buf, size_t len);
    void WriteRaw(TStream& out, const void* buf, size_t len);
    void StoreData(int fd, TStream& out);
    void DeflateData(int fd, TStream& out, int level);

    std::unique_ptr<uint8_t[]> FIn;
    std::unique_ptr<uint8_t[]> FOut;
    const TSettings* FSettings = nullptr;
    TZipCrypt FCrypt;
    AesEntryContext FAes;
    uint32_t FRunningCrc = 0;
    uint64_t FLimit = 0;
    uint64_t FRead = 0;
    uint64_t FWritten = 0;
};

// Reads the whole of fd (up to limit bytes) from its current position and returns the
// finished CRC-32; the position is left at the end of what was read.
uint32_t CrcOfFile(int fd, uint64_t limit, uint8_t* buf, size_t bufSize);

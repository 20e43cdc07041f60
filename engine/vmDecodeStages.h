// The two ends of an entry's decoding as a decoder sees them: compressed bytes come in
// through a TDecodeInput, decoded bytes leave through a TDecodeOutput. Extraction supplies
// the real ones (archive parts, cancel, decryption, size and CRC checks); the memory
// versions below serve tests, fuzzing, benchmarks and in-memory decoding.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/vmZipExceptions.h"

// Delivers the entry's compressed bytes, already decrypted. Fill copies up to max bytes
// into buf and returns how many it copied; 0 means there is no more data. It may throw
// (cancel, premature end of the archive); decoders let such exceptions pass.
class TDecodeInput {
public:
    virtual ~TDecodeInput() = default;
    virtual size_t Fill(uint8_t* buf, size_t max) = 0;
};

// Takes decoded bytes in blocks (decoders call it once per block of up to 32768 bytes,
// never per byte). Throws EBiggerThanUncompressed when the bytes would pass the entry's
// declared size; may throw on write failures.
class TDecodeOutput {
public:
    virtual ~TDecodeOutput() = default;
    virtual void Put(const uint8_t* data, size_t n) = 0;
};

// Input from a caller-owned memory block, handed out in chunks of at most ChunkSize bytes
// so that decoders see the same refill pattern as with the archive.
class TMemoryDecodeInput : public TDecodeInput {
public:
    TMemoryDecodeInput(const uint8_t* data, size_t size, size_t chunkSize = 32768)
        : FData(data)
        , FSize(size)
        , FChunk(chunkSize ? chunkSize : 1)
    {
    }
    size_t Fill(uint8_t* buf, size_t max) override
    {
        size_t n = std::min({ max, FSize - FPos, FChunk });
        if (n)
            std::memcpy(buf, FData + FPos, n);
        FPos += n;
        return n;
    }
    size_t Position() const { return FPos; }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FChunk;
    size_t FPos = 0;
};

// Output collected in memory up to a declared size; one byte more raises
// EBiggerThanUncompressed exactly as the extraction's output stage does.
class TMemoryDecodeOutput : public TDecodeOutput {
public:
    explicit TMemoryDecodeOutput(uint64_t declaredSize)
        : FDeclared(declaredSize)
    {
    }
    void Put(const uint8_t* data, size_t n) override
    {
        if (n > FDeclared - FData.size())
            throw EBiggerThanUncompressed("File is larger than uncompressed size!");
        FData.insert(FData.end(), data, data + n);
        ++FPuts;
    }
    const std::vector<uint8_t>& Data() const { return FData; }
    size_t PutCount() const { return FPuts; }

private:
    uint64_t FDeclared;
    std::vector<uint8_t> FData;
    size_t FPuts = 0;
};

// Shared harness of the legacy decoder fuzz targets. An input is a 4-byte header followed by
// the compressed stream:
//   byte 0     target-specific choice (reduce factor, implode flags); bits 4-7 pick the input
//              chunk size (0 = 32768, else 1..15 bytes per refill)
//   bytes 1-3  declared uncompressed size, little endian, at most 1 MiB
// The output stage checks the decoders' promises and traps on any breach.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "engine/vmDecodeStages.h"
#include "engine/vmLegacyDecoders.h"

namespace legacyfuzz {

constexpr uint64_t kMaxDeclared = 1 << 20;
constexpr size_t kHeader = 4;

struct TFuzzInput {
    uint8_t Choice = 0;
    size_t Chunk = 32768;
    uint64_t Declared = 0;
    const uint8_t* Stream = nullptr;
    size_t StreamSize = 0;
};

inline bool Split(const uint8_t* data, size_t size, TFuzzInput& in)
{
    if (size < kHeader)
        return false;
    in.Choice = data[0];
    in.Chunk = (data[0] >> 4) ? (data[0] >> 4) : 32768;
    in.Declared = (data[1] | (data[2] << 8) | (uint64_t(data[3]) << 16)) % (kMaxDeclared + 1);
    in.Stream = data + kHeader;
    in.StreamSize = size - kHeader;
    return true;
}

// Discards the bytes but holds the decoders to their contract: blocks of 1..32768 bytes, never
// past the declared size (a decoder must stop there itself, not rely on this stage).
class TContractOutput : public TDecodeOutput {
public:
    explicit TContractOutput(uint64_t declared)
        : FDeclared(declared)
    {
    }
    void Put(const uint8_t* data, size_t n) override
    {
        if (n == 0 || n > 32768 || n > FDeclared - FTotal)
            std::abort();
        // The block must lie in valid memory; its ends are where a wrong pointer or length
        // would show, and the address sanitizer checks these reads.
        FSink = FSink ^ data[0] ^ data[n - 1];
        FTotal += n;
    }
    uint64_t Total() const { return FTotal; }

private:
    uint64_t FDeclared;
    uint64_t FTotal = 0;
    volatile uint8_t FSink = 0;
};

inline void CheckResult(TLegacyResult r, const TContractOutput& out, uint64_t declared)
{
    if (r == TLegacyResult::Done && out.Total() != declared)
        std::abort();
}

} // namespace legacyfuzz

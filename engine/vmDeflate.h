// Raw deflate of entry data and the CRC-32 of the bytes, each done by the library that
// measured fastest for the case (bench/bench_deflate on bench/compare.sh's corpus):
// libdeflate compresses whole buffers (an entry, or one chunk of a large one), ISA-L
// computes CRC-32. Each packing level maps to the libdeflate level that is faster than
// zlib's at that level and gives no larger output on the corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct libdeflate_compressor;

// Entries up to this many bytes are compressed as one buffer; larger ones in chunks of this
// size, each on any worker, joined into one stream (2 MiB: a chunk starts without the
// history of the one before, which costs about 0.15 % on text at this size). A fixed number, never the thread
// count: the archive must not depend on how many threads made it.
constexpr size_t DeflateChunkSize = 2u << 20;

// The libdeflate level used for packing level 1..9 (values outside are clamped).
int LibdeflateLevelFor(int packLevel);

// One thread's compressor for one packing level (libdeflate keeps large tables per
// compressor; make one per thread and reuse it).
class TDeflater {
public:
    explicit TDeflater(int packLevel);
    ~TDeflater();
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    int PackLevel() const { return FPackLevel; }
    // Compresses n bytes at in into out (resized to the result). With last, out is a
    // complete raw deflate stream; otherwise a piece that another piece may follow (see
    // vmDeflateJoin), ending on a byte boundary without a final block. Throws
    // EZCompressionError "error" when the library fails.
    void Compress(const uint8_t* in, size_t n, bool last, std::vector<uint8_t>& out);

private:
    int FPackLevel;
    libdeflate_compressor* FCompressor;
};

// This thread's compressor for packLevel, kept for its next buffers of the same level.
TDeflater& ThreadDeflater(int packLevel);

// The two bytes of an empty final block (fixed codes, end-of-block only): they end a stream
// made of pieces that were all compressed without last.
constexpr uint8_t DeflateEmptyFinalBlock[2] = { 0x03, 0x00 };

// CRC-32 of ZIP as a running value: start with 0, feed the bytes in order.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t n);
// The CRC-32 of A followed by B, from the CRC-32 of each and the length of B.
uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB);

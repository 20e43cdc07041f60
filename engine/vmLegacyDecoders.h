// Decoders for the three pre-deflate ZIP methods: shrink (1), reduce (2-5) and implode (6).
// They read compressed bytes from a TDecodeInput and hand decoded bytes to a TDecodeOutput
// in blocks of up to 32768 bytes; they know nothing of files, parts or encryption.
//
// Contract shared by the three:
// - They never produce more than uncompressedSize bytes and never call Put past it; input
//   left over after the last byte is not read. With uncompressedSize 0 nothing is read.
// - Corrupt data never raises here: decoding ends (DataError) and the caller's CRC check
//   rejects the entry. Exceptions thrown by the input or output stage (cancel, premature end
//   of archive, write failure, EBiggerThanUncompressed) pass through unchanged.
// - OutOfMemory means a work area or decoding table could not be allocated; extraction turns
//   it into engine message 193 ("*** inflate out of memory ***", caption "Error").
// - No global state: concurrent calls on different stages are safe.
#pragma once

#include <cstdint>

#include "engine/vmDecodeStages.h"

enum class TLegacyResult {
    Done, // the stream ended normally with uncompressedSize bytes written
    DataError, // invalid code or tree, input ran out, or fewer bytes than declared
    OutOfMemory, // a table or work area could not be allocated: show message 193
};

// Method 1. LZW with code sizes 9 to 13 and partial clearing.
TLegacyResult Unshrink(TDecodeInput& in, TDecodeOutput& out, uint64_t uncompressedSize);

// Methods 2 to 5: factor = method - 1 (1..4). Any other factor gives DataError.
TLegacyResult Unreduce(TDecodeInput& in, TDecodeOutput& out, uint64_t uncompressedSize, int factor);

// Method 6. generalFlags: bit 1 selects the 8 KiB dictionary, bit 2 the literal tree.
// compressedSize is the entry's compressed size as stored (after any encryption header is
// removed); above 200000 bytes the distance table gets a wider first level.
TLegacyResult Explode(TDecodeInput& in, TDecodeOutput& out, uint64_t uncompressedSize,
    uint64_t compressedSize, uint16_t generalFlags);

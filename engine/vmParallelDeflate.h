// One large source compressed on every worker: read on the caller's thread in chunks of
// DeflateChunkSize, each chunk compressed (and its CRC-32 computed) by a worker, the pieces
// written back in order on the caller's thread and joined into one raw deflate stream with
// one CRC-32. At most two chunks per worker are in memory at any time.
#pragma once

#include "engine/vmWorkerPool.h"

#include <cstddef>
#include <cstdint>
#include <functional>

struct TChunkedDeflateResult {
    uint32_t Crc32 = 0; // of all bytes read
    uint64_t BytesRead = 0;
    uint64_t BytesWritten = 0; // the whole deflate stream
};

struct TChunkedDeflateCallbacks {
    // Reads up to n bytes of the source into buf; returns how many (0 at the end). Called
    // on the caller's thread, in order; may throw.
    std::function<size_t(uint8_t* buf, size_t n)> Read;
    // Takes the next bytes of the compressed stream, in order, on the caller's thread; may
    // throw.
    std::function<void(const uint8_t* data, size_t n)> Write;
    // Called on the caller's thread after every chunk read and regularly while it waits
    // for a worker (messages, progress, cancel); may throw.
    std::function<void()> Tick;
};

// Compresses the source at packLevel (1..9). Exceptions of the callbacks and of the
// compressor (EZCompressionError) reach the caller after every worker has let go of the
// chunks. The stream is the same whatever the number of workers.
TChunkedDeflateResult DeflateInChunks(TWorkerPool& pool, int packLevel, const TChunkedDeflateCallbacks& cb);

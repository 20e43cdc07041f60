// Method 8 (deflate) decoded by ISA-L's inflate, the fastest of the libraries measured
// for streams (bench/bench_deflate): compressed bytes from a TDecodeInput, decoded bytes
// to a TDecodeOutput in blocks of ExtractBlockSize, so that progress, cancel and the size
// limit work as for every other method.
#pragma once

#include "engine/vmDecodeStages.h"
#include "engine/vmExtractStages.h"

// Damaged deflate data or input that ends before the stream does ends decoding with
// DataError after the bytes decoded so far went out (the CRC and size checks then judge
// the entry). Exceptions of the input and output pass through.
TDecodeResult InflateStream(TDecodeInput& in, TDecodeOutput& out);

// Where the decoder writes its blocks directly: memory the target lends for each block.
class TInflateTarget {
public:
    virtual ~TInflateTarget() = default;
    // Room for the next block: ExtractBlockSize bytes.
    virtual uint8_t* Room() = 0;
    // The decoder wrote n bytes (possibly none) at the start of the room; may throw as
    // TDecodeOutput::Put does.
    virtual void Filled(size_t n) = 0;
};

// The same decoding, into lent memory instead of through a copy: the same blocks, the same
// results.
TDecodeResult InflateStream(TDecodeInput& in, TInflateTarget& out);

#include "engine/vmInflate.h"

#include <isa-l/igzip_lib.h>

#include <memory>

TDecodeResult InflateStream(TDecodeInput& in, TDecodeOutput& out)
{
    // The state holds the 32 KiB history window: on the heap, not the stack.
    auto state = std::make_unique<inflate_state>();
    std::unique_ptr<uint8_t[]> inBuf(new uint8_t[ExtractBlockSize]);
    std::unique_ptr<uint8_t[]> outBuf(new uint8_t[ExtractBlockSize]);
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_DEFLATE; // raw deflate, no wrapper, no checksum of its own
    bool inputEnded = false;
    for (;;) {
        if (state->avail_in == 0 && !inputEnded) {
            const size_t n = in.Fill(inBuf.get(), ExtractBlockSize);
            state->next_in = inBuf.get();
            state->avail_in = static_cast<uint32_t>(n);
            inputEnded = n == 0;
        }
        state->next_out = outBuf.get();
        state->avail_out = ExtractBlockSize;
        const uint32_t availIn = state->avail_in;
        const int rc = isal_inflate(state.get());
        const size_t produced = ExtractBlockSize - state->avail_out;
        if (produced > 0)
            out.Put(outBuf.get(), produced);
        if (rc < 0 || rc == ISAL_NEED_DICT)
            return TDecodeResult::DataError;
        if (state->block_state == ISAL_BLOCK_FINISH)
            return TDecodeResult::Done;
        // No progress: the stream wants more input than the entry has.
        if (produced == 0 && state->avail_in == availIn && (inputEnded || availIn != 0))
            return TDecodeResult::DataError;
    }
}

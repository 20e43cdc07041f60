#include "engine/vmInflate.h"

#include <isa-l/igzip_lib.h>

#include <memory>

namespace {

// The decoder's state (its history window and tables, about 260 KiB) and the two blocks,
// made once per thread: allocating and clearing them for every entry cost more than
// decoding a small file (fresh pages from the system each time).
struct TInflateWork {
    std::unique_ptr<inflate_state> state = std::make_unique<inflate_state>();
    std::unique_ptr<uint8_t[]> in { new uint8_t[ExtractBlockSize] };
    std::unique_ptr<uint8_t[]> out { new uint8_t[ExtractBlockSize] };
};

TInflateWork& ThreadWork()
{
    thread_local TInflateWork work;
    return work;
}

// A TDecodeOutput as a target: the thread's own block, put through the output.
class TPutTarget : public TInflateTarget {
public:
    TPutTarget(TDecodeOutput& out, uint8_t* block)
        : FOut(out)
        , FBlock(block)
    {
    }
    uint8_t* Room() override { return FBlock; }
    void Filled(size_t n) override
    {
        if (n > 0)
            FOut.Put(FBlock, n);
    }

private:
    TDecodeOutput& FOut;
    uint8_t* FBlock;
};

} // namespace

TDecodeResult InflateStream(TDecodeInput& in, TDecodeOutput& out)
{
    TInflateWork& work = ThreadWork();
    std::unique_ptr<uint8_t[]> block = std::move(work.out);
    struct TGiveBack {
        TInflateWork& work;
        std::unique_ptr<uint8_t[]>& block;
        ~TGiveBack() { work.out = std::move(block); }
    } giveBack { work, block };
    if (!block)
        block.reset(new uint8_t[ExtractBlockSize]);
    TPutTarget target(out, block.get());
    return InflateStream(in, target);
}

TDecodeResult InflateStream(TDecodeInput& in, TInflateTarget& out)
{
    TInflateWork& work = ThreadWork();
    // Taken for this stream; an output that decodes another entry on this thread while it
    // runs (none does today) would find the slot empty and make its own.
    std::unique_ptr<inflate_state> state = std::move(work.state);
    std::unique_ptr<uint8_t[]> inBuf = std::move(work.in);
    struct TGiveBack {
        TInflateWork& work;
        std::unique_ptr<inflate_state>& state;
        std::unique_ptr<uint8_t[]>& in;
        ~TGiveBack()
        {
            work.state = std::move(state);
            work.in = std::move(in);
        }
    } giveBack { work, state, inBuf };
    if (!state)
        state = std::make_unique<inflate_state>();
    if (!inBuf)
        inBuf.reset(new uint8_t[ExtractBlockSize]);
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
        state->next_out = out.Room();
        state->avail_out = ExtractBlockSize;
        const uint32_t availIn = state->avail_in;
        const int rc = isal_inflate(state.get());
        const size_t produced = ExtractBlockSize - state->avail_out;
        out.Filled(produced);
        if (rc < 0 || rc == ISAL_NEED_DICT)
            return TDecodeResult::DataError;
        if (state->block_state == ISAL_BLOCK_FINISH)
            return TDecodeResult::Done;
        // No progress: the stream wants more input than the entry has.
        if (produced == 0 && state->avail_in == availIn && (inputEnded || availIn != 0))
            return TDecodeResult::DataError;
    }
}

// Methods 2 to 5 (reduce): bytes predicted from follower sets of the previous byte, then an
// escape-byte state machine that expands (length, distance) pairs against the history.
#include <memory>
#include <new>

#include "engine/vmLegacyBits.h"
#include "engine/vmLegacyDecoders.h"

namespace {

// The escape byte: followed by 0 it stands for a literal 144, followed by any other byte it opens
// a (length, distance) pair.
constexpr uint8_t kEscape = 144;

// Bits of a follower-set index for a set of n bytes: enough for n values, at least one
// (n = 0 never indexes).
constexpr uint8_t IndexBits(unsigned n)
{
    // Starts at 1 so that a set of one byte still spends one index bit; for n = 5 the loop passes
    // 2 < 5 and 4 < 5, stops at 8, and gives 3 bits.
    uint8_t bits = 1;
    while ((1u << bits) < n)
        ++bits;
    return bits;
}
static_assert(IndexBits(1) == 1 && IndexBits(2) == 1 && IndexBits(3) == 2 && IndexBits(5) == 3
    && IndexBits(32) == 5 && IndexBits(33) == 6 && IndexBits(63) == 6);

struct TUnreduceWork {
    TUnreduceWork(TDecodeInput& in, TDecodeOutput& out)
        : Source(in)
        , Window(out)
    {
    }

    TLegacyBitSource Source;
    TLegacyWindow Window;
    // Count, IdxBits and Followers are indexed by the previous byte; a count is read with 6 bits,
    // so it is at most 63 and fits the 64 follower slots.
    uint8_t Count[256];
    uint8_t IdxBits[256];
    uint8_t Followers[256][64];
};

} // namespace

TLegacyResult Unreduce(TDecodeInput& in, TDecodeOutput& out, uint64_t uncompressedSize, int factor)
{
    if (factor < 1 || factor > 4)
        return TLegacyResult::DataError;
    if (uncompressedSize == 0)
        return TLegacyResult::Done; // nothing to produce; some writers leave the stream empty
    std::unique_ptr<TUnreduceWork> work(new (std::nothrow) TUnreduceWork(in, out));
    if (!work)
        return TLegacyResult::OutOfMemory;
    TUnreduceWork& w = *work;
    TLegacyBitSource& src = w.Source;
    TBitCursor br;
    TLegacyWindow& win = w.Window;
    TWindowCursor wc { 0, uncompressedSize };

    // The sets come from byte 255 down to byte 0, each as a 6-bit count and that many 8-bit bytes;
    // the overrun check after each set stops a truncated header.
    for (int v = 255; v >= 0; --v) {
        src.Refill(br);
        unsigned n = br.Get(6);
        w.Count[v] = uint8_t(n);
        w.IdxBits[v] = IndexBits(n);
        for (unsigned i = 0; i < n; ++i) {
            src.Refill(br);
            w.Followers[v][i] = uint8_t(br.Get(8));
        }
        if (br.Overrun())
            return TLegacyResult::DataError;
    }

    // With factor f, the low 8 - f bits of the first pair byte hold the length and its top f bits
    // hold the distance's high part. For f = 2 and bytes 0xC5, 0x10: length 5 gives 8 bytes to
    // copy, and the distance is 3 * 256 + 16 + 1 = 785.
    const unsigned lengthMask = 0x7Fu >> (factor - 1);
    const unsigned distShift = 8 - unsigned(factor);
    const unsigned distMask = (1u << factor) - 1;

    unsigned prev = 0;
    int state = 0;
    unsigned v = 0;
    unsigned len = 0;
    bool corrupt = false;
    while (wc.Left) {
        src.Refill(br);
        unsigned c;
        unsigned n = w.Count[prev];
        // A byte with an empty follower set is always a plain 8-bit literal. Otherwise a 1 flag
        // bit means a literal and a 0 means an index into the set.
        if (n == 0) {
            c = br.Get(8);
        } else if (br.Get(1)) {
            c = br.Get(8);
        } else {
            unsigned idx = br.Get(w.IdxBits[prev]);
            // The index has a whole number of bits, so a set whose size is not a power of two can
            // receive an index past its end.
            if (idx >= n) {
                corrupt = true;
                break;
            }
            c = w.Followers[prev][idx];
        }
        if (br.Overrun()) {
            corrupt = true;
            break;
        }
        // The prediction follows the raw decoded bytes, escapes and pair bytes included, before
        // the state machine acts on them.
        prev = c;

        switch (state) {
        case 0:
            if (c == kEscape)
                state = 1;
            else
                win.PutByte(wc, uint8_t(c));
            break;
        case 1:
            if (c == 0) {
                win.PutByte(wc, kEscape);
                state = 0;
            } else {
                v = c;
                len = c & lengthMask;
                // A length with all bits set takes one extra byte added to it (state 2). Otherwise
                // the next byte is the low part of the distance.
                state = len == lengthMask ? 2 : 3;
            }
            break;
        case 2:
            len += c;
            state = 3;
            break;
        default: {
            size_t dist = ((v >> distShift) & distMask) * 256 + c + 1;
            uint64_t total = len + 3;
            // A match is cut to the bytes still expected, so output never runs past
            // uncompressedSize.
            if (total > wc.Left)
                total = wc.Left;
            win.CopyMatch(wc, dist, size_t(total));
            state = 0;
            break;
        }
        }
    }
    win.Flush(wc);
    return corrupt || wc.Left ? TLegacyResult::DataError : TLegacyResult::Done;
}

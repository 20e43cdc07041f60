// Method 1 (shrink): LZW whose code size and partial table clears are signalled in-band by
// control code 256.
#include <memory>
#include <new>

#include "engine/vmLegacyBits.h"
#include "engine/vmLegacyDecoders.h"

namespace {

constexpr unsigned kCodes = 8192; // 13-bit codes at most
constexpr unsigned kControl = 256;
constexpr unsigned kFirstFree = 257;
constexpr unsigned kMaxCodeSize = 13;
constexpr uint16_t kFreeCode = 0xFFFF;

struct TUnshrinkWork {
    TUnshrinkWork(TDecodeInput& in, TDecodeOutput& out)
        : Source(in)
        , Window(out)
    {
    }

    TLegacyBitSource Source;
    TLegacyWindow Window;
    uint16_t Prefix[kCodes]; // kFreeCode marks an unassigned code
    uint8_t Suffix[kCodes];
    uint8_t Leaf[kCodes];
    // String length of each code as defined; only a hint, checked while the string is written.
    uint16_t Len[kCodes];
    // A string is at most one byte per code plus the repeated first byte of a code that
    // was not yet defined; anything longer means the chains loop, i.e. corrupt data.
    uint8_t Stack[kCodes + 1];
};

unsigned NextFreeFrom(const TUnshrinkWork& w, unsigned code)
{
    while (code < kCodes && w.Prefix[code] != kFreeCode)
        ++code;
    return code;
}

// Frees every code no other code builds on. The whole table is scanned, not only the codes
// below the next free one: after an earlier clear, codes above it can still be assigned and
// encoders treat those leaves as free too.
void PartialClear(TUnshrinkWork& w)
{
    // Written without data-dependent branches: which codes are leaves is close to random.
    // The two linear passes start at the control code, which is never assigned and so stays
    // free either way: 7936 codes are a whole number of vector widths, and the compiler
    // vectorizes such loops even at -O2.
    for (unsigned c = kControl; c < kCodes; ++c)
        w.Leaf[c] = w.Prefix[c] != kFreeCode;
    for (unsigned c = kFirstFree; c < kCodes; ++c) {
        unsigned p = w.Prefix[c];
        w.Leaf[p == kFreeCode ? 0 : p] = 0; // byte codes are never cleared, so slot 0 is spare
    }
    for (unsigned c = kControl; c < kCodes; ++c)
        w.Prefix[c] = w.Leaf[c] ? kFreeCode : w.Prefix[c];
}

} // namespace

TLegacyResult Unshrink(TDecodeInput& in, TDecodeOutput& out, uint64_t uncompressedSize)
{
    if (uncompressedSize == 0)
        return TLegacyResult::Done;
    std::unique_ptr<TUnshrinkWork> work(new (std::nothrow) TUnshrinkWork(in, out));
    if (!work)
        return TLegacyResult::OutOfMemory;
    TUnshrinkWork& w = *work;
    TLegacyBitSource& src = w.Source;
    TBitCursor br;
    TLegacyWindow& win = w.Window;
    TWindowCursor wc { 0, uncompressedSize };

    for (unsigned c = 0; c < 256; ++c) {
        w.Prefix[c] = 0;
        w.Suffix[c] = uint8_t(c);
        w.Len[c] = 1;
    }
    for (unsigned c = 256; c < kCodes; ++c) {
        w.Prefix[c] = kFreeCode;
        w.Suffix[c] = 0;
        w.Len[c] = 0;
    }
    unsigned codeSize = 9;
    unsigned nextFree = kFirstFree;

    src.Refill(br);
    if (br.RealBits() < codeSize)
        return TLegacyResult::DataError;
    unsigned lastCode = br.Get(codeSize);
    if (lastCode > 255)
        return TLegacyResult::DataError;
    uint8_t firstChar = uint8_t(lastCode);
    win.PutByte(wc, firstChar);

    uint8_t* const stackEnd = w.Stack + sizeof w.Stack;
    bool corrupt = false;
    while (wc.Left) {
        src.Refill(br);
        if (br.RealBits() < codeSize)
            break; // only padding bits left
        unsigned code = br.Get(codeSize);
        if (code == kControl) {
            if (br.RealBits() < codeSize)
                break;
            unsigned ctl = br.Get(codeSize);
            if (ctl == 1) {
                if (codeSize == kMaxCodeSize) {
                    corrupt = true;
                    break;
                }
                ++codeSize;
            } else if (ctl == 2) {
                PartialClear(w);
                nextFree = NextFreeFrom(w, kFirstFree);
            }
            continue;
        }

        // Usually the string goes straight into the window, back to front, its length known
        // from when the code was defined. When that does not hold up (no room before the
        // window wraps, the size limit, a code redefined under a chain) the string is built
        // on the stack instead.
        bool written = false;
        if (w.Prefix[code] != kFreeCode) {
            size_t len = w.Len[code];
            uint8_t* dst = len ? win.Contiguous(wc, len) : nullptr;
            if (dst) {
                unsigned cur = code;
                size_t i = len;
                while (--i && cur > 255 && w.Prefix[cur] != kFreeCode) {
                    dst[i] = w.Suffix[cur];
                    cur = w.Prefix[cur];
                }
                if (i == 0 && cur <= 255) {
                    firstChar = uint8_t(cur);
                    dst[0] = firstChar;
                    win.Commit(wc, len);
                    written = true;
                }
            }
        }
        if (!written) {
            // A code that is not (or no longer) defined stands for the previous string
            // followed by its own first byte.
            uint8_t* sp = stackEnd;
            unsigned cur = code;
            while (cur > 255) {
                if (sp == w.Stack)
                    break;
                if (w.Prefix[cur] == kFreeCode) {
                    *--sp = firstChar;
                    cur = lastCode;
                } else {
                    *--sp = w.Suffix[cur];
                    cur = w.Prefix[cur];
                }
            }
            if (sp == w.Stack) {
                corrupt = true;
                break;
            }
            firstChar = uint8_t(cur);
            *--sp = firstChar;

            size_t n = size_t(stackEnd - sp);
            if (n > wc.Left)
                n = size_t(wc.Left);
            win.PutBytes(wc, sp, n);
        }

        if (nextFree < kCodes) {
            w.Prefix[nextFree] = uint16_t(lastCode);
            w.Suffix[nextFree] = firstChar;
            w.Len[nextFree] = uint16_t(w.Len[lastCode] < kCodes ? w.Len[lastCode] + 1 : kCodes);
            nextFree = NextFreeFrom(w, nextFree + 1);
        }
        lastCode = code;
    }
    win.Flush(wc);
    return corrupt || wc.Left ? TLegacyResult::DataError : TLegacyResult::Done;
}

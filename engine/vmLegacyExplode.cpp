// Method 6 (implode): LZ77 over a 4 or 8 KiB dictionary with Shannon-Fano coded literals,
// lengths and distances, the trees sent as run-length coded bit lengths.
#include <memory>
#include <new>
#include <vector>

#include "engine/vmLegacyBits.h"
#include "engine/vmLegacyDecoders.h"

namespace {

// One lookup-table entry. A first-level entry either decodes a symbol (consume Bits bits)
// or links to a second-level table of 2^Bits entries starting at Val, indexed by the bits
// after the first level.
struct TSFCode {
    uint16_t Val;
    uint8_t Bits;
    uint8_t Op;
};
constexpr uint8_t kOpSymbol = 0;
constexpr uint8_t kOpLink = 1;
constexpr uint8_t kOpInvalid = 99;
constexpr unsigned kMaxLen = 16;
// First-level widths of the lookup tables; the distance table gets 8 bits for entries whose
// compressed size exceeds 200000 bytes, 7 otherwise.
constexpr unsigned kLiteralRoot = 9;
constexpr unsigned kLengthRoot = 7;

struct TSFTable {
    std::vector<TSFCode> Codes;
    unsigned RootBits = 0;
};

unsigned Reverse(unsigned v, unsigned n)
{
    unsigned r = 0;
    for (unsigned i = 0; i < n; ++i, v >>= 1)
        r = (r << 1) | (v & 1);
    return r;
}

// Shannon-Fano codes as the application note assigns them (longest codes first, counting up
// from zero, sent most significant bit first) are the bitwise complements of canonical
// Huffman codes for the same lengths, so canonical codes are computed, complemented and
// stored in reading order. lens[i] is 0..16. Returns false for an over-subscribed set or an
// incomplete one whose longest code is longer than one bit. May throw std::bad_alloc.
bool BuildTable(const uint8_t* lens, unsigned n, unsigned rootBits, TSFTable& t)
{
    unsigned count[kMaxLen + 1] = {};
    for (unsigned i = 0; i < n; ++i)
        ++count[lens[i]];
    const unsigned rootSize = 1u << rootBits;
    t.RootBits = rootBits;
    if (count[0] == n) {
        t.Codes.assign(rootSize, TSFCode { 0, 0, kOpInvalid });
        return true;
    }
    int left = 1;
    unsigned maxLen = 0;
    for (unsigned len = 1; len <= kMaxLen; ++len) {
        left = left * 2 - int(count[len]);
        if (left < 0)
            return false;
        if (count[len])
            maxLen = len;
    }
    if (left > 0 && maxLen != 1)
        return false;

    unsigned next[kMaxLen + 2] = {};
    unsigned code = 0;
    count[0] = 0;
    for (unsigned len = 1; len <= kMaxLen; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    std::vector<unsigned> pattern(n);
    for (unsigned i = 0; i < n; ++i) {
        unsigned len = lens[i];
        if (len)
            pattern[i] = Reverse(~next[len]++ & ((1u << len) - 1), len);
    }

    // Second-level tables, one per first-level slot that long codes share, as wide as the
    // longest of those codes needs.
    std::vector<uint8_t> subMax(rootSize, 0);
    for (unsigned i = 0; i < n; ++i)
        if (lens[i] > rootBits) {
            uint8_t& m = subMax[pattern[i] & (rootSize - 1)];
            if (lens[i] > m)
                m = lens[i];
        }
    size_t total = rootSize;
    std::vector<uint32_t> subBase(rootSize, 0);
    for (unsigned r = 0; r < rootSize; ++r)
        if (subMax[r]) {
            subBase[r] = uint32_t(total);
            total += size_t(1) << (subMax[r] - rootBits);
        }
    t.Codes.assign(total, TSFCode { 0, 0, kOpInvalid });
    for (unsigned r = 0; r < rootSize; ++r)
        if (subMax[r])
            t.Codes[r] = TSFCode { uint16_t(subBase[r]), uint8_t(subMax[r] - rootBits), kOpLink };

    for (unsigned i = 0; i < n; ++i) {
        unsigned len = lens[i];
        if (!len)
            continue;
        if (len <= rootBits) {
            for (unsigned j = pattern[i]; j < rootSize; j += 1u << len)
                t.Codes[j] = TSFCode { uint16_t(i), uint8_t(len), kOpSymbol };
        } else {
            unsigned r = pattern[i] & (rootSize - 1);
            unsigned subBits = subMax[r] - rootBits;
            unsigned rest = len - rootBits;
            for (unsigned j = pattern[i] >> rootBits; j < (1u << subBits); j += 1u << rest)
                t.Codes[subBase[r] + j] = TSFCode { uint16_t(i), uint8_t(rest), kOpSymbol };
        }
    }
    return true;
}

// Needs at least 16 buffered bits. Returns the symbol, or -1 for an invalid code.
// The skip bits before the code are consumed along with it (one shift instead of two).
TW_LEGACY_INLINE int Decode(TBitCursor& br, const TSFCode* codes, unsigned rootBits, unsigned skip = 0)
{
    const TSFCode* e = &codes[br.PeekAt(skip, rootBits)];
    if (e->Op != kOpSymbol) [[unlikely]] {
        if (e->Op != kOpLink)
            return -1;
        br.Drop(skip + rootBits);
        e = &codes[e->Val + br.Peek(e->Bits)];
        if (e->Op != kOpSymbol)
            return -1;
        skip = 0;
    }
    br.Drop(skip + e->Bits);
    return e->Val;
}

// A tree is sent as a byte count minus one, then bytes of (codes - 1) << 4 | (length - 1).
bool ReadLengths(TLegacyBitSource& src, TBitCursor& br, uint8_t* lens, unsigned n)
{
    src.Refill(br);
    unsigned bytes = br.Get(8) + 1;
    unsigned k = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        src.Refill(br);
        unsigned b = br.Get(8);
        unsigned run = (b >> 4) + 1;
        if (run > n - k)
            return false;
        for (unsigned j = 0; j < run; ++j)
            lens[k++] = uint8_t((b & 15) + 1);
    }
    return k == n && !br.Overrun();
}

struct TExplodeWork {
    TExplodeWork(TDecodeInput& in, TDecodeOutput& out)
        : Source(in)
        , Window(out)
    {
    }

    TLegacyBitSource Source;
    TLegacyWindow Window;
    TSFTable Literal, Length, Distance;
};

// The symbol loop, compiled once per tree layout and dictionary size so that those choices
// cost nothing per symbol. Table pointers are held in locals: output bytes are stored through
// uint8_t pointers, which the compiler must otherwise assume could change them.
template <bool LiteralTree, unsigned LowBits, unsigned DistRoot>
bool DecodeSymbols(
    TLegacyBitSource& src, TBitCursor& cursor, TLegacyWindow& win, TWindowCursor& wcur, const TExplodeWork& w)
{
    constexpr unsigned minMatch = LiteralTree ? 3 : 2;
    const TSFCode* const lit = LiteralTree ? w.Literal.Codes.data() : nullptr;
    const TSFCode* const lenCodes = w.Length.Codes.data();
    constexpr unsigned lenBits = kLengthRoot;
    const TSFCode* const distCodes = w.Distance.Codes.data();
    constexpr unsigned distBits = DistRoot;
    TBitCursor br = cursor;
    TWindowCursor wc = wcur;

    // One literal or match. The fast variant runs while at least 8 input bytes are ahead
    // and the longest match fits before the window's end and the size limit, so it needs no
    // end-of-data, limit or wrap checks.
    auto step = [&]<bool Fast>() -> bool {
        // One refill covers the longest step: 1 + 7 + 16 + 16 + 8 bits.
        if constexpr (Fast)
            src.RefillFast(br);
        else
            src.Refill(br);
        if (br.Peek(1)) {
            int sym;
            if constexpr (LiteralTree) {
                sym = Decode(br, lit, kLiteralRoot, 1);
            } else {
                sym = int(br.PeekAt(1, 8));
                br.Drop(9);
            }
            if (sym < 0 || (!Fast && br.Overrun()))
                return false;
            if constexpr (Fast)
                win.PutByteNoWrap(wc, uint8_t(sym));
            else
                win.PutByte(wc, uint8_t(sym));
            return true;
        }
        unsigned low = br.PeekAt(1, LowBits);
        int high = Decode(br, distCodes, distBits, 1 + LowBits);
        int len = high < 0 ? -1 : Decode(br, lenCodes, lenBits);
        if (len < 0)
            return false;
        if (len == 63)
            len += int(br.Get(8));
        if (!Fast && br.Overrun())
            return false;
        size_t dist = ((size_t(high) << LowBits) | low) + 1;
        uint64_t total = unsigned(len) + minMatch;
        if (!Fast && total > wc.Left)
            total = wc.Left;
        win.CopyMatch(wc, dist, size_t(total));
        return true;
    };

    constexpr size_t kRoom = 63 + 255 + minMatch + 8;
    bool ok = true;
    while (wc.Left && ok) {
        // Fast steps while the longest match still fits before the window's end and the size
        // limit, and 8 input bytes are ahead; the limits change only in careful steps.
        if (wc.Left >= kRoom && wc.Pos + kRoom <= TLegacyWindow::Size && br.End - br.Pos >= 8) {
            size_t outLimit = TLegacyWindow::Size - kRoom;
            if (wc.Left - kRoom < outLimit - wc.Pos)
                outLimit = wc.Pos + size_t(wc.Left - kRoom);
            const uint8_t* inLimit = br.End - 8;
            do
                ok = step.template operator()<true>();
            while (ok && wc.Pos <= outLimit && br.Pos <= inLimit);
        } else {
            ok = step.template operator()<false>();
        }
    }
    cursor = br;
    wcur = wc;
    return ok;
}

} // namespace

TLegacyResult Explode(TDecodeInput& in, TDecodeOutput& out, uint64_t uncompressedSize,
    uint64_t compressedSize, uint16_t generalFlags)
{
    if (uncompressedSize == 0)
        return TLegacyResult::Done; // nothing to produce; some writers leave the stream empty
    std::unique_ptr<TExplodeWork> work(new (std::nothrow) TExplodeWork(in, out));
    if (!work)
        return TLegacyResult::OutOfMemory;
    TExplodeWork& w = *work;
    TLegacyBitSource& src = w.Source;
    TBitCursor br;
    TLegacyWindow& win = w.Window;
    TWindowCursor wc { 0, uncompressedSize };

    const bool literalTree = generalFlags & 4;
    const unsigned lowBits = (generalFlags & 2) ? 7 : 6;

    uint8_t lens[256];
    try {
        if (literalTree
            && !(ReadLengths(src, br, lens, 256) && BuildTable(lens, 256, kLiteralRoot, w.Literal)))
            return TLegacyResult::DataError;
        if (!(ReadLengths(src, br, lens, 64) && BuildTable(lens, 64, kLengthRoot, w.Length)))
            return TLegacyResult::DataError;
        if (!(ReadLengths(src, br, lens, 64)
                && BuildTable(lens, 64, compressedSize > 200000 ? 8 : 7, w.Distance)))
            return TLegacyResult::DataError;
    } catch (const std::bad_alloc&) {
        return TLegacyResult::OutOfMemory;
    }

    auto run = [&]<bool Lit, unsigned Low>() {
        return w.Distance.RootBits == 8 ? DecodeSymbols<Lit, Low, 8>(src, br, win, wc, w)
                                        : DecodeSymbols<Lit, Low, 7>(src, br, win, wc, w);
    };
    bool ok;
    if (literalTree)
        ok = lowBits == 7 ? run.template operator()<true, 7>() : run.template operator()<true, 6>();
    else
        ok = lowBits == 7 ? run.template operator()<false, 7>() : run.template operator()<false, 6>();
    win.Flush(wc);
    return !ok || wc.Left ? TLegacyResult::DataError : TLegacyResult::Done;
}

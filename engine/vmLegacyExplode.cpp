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
inline int Decode(TLegacyBitReader& br, const TSFTable& t)
{
    const TSFCode* e = &t.Codes[br.Peek(t.RootBits)];
    if (e->Op == kOpLink) {
        br.Drop(t.RootBits);
        e = &t.Codes[e->Val + br.Peek(e->Bits)];
    }
    if (e->Op != kOpSymbol)
        return -1;
    br.Drop(e->Bits);
    return e->Val;
}

// A tree is sent as a byte count minus one, then bytes of (codes - 1) << 4 | (length - 1).
bool ReadLengths(TLegacyBitReader& br, uint8_t* lens, unsigned n)
{
    br.Refill();
    unsigned bytes = br.Get(8) + 1;
    unsigned k = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        br.Refill();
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
    TExplodeWork(TDecodeInput& in, TDecodeOutput& out, uint64_t size)
        : Bits(in)
        , Window(out, size)
    {
    }

    TLegacyBitReader Bits;
    TLegacyWindow Window;
    TSFTable Literal, Length, Distance;
};

} // namespace

TLegacyResult Explode(TDecodeInput& in, TDecodeOutput& out, uint64_t uncompressedSize,
    uint64_t compressedSize, uint16_t generalFlags)
{
    if (uncompressedSize == 0)
        return TLegacyResult::Done; // nothing to produce; some writers leave the stream empty
    std::unique_ptr<TExplodeWork> work(new (std::nothrow) TExplodeWork(in, out, uncompressedSize));
    if (!work)
        return TLegacyResult::OutOfMemory;
    TExplodeWork& w = *work;
    TLegacyBitReader& br = w.Bits;
    TLegacyWindow& win = w.Window;

    const bool literalTree = generalFlags & 4;
    const unsigned lowBits = (generalFlags & 2) ? 7 : 6;
    const unsigned minMatch = literalTree ? 3 : 2;

    uint8_t lens[256];
    try {
        if (literalTree && !(ReadLengths(br, lens, 256) && BuildTable(lens, 256, 9, w.Literal)))
            return TLegacyResult::DataError;
        if (!(ReadLengths(br, lens, 64) && BuildTable(lens, 64, 7, w.Length)))
            return TLegacyResult::DataError;
        if (!(ReadLengths(br, lens, 64) && BuildTable(lens, 64, compressedSize > 200000 ? 8 : 7, w.Distance)))
            return TLegacyResult::DataError;
    } catch (const std::bad_alloc&) {
        return TLegacyResult::OutOfMemory;
    }

    bool corrupt = false;
    while (win.Left()) {
        // One refill covers the longest step: 1 + 7 + 16 + 16 + 8 bits.
        br.Refill();
        if (br.Get(1)) {
            int lit = literalTree ? Decode(br, w.Literal) : int(br.Get(8));
            if (lit < 0 || br.Overrun()) {
                corrupt = true;
                break;
            }
            win.PutByte(uint8_t(lit));
        } else {
            unsigned low = br.Get(lowBits);
            int high = Decode(br, w.Distance);
            int len = high < 0 ? -1 : Decode(br, w.Length);
            if (len < 0) {
                corrupt = true;
                break;
            }
            if (len == 63)
                len += int(br.Get(8));
            if (br.Overrun()) {
                corrupt = true;
                break;
            }
            size_t dist = ((size_t(high) << lowBits) | low) + 1;
            uint64_t total = unsigned(len) + minMatch;
            if (total > win.Left())
                total = win.Left();
            win.CopyMatch(dist, size_t(total));
        }
    }
    win.Flush();
    return corrupt || win.Left() ? TLegacyResult::DataError : TLegacyResult::Done;
}

// Internal plumbing of the legacy decoders: an LSB-first bit reader over a TDecodeInput and
// the 32 KiB output window that doubles as match history. Not for use outside engine/vmLegacy*.
//
// The hot state of both (bit buffer, positions, bytes left) lives in small cursor values that
// a decoder keeps in local variables: their address never escapes, so the compiler can hold
// them in registers even though every output byte is stored through a uint8_t pointer.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/vmDecodeStages.h"

#define TW_LEGACY_INLINE inline __attribute__((always_inline))

// Up to 64 buffered bits, consumed from the low end. Past the end of the data zero bits are
// supplied and counted in Pad, so a decoder can tell a code that was complete from one that
// ran off the end.
struct TBitCursor {
    uint64_t Bits = 0;
    unsigned Count = 0; // bits held in Bits
    uint64_t Pad = 0; // padding bits, all above the real ones; may exceed Count once overrun
    const uint8_t* Pos = nullptr;
    const uint8_t* End = nullptr;

    // n <= 32; the bits must have been made available by Refill.
    TW_LEGACY_INLINE uint32_t Peek(unsigned n) const { return uint32_t(Bits & ((uint64_t(1) << n) - 1)); }
    // n bits after the first skip ones; skip + n <= 56.
    TW_LEGACY_INLINE uint32_t PeekAt(unsigned skip, unsigned n) const
    {
        return uint32_t((Bits >> skip) & ((uint64_t(1) << n) - 1));
    }
    TW_LEGACY_INLINE void Drop(unsigned n)
    {
        Bits >>= n;
        Count -= n;
    }
    TW_LEGACY_INLINE uint32_t Get(unsigned n)
    {
        uint32_t v = Peek(n);
        Drop(n);
        return v;
    }
    // True once more bits were taken than the data held.
    TW_LEGACY_INLINE bool Overrun() const { return Count < Pad; }
    // Real bits held; after a Refill at the end of the data, exactly the real bits left.
    TW_LEGACY_INLINE uint64_t RealBits() const { return Count > Pad ? Count - Pad : 0; }
};

// Owns the input block the cursor points into and refills it from the input stage.
class TLegacyBitSource {
public:
    explicit TLegacyBitSource(TDecodeInput& in)
        : FIn(in)
    {
    }
    TLegacyBitSource(const TLegacyBitSource&) = delete;
    TLegacyBitSource& operator=(const TLegacyBitSource&) = delete;

    // Afterwards at least 56 bits are buffered (real or padding).
    TW_LEGACY_INLINE void Refill(TBitCursor& c)
    {
        if (c.Count >= 56)
            return;
        if (c.End - c.Pos >= 8)
            Load8(c);
        else
            c = RefillSlow(c);
    }
    // Refill for callers that made sure at least 8 input bytes are ahead of c.Pos.
    TW_LEGACY_INLINE void RefillFast(TBitCursor& c)
    {
        if (c.Count < 56)
            Load8(c);
    }

private:
    // Loads whole bytes up to 56..63 bits. Bits of the next byte may be loaded above Count
    // too; they are that byte's own bits, which the next load ORs in again unchanged, so
    // they never disturb anything (padding is only added once every real byte is in).
    TW_LEGACY_INLINE static void Load8(TBitCursor& c)
    {
        uint64_t v;
        std::memcpy(&v, c.Pos, 8);
        if constexpr (std::endian::native == std::endian::big)
            v = __builtin_bswap64(v);
        c.Bits |= v << c.Count;
        c.Pos += (63 - c.Count) >> 3;
        c.Count |= 56;
    }
    // Out of line and by value, so the fast path stays small and the cursor stays local.
    [[gnu::noinline]] TBitCursor RefillSlow(TBitCursor c)
    {
        while (c.Count < 56) {
            if (c.Pos == c.End) {
                if (!FEof) {
                    size_t n = FIn.Fill(FBuf, sizeof FBuf);
                    if (n > sizeof FBuf)
                        n = 0; // a misbehaving stage must not make us read past FBuf
                    c.Pos = FBuf;
                    c.End = FBuf + n;
                    FEof = n == 0;
                }
                if (c.Pos == c.End) {
                    c.Count += 8;
                    c.Pad += 8;
                    continue;
                }
            }
            c.Bits |= uint64_t(*c.Pos++) << c.Count;
            c.Count += 8;
        }
        return c;
    }

    TDecodeInput& FIn;
    bool FEof = false;
    uint8_t FBuf[32768];
};

// Output position in the window and the number of bytes the entry may still produce.
struct TWindowCursor {
    size_t Pos = 0;
    uint64_t Left = 0;
};

// Decoded bytes collect here and leave in blocks of up to 32768 bytes. The window starts
// zero-filled, so a match reaching before the first output byte copies zeros. Callers never
// write more than the cursor's Left.
class TLegacyWindow {
public:
    static constexpr size_t Size = 32768;
    static constexpr size_t Mask = Size - 1;

    explicit TLegacyWindow(TDecodeOutput& out)
        : FOut(out)
    {
        std::memset(FBuf, 0, Size);
    }
    TLegacyWindow(const TLegacyWindow&) = delete;
    TLegacyWindow& operator=(const TLegacyWindow&) = delete;

    TW_LEGACY_INLINE void PutByte(TWindowCursor& c, uint8_t b)
    {
        FBuf[c.Pos++] = b;
        --c.Left;
        if (c.Pos == Size)
            c.Pos = Deliver(Size);
    }
    // For callers that made sure the byte does not fill the window.
    TW_LEGACY_INLINE void PutByteNoWrap(TWindowCursor& c, uint8_t b)
    {
        FBuf[c.Pos++] = b;
        --c.Left;
    }
    // n <= c.Left.
    void PutBytes(TWindowCursor& c, const uint8_t* p, size_t n)
    {
        c.Left -= n;
        while (n) {
            size_t k = Size - c.Pos < n ? Size - c.Pos : n;
            std::memcpy(FBuf + c.Pos, p, k);
            c.Pos += k;
            p += k;
            n -= k;
            if (c.Pos == Size)
                c.Pos = Deliver(Size);
        }
    }
    // Room for n bytes written in place (then Commit), or null when the window would wrap
    // first or n passes the limit.
    TW_LEGACY_INLINE uint8_t* Contiguous(const TWindowCursor& c, size_t n)
    {
        return n <= Size - c.Pos && n <= c.Left ? FBuf + c.Pos : nullptr;
    }
    TW_LEGACY_INLINE void Commit(TWindowCursor& c, size_t n)
    {
        c.Pos += n;
        c.Left -= n;
        if (c.Pos == Size)
            c.Pos = Deliver(Size);
    }
    // Copies len bytes from dist bytes back; 1 <= dist < Size, len <= c.Left. Overlapping
    // copies repeat the pattern, as LZ77 requires.
    TW_LEGACY_INLINE void CopyMatch(TWindowCursor& c, size_t dist, size_t len)
    {
        c.Left -= len;
        // Short matches dominate; copy them 8 bytes at a time. Each load reads bytes already
        // written (dist >= 8), and the up to 7 bytes written past the match lie ahead of the
        // output position, where nothing is read before it is written again: matches reach
        // at most 8 KiB back.
        if (dist >= 8 && dist <= c.Pos && c.Pos + len + 8 <= Size) {
            uint8_t* d = FBuf + c.Pos;
            const uint8_t* s = d - dist;
            for (size_t i = 0; i < len; i += 8)
                std::memcpy(d + i, s + i, 8);
            c.Pos += len;
            return;
        }
        c.Pos = CopyMatchSlow(c.Pos, dist, len);
    }
    // Hands the bytes not yet delivered to the output stage.
    void Flush(const TWindowCursor& c) { Deliver(c.Pos); }

private:
    [[gnu::noinline]] size_t CopyMatchSlow(size_t pos, size_t dist, size_t len)
    {
        size_t src = (pos - dist) & Mask;
        while (len) {
            size_t k = len;
            if (k > Size - pos)
                k = Size - pos;
            if (k > Size - src)
                k = Size - src;
            if (src > pos || k <= dist) {
                std::memcpy(FBuf + pos, FBuf + src, k);
            } else {
                uint8_t* d = FBuf + pos;
                const uint8_t* s = FBuf + src;
                for (size_t i = 0; i < k; ++i)
                    d[i] = s[i];
            }
            pos += k;
            src = (src + k) & Mask;
            len -= k;
            if (pos == Size)
                pos = Deliver(Size);
        }
        return pos;
    }
    // Puts out the bytes from the last delivery up to end; returns the position to go on
    // from (0 after a full window).
    [[gnu::noinline]] size_t Deliver(size_t end)
    {
        if (end > FStart)
            FOut.Put(FBuf + FStart, end - FStart);
        FStart = end == Size ? 0 : end;
        return FStart;
    }

    TDecodeOutput& FOut;
    size_t FStart = 0;
    uint8_t FBuf[Size];
};

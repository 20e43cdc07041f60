// Internal plumbing of the legacy decoders: an LSB-first bit reader over a TDecodeInput and
// the 32 KiB output window that doubles as match history. Not for use outside engine/vmLegacy*.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/vmDecodeStages.h"

// Holds up to 64 bits. Past the end of the data it supplies zero bits but remembers how
// many, so a decoder can tell a code that was complete from one that ran off the end.
class TLegacyBitReader {
public:
    explicit TLegacyBitReader(TDecodeInput& in)
        : FIn(in)
    {
    }
    TLegacyBitReader(const TLegacyBitReader&) = delete;
    TLegacyBitReader& operator=(const TLegacyBitReader&) = delete;

    // Afterwards at least 57 bits are buffered (real or padding).
    inline void Refill()
    {
        if (FCount > 56)
            return;
        if (FEnd - FPos >= 8) {
            uint64_t v;
            std::memcpy(&v, FPos, 8);
            if constexpr (std::endian::native == std::endian::big)
                v = __builtin_bswap64(v);
            unsigned bytes = (64 - FCount) >> 3; // 1..8
            uint64_t keep = bytes == 8 ? ~uint64_t(0) : (uint64_t(1) << (bytes * 8)) - 1;
            FBits |= (v & keep) << FCount;
            FPos += bytes;
            FCount += bytes * 8;
        } else {
            RefillSlow();
        }
    }
    // n <= 32; the bits must have been made available by Refill.
    inline uint32_t Peek(unsigned n) const { return uint32_t(FBits & ((uint64_t(1) << n) - 1)); }
    inline void Drop(unsigned n)
    {
        FBits >>= n;
        FCount -= n;
    }
    inline uint32_t Get(unsigned n)
    {
        uint32_t v = Peek(n);
        Drop(n);
        return v;
    }
    // True once more bits were taken than the data held.
    inline bool Overrun() const { return FCount < FPad; }
    // Real (non-padding) bits still buffered or unread; only meaningful after Refill and
    // exact once the input is exhausted, a lower bound otherwise.
    inline uint64_t BufferedRealBits() const { return FCount > FPad ? FCount - FPad : 0; }
    inline bool InputExhausted() const { return FEof && FPos == FEnd; }

private:
    // Kept out of line so that the fast path of Refill stays small enough to inline.
    [[gnu::noinline]] void RefillSlow()
    {
        while (FCount <= 56) {
            if (FPos == FEnd) {
                if (!FEof) {
                    size_t n = FIn.Fill(FBuf, sizeof FBuf);
                    if (n > sizeof FBuf)
                        n = 0; // a misbehaving stage must not make us read past FBuf
                    FPos = FBuf;
                    FEnd = FBuf + n;
                    if (n == 0)
                        FEof = true;
                }
                if (FPos == FEnd) {
                    FCount += 8;
                    FPad += 8;
                    continue;
                }
            }
            FBits |= uint64_t(*FPos++) << FCount;
            FCount += 8;
        }
    }

    TDecodeInput& FIn;
    uint64_t FBits = 0;
    unsigned FCount = 0;
    uint64_t FPad = 0;
    bool FEof = false;
    const uint8_t* FPos = FBuf;
    const uint8_t* FEnd = FBuf;
    uint8_t FBuf[32768];
};

// Decoded bytes collect here and leave in blocks of up to 32768 bytes. The window starts
// zero-filled, so a match reaching before the first output byte copies zeros. Left is the
// number of bytes still allowed; callers never write more than that.
class TLegacyWindow {
public:
    static constexpr size_t Size = 32768;
    static constexpr size_t Mask = Size - 1;

    TLegacyWindow(TDecodeOutput& out, uint64_t limit)
        : FOut(out)
        , FLeft(limit)
    {
        std::memset(FBuf, 0, Size);
    }
    TLegacyWindow(const TLegacyWindow&) = delete;
    TLegacyWindow& operator=(const TLegacyWindow&) = delete;

    uint64_t Left() const { return FLeft; }

    inline void PutByte(uint8_t b)
    {
        FBuf[FPos++] = b;
        --FLeft;
        if (FPos == Size)
            Wrap();
    }
    // n <= Left().
    void PutBytes(const uint8_t* p, size_t n)
    {
        FLeft -= n;
        while (n) {
            size_t k = Size - FPos < n ? Size - FPos : n;
            std::memcpy(FBuf + FPos, p, k);
            FPos += k;
            p += k;
            n -= k;
            if (FPos == Size)
                Wrap();
        }
    }
    // Room for n bytes written in place (then Commit(n)), or null when the window would wrap
    // first or n passes the limit.
    inline uint8_t* Contiguous(size_t n) { return n <= Size - FPos && n <= FLeft ? FBuf + FPos : nullptr; }
    inline void Commit(size_t n)
    {
        FPos += n;
        FLeft -= n;
        if (FPos == Size)
            Wrap();
    }
    // Copies len bytes from dist bytes back; 1 <= dist < Size, len <= Left(). Overlapping
    // copies repeat the pattern, as LZ77 requires.
    void CopyMatch(size_t dist, size_t len)
    {
        FLeft -= len;
        // Short matches dominate; copy them 8 bytes at a time. Each load reads bytes already
        // written (dist >= 8), and the up to 7 bytes written past the match lie ahead of the
        // output position, where nothing is read before it is written again: matches reach
        // at most 8 KiB back.
        if (dist >= 8 && dist <= FPos && FPos + len + 8 <= Size) {
            uint8_t* d = FBuf + FPos;
            const uint8_t* s = d - dist;
            for (size_t i = 0; i < len; i += 8)
                std::memcpy(d + i, s + i, 8);
            FPos += len;
            return;
        }
        size_t src = (FPos - dist) & Mask;
        while (len) {
            size_t k = len;
            if (k > Size - FPos)
                k = Size - FPos;
            if (k > Size - src)
                k = Size - src;
            if (src > FPos || k <= dist) {
                std::memcpy(FBuf + FPos, FBuf + src, k);
            } else {
                uint8_t* d = FBuf + FPos;
                const uint8_t* s = FBuf + src;
                for (size_t i = 0; i < k; ++i)
                    d[i] = s[i];
            }
            FPos += k;
            src = (src + k) & Mask;
            len -= k;
            if (FPos == Size)
                Wrap();
        }
    }
    // Hands the bytes not yet delivered to the output stage.
    void Flush()
    {
        if (FPos > FStart)
            FOut.Put(FBuf + FStart, FPos - FStart);
        FStart = FPos;
    }

private:
    void Wrap()
    {
        Flush();
        FPos = 0;
        FStart = 0;
    }

    TDecodeOutput& FOut;
    uint64_t FLeft;
    size_t FPos = 0;
    size_t FStart = 0;
    uint8_t FBuf[Size];
};

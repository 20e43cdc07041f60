#include "engine/vmDeflateJoin.h"

#include <cstring>

namespace {

// Deflate's fixed numbers (RFC 1951).
constexpr unsigned kMaxCodeBits = 15;
constexpr unsigned kLitLenSymbols = 288;
constexpr unsigned kDistSymbols = 32;
constexpr unsigned kCodeLengthSymbols = 19;
constexpr unsigned kEndOfBlock = 256;
constexpr unsigned kFirstLengthSymbol = 257;
constexpr unsigned kLengthSymbols = 29; // 257..285
constexpr unsigned kUsedDistSymbols = 30;
constexpr uint8_t kLengthExtraBits[kLengthSymbols]
    = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };
constexpr uint8_t kDistExtraBits[kUsedDistSymbols]
    = { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13 };
constexpr uint8_t kCodeLengthOrder[kCodeLengthSymbols]
    = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };
enum TBlockType { btStored = 0, btFixed = 1, btDynamic = 2 };
constexpr uint8_t kStoredEmptyTail[4] = { 0x00, 0x00, 0xFF, 0xFF }; // LEN 0, NLEN 0xFFFF

// Bits of a byte buffer, least significant first, through a 64-bit buffer refilled a word
// at a time; read past the end as zeros (Overrun tells).
class TBits {
public:
    TBits(const uint8_t* data, size_t size)
        : FStart(data)
        , FNext(data)
        , FEnd(data + size)
    {
    }
    // At least 56 bits in the buffer afterwards.
    void Refill()
    {
        if (FEnd - FNext >= 8) {
            uint64_t word;
            std::memcpy(&word, FNext, sizeof word); // little-endian hosts only (x86, ARM)
            FBuf |= word << FCount;
            FNext += (63 - FCount) >> 3;
            FCount |= 56;
            return;
        }
        while (FCount <= 56) {
            uint64_t byte = 0;
            if (FNext < FEnd)
                byte = *FNext++;
            else
                ++FPadding;
            FBuf |= byte << FCount;
            FCount += 8;
        }
    }
    // The next k bits (k <= the bits in the buffer) without consuming them.
    uint32_t Peek(unsigned k) const { return static_cast<uint32_t>(FBuf & ((uint64_t { 1 } << k) - 1)); }
    void Drop(unsigned k)
    {
        FBuf >>= k;
        FCount -= k;
    }
    uint32_t Take(unsigned k)
    {
        Refill();
        const uint32_t v = Peek(k);
        Drop(k);
        return v;
    }
    void AlignToByte() { Drop(FCount & 7); }
    // Bits consumed so far.
    uint64_t Position() const { return (static_cast<uint64_t>(FNext - FStart) + FPadding) * 8 - FCount; }
    // Moves to byte offset (false when it lies past the end).
    bool SeekByte(uint64_t offset)
    {
        if (offset > static_cast<uint64_t>(FEnd - FStart))
            return false;
        FNext = FStart + offset;
        FBuf = 0;
        FCount = 0;
        FPadding = 0;
        return true;
    }
    bool Overrun() const { return Position() > static_cast<uint64_t>(FEnd - FStart) * 8; }
    // Cheaper than Overrun, for loops: more padding fed than the buffer can hold.
    bool FarPastEnd() const { return FPadding > sizeof FBuf; }

private:
    const uint8_t* FStart;
    const uint8_t* FNext;
    const uint8_t* FEnd;
    uint64_t FBuf = 0;
    unsigned FCount = 0;
    uint64_t FPadding = 0; // zero bytes fed past the end
};

// What a symbol is to a walker that only steps over the data: its kind, and the bits of
// its code plus the extra bits that follow it (their values do not matter here).
enum TSymbolKind : uint16_t { skLiteral = 0, skLength = 1, skEnd = 2, skInvalid = 3 };

struct TWalkSymbol {
    TSymbolKind kind;
    unsigned extraBits;
};

TWalkSymbol LitLenSymbol(unsigned s)
{
    if (s < kEndOfBlock)
        return { skLiteral, 0 };
    if (s == kEndOfBlock)
        return { skEnd, 0 };
    const unsigned length = s - kFirstLengthSymbol;
    if (length >= kLengthSymbols)
        return { skInvalid, 0 };
    return { skLength, kLengthExtraBits[length] };
}

TWalkSymbol DistSymbol(unsigned s)
{
    if (s >= kUsedDistSymbols)
        return { skInvalid, 0 };
    return { skLiteral, kDistExtraBits[s] };
}

// A canonical Huffman code for stepping over symbols: a table for codes of up to kFastBits
// bits whose entries hold the kind and the bits to drop (code and extra bits), and the
// symbols in code order for the rare longer codes.
class TWalkCode {
public:
    static constexpr unsigned kFastBits = 12;

    // False when the lengths over-subscribe the code space.
    bool Build(const uint8_t* lengths, unsigned n, TWalkSymbol (*meaning)(unsigned))
    {
        FMeaning = meaning;
        std::memset(FCount, 0, sizeof FCount);
        for (unsigned s = 0; s < n; ++s)
            ++FCount[lengths[s]];
        FCount[0] = 0;
        int left = 1;
        for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
            left = left * 2 - FCount[len];
            if (left < 0)
                return false;
        }
        uint16_t offset[kMaxCodeBits + 2] = {};
        for (unsigned len = 1; len <= kMaxCodeBits; ++len)
            offset[len + 1] = static_cast<uint16_t>(offset[len] + FCount[len]);
        uint32_t next[kMaxCodeBits + 1] = {};
        for (unsigned len = 1, code = 0; len <= kMaxCodeBits; ++len) {
            code = (code + FCount[len - 1]) << 1;
            next[len] = code;
        }
        std::memset(FFast, 0, sizeof FFast); // 0: no code of up to kFastBits bits here
        for (unsigned s = 0; s < n; ++s) {
            const unsigned len = lengths[s];
            if (len == 0)
                continue;
            FSymbols[offset[len]++] = static_cast<uint16_t>(s);
            const uint32_t code = next[len]++;
            if (len > kFastBits)
                continue;
            uint32_t reversed = 0;
            for (unsigned b = 0; b < len; ++b)
                reversed |= ((code >> b) & 1u) << (len - 1 - b);
            const TWalkSymbol m = meaning(s);
            const auto entry = static_cast<uint16_t>((len + m.extraBits) << 2 | m.kind);
            for (uint32_t i = reversed; i < (1u << kFastBits); i += 1u << len)
                FFast[i] = entry;
        }
        return true;
    }

    // Steps over the next symbol and its extra bits; the buffer must hold 48 bits.
    TSymbolKind Step(TBits& bits) const
    {
        const uint16_t e = FFast[bits.Peek(kFastBits)];
        if (e != 0) {
            bits.Drop(e >> 2);
            return static_cast<TSymbolKind>(e & 3);
        }
        return StepLong(bits);
    }

private:
    TSymbolKind StepLong(TBits& bits) const
    {
        int code = 0, first = 0, index = 0;
        for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
            code |= static_cast<int>(bits.Peek(1));
            bits.Drop(1);
            const int count = FCount[len];
            if (code - first < count) {
                const TWalkSymbol m = FMeaning(FSymbols[index + code - first]);
                bits.Drop(m.extraBits);
                return m.kind;
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return skInvalid;
    }

    uint16_t FFast[1u << kFastBits];
    uint16_t FCount[kMaxCodeBits + 1];
    uint16_t FSymbols[kLitLenSymbols];
    TWalkSymbol (*FMeaning)(unsigned) = nullptr;
};

// Lengths of the code-length alphabet need plain symbol values: a small separate decoder.
class TLengthCode {
public:
    bool Build(const uint8_t* lengths)
    {
        std::memset(FCount, 0, sizeof FCount);
        for (unsigned s = 0; s < kCodeLengthSymbols; ++s)
            ++FCount[lengths[s]];
        FCount[0] = 0;
        int left = 1;
        for (unsigned len = 1; len <= kMaxLengthCodeBits; ++len) {
            left = left * 2 - FCount[len];
            if (left < 0)
                return false;
        }
        uint16_t offset[kMaxLengthCodeBits + 2] = {};
        for (unsigned len = 1; len <= kMaxLengthCodeBits; ++len)
            offset[len + 1] = static_cast<uint16_t>(offset[len] + FCount[len]);
        for (unsigned s = 0; s < kCodeLengthSymbols; ++s)
            if (lengths[s] != 0)
                FSymbols[offset[lengths[s]]++] = static_cast<uint8_t>(s);
        return true;
    }
    int Decode(TBits& bits) const
    {
        int code = 0, first = 0, index = 0;
        for (unsigned len = 1; len <= kMaxLengthCodeBits; ++len) {
            code |= static_cast<int>(bits.Take(1));
            const int count = FCount[len];
            if (code - first < count)
                return FSymbols[index + code - first];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    static constexpr unsigned kMaxLengthCodeBits = 7;
    uint16_t FCount[kMaxLengthCodeBits + 1];
    uint8_t FSymbols[kCodeLengthSymbols];
};

struct TBlockCodes {
    TWalkCode litLen;
    TWalkCode dist;
};

bool BuildFixed(TBlockCodes& codes)
{
    uint8_t lengths[kLitLenSymbols + kDistSymbols];
    for (unsigned s = 0; s < kLitLenSymbols; ++s)
        lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    std::memset(lengths + kLitLenSymbols, 5, kDistSymbols);
    return codes.litLen.Build(lengths, kLitLenSymbols, LitLenSymbol)
        && codes.dist.Build(lengths + kLitLenSymbols, kDistSymbols, DistSymbol);
}

bool ReadDynamic(TBits& bits, TBlockCodes& codes)
{
    const unsigned nLit = bits.Take(5) + 257;
    const unsigned nDist = bits.Take(5) + 1;
    const unsigned nCode = bits.Take(4) + 4;
    if (nLit > 286 || nDist > kUsedDistSymbols)
        return false;
    uint8_t codeLengths[kCodeLengthSymbols] = {};
    for (unsigned i = 0; i < nCode; ++i)
        codeLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(bits.Take(3));
    TLengthCode lengthCode;
    if (!lengthCode.Build(codeLengths))
        return false;
    uint8_t lengths[kLitLenSymbols + kDistSymbols] = {};
    for (unsigned i = 0; i < nLit + nDist;) {
        const int sym = lengthCode.Decode(bits);
        if (sym < 0 || bits.Overrun())
            return false;
        if (sym < 16) {
            lengths[i++] = static_cast<uint8_t>(sym);
            continue;
        }
        uint8_t value = 0;
        unsigned repeat;
        if (sym == 16) {
            if (i == 0)
                return false;
            value = lengths[i - 1];
            repeat = 3 + bits.Take(2);
        } else if (sym == 17) {
            repeat = 3 + bits.Take(3);
        } else {
            repeat = 11 + bits.Take(7);
        }
        if (i + repeat > nLit + nDist)
            return false;
        while (repeat-- > 0)
            lengths[i++] = value;
    }
    return lengths[kEndOfBlock] != 0 && codes.litLen.Build(lengths, nLit, LitLenSymbol)
        && codes.dist.Build(lengths + nLit, nDist, DistSymbol);
}

// Steps over the coded symbols of one block up to and including its end-of-block code.
bool SkipSymbols(TBits& bits, const TBlockCodes& codes)
{
    for (;;) {
        bits.Refill(); // 56 bits: a length code with its extras (20) and a distance (28)
        const TSymbolKind kind = codes.litLen.Step(bits);
        if (kind == skLiteral) {
            if (bits.FarPastEnd())
                return false; // zeros past the end can decode as literals for ever
            continue;
        }
        if (kind == skEnd)
            return !bits.Overrun();
        if (kind != skLength || codes.dist.Step(bits) != skLiteral || bits.Overrun())
            return false;
    }
}

bool SkipStored(TBits& bits)
{
    bits.AlignToByte();
    const uint32_t len = bits.Take(16);
    const uint32_t nlen = bits.Take(16);
    if ((len ^ 0xFFFFu) != nlen || bits.Overrun())
        return false;
    return bits.SeekByte(bits.Position() / 8 + len);
}

} // namespace

bool FindFinalBlock(const uint8_t* data, size_t size, uint64_t& finalBit, uint64_t& endBit)
{
    TBits bits(data, size);
    TBlockCodes codes;
    for (;;) {
        const uint64_t headerAt = bits.Position();
        const bool last = bits.Take(1) != 0;
        const uint32_t type = bits.Take(2);
        bool ok;
        if (type == btStored)
            ok = SkipStored(bits);
        else if (type == btFixed)
            ok = BuildFixed(codes) && SkipSymbols(bits, codes);
        else if (type == btDynamic)
            ok = ReadDynamic(bits, codes) && SkipSymbols(bits, codes);
        else
            ok = false;
        if (!ok || bits.Overrun())
            return false;
        if (last) {
            finalBit = headerAt;
            endBit = bits.Position();
            return true;
        }
    }
}

bool MakeJoinable(std::vector<uint8_t>& stream)
{
    uint64_t finalBit = 0;
    uint64_t endBit = 0;
    if (!FindFinalBlock(stream.data(), stream.size(), finalBit, endBit))
        return false;
    if ((endBit + 7) / 8 != stream.size())
        return false; // something follows the stream
    stream[finalBit >> 3] &= static_cast<uint8_t>(~(1u << (finalBit & 7)));
    // The empty stored block: three zero header bits (not final, type 0), zero padding to
    // the byte boundary, then its length and the length's complement.
    const uint64_t headerEnd = endBit + 3;
    stream.resize((headerEnd + 7) / 8, 0);
    if (endBit & 7)
        stream[endBit >> 3] &= static_cast<uint8_t>((1u << (endBit & 7)) - 1);
    else
        stream[endBit >> 3] = 0;
    stream.insert(stream.end(), std::begin(kStoredEmptyTail), std::end(kStoredEmptyTail));
    return true;
}

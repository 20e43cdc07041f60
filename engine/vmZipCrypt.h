// CRC-32 of entry data and the traditional three-key ZIP stream cipher, plus the engine's
// source of unpredictable bytes (encryption headers, AES salts).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> t {};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}

// The reflected CRC-32 table (polynomial 0xEDB88320). Built by the compiler, so it is
// read-only data and costs nothing at start-up.
inline constexpr std::array<uint32_t, 256> CrcTable = MakeCrcTable();
static_assert(CrcTable[1] == 0x77073096u && CrcTable[255] == 0x2D02EF8Du);

// One CRC step over one byte, as the cipher's key schedule uses it.
inline uint32_t CrcStep(uint32_t crc, uint8_t b)
{
    return CrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
}

// Steps a running CRC over len bytes. A running CRC starts at 0xFFFFFFFF and is inverted
// once at the end; this function does neither, so it can be called block by block.
uint32_t UpdateCrc(uint32_t crc, const void* buf, size_t len);

// The finished CRC-32 of one buffer (start value, steps and final inversion).
uint32_t Crc32(const void* buf, size_t len);

// Fills buf with bytes from the system's cryptographic random source. Throws
// EKestrelException when the source is unavailable, rather than handing out weak bytes.
void ZipRandomBytes(void* buf, size_t len);

// Size of the traditional encryption header in front of the entry data.
constexpr size_t ZipCryptHeaderSize = 12;

// The byte that the last decrypted header byte must equal: the high byte of the DOS time
// when general purpose bit 3 is set (the CRC was not known when the header was made),
// otherwise the high byte of the CRC-32.
uint8_t PasswordCheckByte(uint16_t generalPurposeFlags, uint32_t dosDateTime, uint32_t crc32);

// The three-key cipher state for one entry at a time. Passwords are used byte for byte (no
// case folding, no code-page conversion here).
class TZipCrypt {
public:
    uint32_t Key0 = 0;
    uint32_t Key1 = 0;
    uint32_t Key2 = 0;

    ~TZipCrypt() { Clear(); }

    void InitKeys(std::string_view password);
    void UpdateKeys(uint8_t c)
    {
        Key0 = CrcStep(Key0, c);
        Key1 = (Key1 + (Key0 & 0xFF)) * 134775813u + 1;
        Key2 = CrcStep(Key2, static_cast<uint8_t>(Key1 >> 24));
    }
    uint8_t KeyStreamByte() const
    {
        const uint32_t t = (Key2 & 0xFFFF) | 2;
        return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
    }
    uint8_t DecryptByte(uint8_t c)
    {
        const uint8_t p = c ^ KeyStreamByte();
        UpdateKeys(p);
        return p;
    }
    uint8_t EncryptByte(uint8_t c)
    {
        const uint8_t k = KeyStreamByte();
        UpdateKeys(c);
        return c ^ k;
    }

    // In-place bulk forms; the keys carry on from call to call.
    void DecryptBuffer(uint8_t* buf, size_t len);
    void EncryptBuffer(uint8_t* buf, size_t len);

    // InitKeys(password), then decrypts a copy of the 12 header bytes and returns the last
    // one (compare it with PasswordCheckByte). The keys are then ready for the entry data.
    uint8_t DecryptHeader(std::string_view password, const uint8_t* header);

    // Makes the 12-byte header for a new entry: InitKeys(password), ten random bytes, then
    // bits 16..23 and 24..31 of the entry's CRC, all encrypted into header. The keys are then
    // ready for the entry data.
    void MakeEncryptionHeader(std::string_view password, uint32_t crc32, uint8_t* header);

    // Forgets the keys (they are derived from the password).
    void Clear();
};

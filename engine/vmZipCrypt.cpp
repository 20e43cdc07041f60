/*
 * Implements the CRC-32 helpers, the engine's random-byte source and the bulk and header steps of
 * the three-key cipher. DecryptHeader or MakeEncryptionHeader keys a TZipCrypt through InitKeys.
 * Its keys then carry on through DecryptBuffer or EncryptBuffer over the entry data. Clear wipes
 * them, and the destructor calls it.
 */
#include "engine/vmZipCrypt.h"

#include "engine/vmDeflate.h"
#include "engine/vmZipExceptions.h"
#include "platform/core/SysIo.h"

#include <cerrno>
#include <openssl/crypto.h>
#include <sys/random.h>

uint32_t UpdateCrc(uint32_t crc, const void* buf, size_t len)
{
    // The same CRC computed with carry-less multiplication (several GB/s); it inverts on
    // entry and exit, which the two inversions here undo so that the caller keeps a raw
    // running value.
    return ~Crc32Update(~crc, buf, len);
}

uint32_t Crc32(const void* buf, size_t len)
{
    // Starts from 0xFFFFFFFF and inverts the result, so one call gives a finished checksum.
    return ~UpdateCrc(0xFFFFFFFFu, buf, len);
}

void ZipRandomBytes(void* buf, size_t len)
{
    auto* p = static_cast<unsigned char*>(buf);
    while (len > 0) {
        // getrandom may fill fewer bytes than asked, so the loop advances by n and asks again for
        // the rest.
        const ssize_t n = RetryOnEintr([&] { return getrandom(p, len, 0); });
        if (n < 0)
            throw EKestrelException("Cannot obtain random bytes");
        p += n;
        len -= static_cast<size_t>(n);
    }
}

uint8_t PasswordCheckByte(uint16_t generalPurposeFlags, uint32_t dosDateTime, uint32_t crc32)
{
    if (generalPurposeFlags & 0x0008)
        return static_cast<uint8_t>(dosDateTime >> 8);
    return static_cast<uint8_t>(crc32 >> 24);
}

void TZipCrypt::InitKeys(std::string_view password)
{
    Key0 = 0x12345678u;
    Key1 = 0x23456789u;
    Key2 = 0x34567890u;
    for (char c : password)
        UpdateKeys(static_cast<uint8_t>(c));
}

void TZipCrypt::DecryptBuffer(uint8_t* buf, size_t len)
{
    // Local copies let the compiler keep the keys in registers across the loop.
    TZipCrypt k = *this;
    for (size_t i = 0; i < len; ++i)
        buf[i] = k.DecryptByte(buf[i]);
    Key0 = k.Key0;
    Key1 = k.Key1;
    Key2 = k.Key2;
}

void TZipCrypt::EncryptBuffer(uint8_t* buf, size_t len)
{
    TZipCrypt k = *this;
    for (size_t i = 0; i < len; ++i)
        buf[i] = k.EncryptByte(buf[i]);
    Key0 = k.Key0;
    Key1 = k.Key1;
    Key2 = k.Key2;
}

uint8_t TZipCrypt::DecryptHeader(std::string_view password, const uint8_t* header)
{
    InitKeys(password);
    uint8_t h[ZipCryptHeaderSize];
    for (size_t i = 0; i < ZipCryptHeaderSize; ++i)
        h[i] = header[i];
    // A copy is decrypted, so the caller's header stays intact, while all 12 bytes still advance
    // the keys.
    DecryptBuffer(h, ZipCryptHeaderSize);
    return h[ZipCryptHeaderSize - 1];
}

void TZipCrypt::MakeEncryptionHeader(std::string_view password, uint32_t crc32, uint8_t* header)
{
    InitKeys(password);
    // Bytes 10 and 11 are set before encrypting, so byte 11 decrypts to the value
    // PasswordCheckByte is compared with.
    ZipRandomBytes(header, ZipCryptHeaderSize - 2);
    header[10] = static_cast<uint8_t>(crc32 >> 16);
    header[11] = static_cast<uint8_t>(crc32 >> 24);
    EncryptBuffer(header, ZipCryptHeaderSize);
}

void TZipCrypt::Clear()
{
    // Overwrites all three keys in a way the compiler may not drop as a dead store.
    OPENSSL_cleanse(this, sizeof(*this));
}

// CRC-32 and the traditional three-key cipher.
#include "engine/vmZipCrypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

std::vector<uint8_t> PseudoRandom(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(gen());
    return v;
}

} // namespace

TEST(Crc32, KnownValueAndAgreesWithZlibAndTable)
{
    EXPECT_EQ(Crc32("abc", 3), 0x352441C2u);
    EXPECT_EQ(Crc32("", 0), 0u);

    const auto data = PseudoRandom(3 * 1024 * 1024 + 7, 1);
    const uint32_t expected = static_cast<uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size())));
    EXPECT_EQ(Crc32(data.data(), data.size()), expected);

    // Block by block, odd block sizes, the way extraction feeds it.
    uint32_t running = 0xFFFFFFFFu;
    for (size_t pos = 0; pos < data.size();) {
        const size_t n = std::min<size_t>(32767, data.size() - pos);
        running = UpdateCrc(running, data.data() + pos, n);
        pos += n;
    }
    EXPECT_EQ(~running, expected);

    // The byte-wise table step (used by the cipher) gives the same CRC as the bulk path.
    uint32_t stepped = 0xFFFFFFFFu;
    for (size_t i = 0; i < 100000; ++i)
        stepped = CrcStep(stepped, data[i]);
    EXPECT_EQ(stepped, UpdateCrc(0xFFFFFFFFu, data.data(), 100000));
}

TEST(ZipCrypt, InitKeysWithEmptyPasswordGivesTheConstants)
{
    TZipCrypt c;
    c.InitKeys("");
    EXPECT_EQ(c.Key0, 0x12345678u);
    EXPECT_EQ(c.Key1, 0x23456789u);
    EXPECT_EQ(c.Key2, 0x34567890u);
}

TEST(ZipCrypt, PasswordBytesAreUsedAsTheyAre)
{
    TZipCrypt a, b, c;
    a.InitKeys("Secret");
    b.InitKeys("secret");
    c.InitKeys(std::string("Sec\0ret", 7));
    EXPECT_NE(a.Key0, b.Key0);
    EXPECT_NE(a.Key0, c.Key0);
}

TEST(ZipCrypt, HeaderAndDataRoundTrip)
{
    const std::string password = "p\xE4ssw\xF6rd"; // non-ASCII bytes pass through unchanged
    const auto plain = PseudoRandom(70000, 2);
    const uint32_t crc = Crc32(plain.data(), plain.size());

    TZipCrypt enc;
    uint8_t header[ZipCryptHeaderSize];
    enc.MakeEncryptionHeader(password, crc, header);
    std::vector<uint8_t> data = plain;
    enc.EncryptBuffer(data.data(), data.size());
    EXPECT_NE(data, plain);

    // Bulk encryption equals byte-wise EncryptByte.
    TZipCrypt byByte;
    byByte.InitKeys(password);
    uint8_t h2[ZipCryptHeaderSize];
    std::memcpy(h2, header, sizeof h2);
    byByte.DecryptBuffer(h2, sizeof h2); // same keys as after making the header
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(byByte.EncryptByte(plain[i]), data[i]) << i;

    TZipCrypt dec;
    const uint8_t check = dec.DecryptHeader(password, header);
    EXPECT_EQ(check, PasswordCheckByte(0, 0, crc));
    EXPECT_EQ(h2[10], static_cast<uint8_t>(crc >> 16));
    EXPECT_EQ(h2[11], static_cast<uint8_t>(crc >> 24));
    // Decrypting in uneven pieces gives the plain bytes back.
    std::vector<uint8_t> back = data;
    dec.DecryptBuffer(back.data(), 5);
    for (size_t i = 5; i < 20; ++i)
        back[i] = dec.DecryptByte(back[i]);
    dec.DecryptBuffer(back.data() + 20, back.size() - 20);
    EXPECT_EQ(back, plain);

    // The ten leading bytes are random: two headers for the same entry differ.
    uint8_t other[ZipCryptHeaderSize];
    TZipCrypt enc2;
    enc2.MakeEncryptionHeader(password, crc, other);
    EXPECT_NE(std::memcmp(header, other, 10), 0);
}

TEST(ZipCrypt, CheckByteFollowsGeneralPurposeBit3)
{
    struct Case {
        uint16_t flags;
        uint32_t dosDateTime;
        uint32_t crc;
        uint8_t expected;
    };
    const Case cases[] = {
        { 0x0001, 0x52642D49, 0xB7323F7A, 0xB7 }, // CRC high byte
        { 0x0009, 0x52642CA4, 0x479CE118, 0x2C }, // bit 3: high byte of the time word
        { 0x000B, 0x52642CC5, 0xDA562A78, 0x2C },
        { 0x0008, 0x0000FF00, 0x12345678, 0xFF },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PasswordCheckByte(c.flags, c.dosDateTime, c.crc), c.expected) << std::hex << c.flags;
}

TEST(ZipRandom, FillsLargeBuffers)
{
    std::vector<uint8_t> a(100000), b(100000);
    ZipRandomBytes(a.data(), a.size());
    ZipRandomBytes(b.data(), b.size());
    EXPECT_NE(a, b);
    ZipRandomBytes(nullptr, 0);
}

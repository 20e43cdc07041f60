// Decrypting entries written by independent tools: traditional encryption from Info-ZIP
// (check byte from the time) and 7-Zip (check byte from the CRC), AES from 7-Zip and bsdtar.
// The local header is read by hand so that these tests depend only on the cipher code.
#include "common/Files.h"
#include "common/Fixtures.h"
#include "common/Hashing.h"
#include "engine/vmZipAES.h"
#include "engine/vmZipCrypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Adds a failure naming the relative path when the fixture cannot be opened, then reads it anyway,
// so a missing file is reported by name before the checks on its contents fail.
Bytes ReadFixture(const std::string& rel)
{
    const std::filesystem::path path = twtest::FixturePath(rel);
    EXPECT_TRUE(std::ifstream(path, std::ios::binary).good()) << rel;
    return twtest::ReadFileBytes(path);
}

uint16_t Le16(const Bytes& b, size_t at)
{
    // Little-endian: bytes 0x50 0x4B read as 0x4B50. at() throws on a read past the end instead of
    // touching memory beyond the buffer.
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

uint32_t Le32(const Bytes& b, size_t at)
{
    // Two 16-bit halves, low half first, so the four bytes 50 4B 03 04 give 0x04034B50.
    return Le16(b, at) | static_cast<uint32_t>(Le16(b, at + 2)) << 16;
}

// Holds only the local header fields these tests need. aesStrength stays 0 when no AES extra
// record is found, and Expand relies on that to tell AES entries apart.
struct Local {
    uint16_t flags = 0, method = 0;
    uint32_t dosDateTime = 0;
    size_t dataStart = 0;
    int aesStrength = 0;
    uint16_t aesMethod = 0;
};

Local ParseLocal(const Bytes& zip, size_t offset)
{
    Local l;
    // Local file header signature: a wrong offset in an entry table fails here instead of yielding
    // meaningless fields.
    EXPECT_EQ(Le32(zip, offset), 0x04034B50u);
    l.flags = Le16(zip, offset + 6);
    l.method = Le16(zip, offset + 8);
    l.dosDateTime = Le32(zip, offset + 10);
    // The fixed header is 30 bytes, followed by the name and then the extra field, so the extra
    // field starts at offset + 30 + nameLen.
    const size_t nameLen = Le16(zip, offset + 26), extraLen = Le16(zip, offset + 28);
    const size_t extra = offset + 30 + nameLen;
    // Walks the extra field's records (id, length, data); each record header must fit entirely
    // inside the field.
    for (size_t p = extra; p + 4 <= extra + extraLen;) {
        const uint16_t id = Le16(zip, p), len = Le16(zip, p + 2);
        // In the AES record, the data holds a version (2 bytes) and a vendor (2 bytes), then the
        // strength at data offset 4 and the real method at 5. The length check keeps those reads
        // inside the record.
        if (id == 0x9901 && len >= 7) {
            l.aesStrength = zip.at(p + 8);
            l.aesMethod = Le16(zip, p + 9);
        }
        p += 4 + len;
    }
    // The entry's data begins right after the extra field; sizes come from the entry tables, not
    // from this header.
    l.dataStart = extra + extraLen;
    return l;
}

Bytes Inflate(const Bytes& in, size_t expectedSize)
{
    // One spare byte: output longer than expected fills it, the size becomes expectedSize + 1, and
    // the size check fails instead of the output stopping exactly at the limit.
    Bytes out(expectedSize + 1);
    z_stream zs {};
    // Negative window bits select raw deflate as stored in ZIP, with no zlib header or checksum.
    EXPECT_EQ(inflateInit2(&zs, -15), Z_OK);
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    // With all input present, Z_FINISH must reach the stream end in one call; a truncated or
    // overlong stream returns another code and fails.
    EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    inflateEnd(&zs);
    return out;
}

using twtest::Sha256Hex;

Bytes Expand(const Local& l, const Bytes& data, size_t size)
{
    // AES entries carry method 99 in the header and the real method in the extra record, so the
    // method comes from the record whenever a strength was found.
    const uint16_t method = l.aesStrength ? l.aesMethod : l.method;
    // 8 is deflate; any other method is treated as stored and returned unchanged.
    return method == 8 ? Inflate(data, size) : data;
}

struct Entry {
    const char* file;
    const char* password;
    const char* wrongPassword;
    size_t offset;
    size_t compressedSize; // from the central directory: streamed entries have 0 locally
    size_t size;
    uint32_t crc;
    const char* sha256;
};

} // namespace

TEST(CryptFixtures, TraditionalEncryptionFromIndependentTools)
{
    const Entry entries[] = {
        { "02-zipcrypto/infozip-pw.zip", "Fixture-Pw1", "wrong-Fixture-Pw1", 0, 1212, 1200, 0x479ce118,
            "0aa518adf3a7a93060507554ca2fd1c52801e202fea4a779885b6183715f44d7" },
        { "02-zipcrypto/infozip-pw.zip", "Fixture-Pw1", "wrong-Fixture-Pw1", 1274, 13194, 40000, 0xda562a78,
            "1ec11b0574afdaeed401292c38b093eac7e04aa69ddc5e0781e0aac69913558d" },
        { "02-zipcrypto/7zip-zipcrypto.zip", "7z-Crypto-3", "wrong-7z-Crypto-3", 0, 9155, 30000, 0xb7323f7a,
            "ab7b3a3cced77e83df28794daf9b04c4c9c7492472e545bba118fea6d8a3bd7f" },
        { "02-zipcrypto/7zip-zipcrypto.zip", "7z-Crypto-3", "wrong-7z-Crypto-3", 9203, 812, 800, 0x6103fefe,
            "805e9a75f578d45e4afa69e37e7de7b53545f2eaa26d6ceb89e4345defdcaa66" },
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(testing::Message() << e.file << " @" << e.offset);
        const Bytes zip = ReadFixture(e.file);
        const Local l = ParseLocal(zip, e.offset);
        // Bit 0 of the general purpose flags marks an encrypted entry.
        ASSERT_TRUE(l.flags & 1);
        // Bounds the raw pointer reads below, which nothing else checks.
        ASSERT_LE(l.dataStart + e.compressedSize, zip.size());
        const uint8_t* header = zip.data() + l.dataStart;
        // Takes flags, time and CRC because the tools differ in which of them the check byte is
        // taken from.
        const uint8_t expected = PasswordCheckByte(l.flags, l.dosDateTime, e.crc);

        // A separate object, so the wrong attempt leaves c's keys untouched. A one-byte check lets
        // about one wrong password in 256 through, and these fixtures' wrong passwords are
        // expected not to be among them.
        TZipCrypt wrong;
        EXPECT_NE(wrong.DecryptHeader(e.wrongPassword, header), expected);

        TZipCrypt c;
        // Must come before DecryptBuffer: decrypting the header advances the keys the data is then
        // decrypted with.
        ASSERT_EQ(c.DecryptHeader(e.password, header), expected);
        // compressedSize includes the encryption header, so the data is what follows the header up
        // to that size.
        Bytes data(header + ZipCryptHeaderSize, header + e.compressedSize);
        c.DecryptBuffer(data.data(), data.size());
        const Bytes plain = Expand(l, data, e.size);
        EXPECT_EQ(plain.size(), e.size);
        EXPECT_EQ(Crc32(plain.data(), plain.size()), e.crc);
        EXPECT_EQ(Sha256Hex(plain), e.sha256);
    }
}

TEST(CryptFixtures, AesFromIndependentTools)
{
    const Entry entries[] = {
        { "03-aes/7zip-aes256.zip", "aes256-Secret", "wrong-aes256-Secret", 0, 14809, 50000, 0x532c88a7,
            "15769b5978ed811e7137c46524d094433a538a37c7c84bd363083c3fce2e3d0e" },
        { "03-aes/7zip-aes256.zip", "aes256-Secret", "wrong-aes256-Secret", 14866, 2528, 2500, 0x9f70f0b0,
            "bb780dce7af4be6ea896c3b05dcd2c8a37af60ab99d064dc015fd1076e9fb442" },
        { "03-aes/7zip-aes128.zip", "aes128-Secret", "wrong-aes128-Secret", 14858, 2520, 2500, 0x9f70f0b0,
            "bb780dce7af4be6ea896c3b05dcd2c8a37af60ab99d064dc015fd1076e9fb442" },
        { "03-aes/7zip-aes192.zip", "aes192-Secret", "wrong-aes192-Secret", 0, 14805, 50000, 0x532c88a7,
            "15769b5978ed811e7137c46524d094433a538a37c7c84bd363083c3fce2e3d0e" },
        // AE-1 with a data descriptor (flag bit 3, sizes only in the central directory).
        { "03-aes/bsdtar-aes.zip", "bsdtar AES pw", "wrong-bsdtar AES pw", 139, 6836, 20000, 0x13c70d05,
            "5dc9f1afc3b8ebcd341a2e4618110dc42cf3488b26702ebdd597e4fa1898a571" },
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(testing::Message() << e.file << " @" << e.offset);
        const Bytes zip = ReadFixture(e.file);
        const Local l = ParseLocal(zip, e.offset);
        // 99 marks an AES entry; the real method is in the extra record.
        ASSERT_EQ(l.method, 99);
        const int strength = l.aesStrength;
        const size_t saltLen = AesSaltLength(strength);
        // Zero means an unrecognised strength, which would make the layout computed below
        // meaningless.
        ASSERT_NE(saltLen, 0u);
        // Guards the size_t subtraction below against wrapping for an entry smaller than its fixed
        // AES overhead.
        ASSERT_GE(e.compressedSize, AesOverhead(strength));
        ASSERT_LE(l.dataStart + e.compressedSize, zip.size());
        // Entry data layout: salt, then verifier, then encrypted data, then the authentication
        // code at the very end.
        const uint8_t* salt = zip.data() + l.dataStart;
        const uint8_t* storedVerifier = salt + saltLen;
        const uint8_t* encrypted = storedVerifier + AesVerifierSize;
        const size_t dataLen = e.compressedSize - AesOverhead(strength);
        const uint8_t* storedCode = encrypted + dataLen;

        AesEntryContext ctx;
        uint8_t verifier[AesVerifierSize];
        // The wrong password is tried first on the same context, so AesBeginEntry is relied on to
        // start the context afresh each time.
        ASSERT_EQ(AesBeginEntry(strength, e.wrongPassword, salt, verifier, ctx), AesOk);
        EXPECT_NE(std::memcmp(verifier, storedVerifier, AesVerifierSize), 0);

        ASSERT_EQ(AesBeginEntry(strength, e.password, salt, verifier, ctx), AesOk);
        // A mismatch stops the test here, so the decryption below never runs under a wrong key.
        ASSERT_EQ(std::memcmp(verifier, storedVerifier, AesVerifierSize), 0);
        Bytes data(encrypted, encrypted + dataLen);
        AesDecrypt(data.data(), data.size(), ctx);
        uint8_t code[AesCodeSize];
        // The code covers the data just passed to AesDecrypt, so this call must follow the whole
        // decryption.
        AesEndEntry(code, ctx);
        EXPECT_TRUE(AesCodesEqual(code, storedCode));
        const Bytes plain = Expand(l, data, e.size);
        EXPECT_EQ(Crc32(plain.data(), plain.size()), e.crc);
        EXPECT_EQ(Sha256Hex(plain), e.sha256);

        // One flipped bit in the encrypted data passes the verifier but fails the code.
        Bytes tampered(encrypted, encrypted + dataLen);
        // Flips the top bit of the middle byte. The verifier comes only from password and salt, so
        // it still matches; only the code over the encrypted data detects the change.
        tampered[dataLen / 2] ^= 0x80;
        ASSERT_EQ(AesBeginEntry(strength, e.password, salt, verifier, ctx), AesOk);
        AesDecrypt(tampered.data(), tampered.size(), ctx);
        AesEndEntry(code, ctx);
        EXPECT_FALSE(AesCodesEqual(code, storedCode));
    }
}

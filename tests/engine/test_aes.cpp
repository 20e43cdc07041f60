// AES entry encryption, checked against a plain one-block-at-a-time reference built on the
// published primitives, which are themselves pinned by their standards' test vectors.
#include "engine/vmZipAES.h"

#include <gtest/gtest.h>

#include <cstring>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the text two characters at a time as one hex byte; a trailing odd digit is dropped because
// the loop needs two characters left, and std::stoi throws on a pair that is not hex.
Bytes FromHex(std::string_view hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// The bytes of s exactly as written, with no terminator added, so B("salt") is four bytes long.
Bytes B(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}

// Each byte is the low 8 bits of one Mersenne Twister draw, so the same n and seed always give the
// same bytes and a failing case can be rerun exactly.
Bytes PseudoRandom(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    Bytes v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(gen());
    return v;
}

// PBKDF2 with HMAC-SHA1, len bytes long; when OpenSSL does not return 1 the test fails, but the
// zero-filled buffer is still returned.
Bytes Pbkdf2(const Bytes& pw, const Bytes& salt, int iterations, size_t len)
{
    Bytes out(len);
    EXPECT_EQ(PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(pw.data()), static_cast<int>(pw.size()),
                  salt.data(), static_cast<int>(salt.size()), iterations, static_cast<int>(len), out.data()),
        1);
    return out;
}

// The buffer starts at 20 bytes, the SHA-1 size, and is then cut to the length OpenSSL reports.
Bytes HmacSha1(const Bytes& key, const Bytes& data)
{
    Bytes out(20);
    unsigned int len = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &len);
    out.resize(len);
    return out;
}

// Encrypts the first 16 bytes of block as one ECB block with padding off; a 16-byte key selects
// AES-128, 24 selects AES-192, and any other length selects AES-256.
Bytes AesBlock(const Bytes& key, const Bytes& block)
{
    const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_ecb()
        : key.size() == 24                      ? EVP_aes_192_ecb()
                                                : EVP_aes_256_ecb();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    Bytes out(16);
    int len = 0;
    EVP_EncryptUpdate(ctx, out.data(), &len, block.data(), 16);
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// The scheme written out directly: one cipher call per 16-byte block, the counter kept as a
// 64-bit integer.
struct Reference {
    // verifier is two bytes, cipherText has the length of the plain text, and code is ten bytes.
    Bytes verifier, cipherText, code;
};

Reference ReferenceEncrypt(int strength, const Bytes& password, const Bytes& salt, const Bytes& plain)
{
    // Key length is 8 * strength + 8: strength 1 gives 16, 2 gives 24 and 3 gives 32 bytes.
    const size_t keyLen = static_cast<size_t>(8 * strength + 8);
    // The derived bytes are split as AES key, HMAC key, then two verifier bytes; for strength 3
    // that is 66 bytes: key 0..31, MAC key 32..63, verifier 64..65.
    const Bytes derived = Pbkdf2(password, salt, 1000, 2 * keyLen + 2);
    const Bytes aesKey(derived.begin(), derived.begin() + static_cast<long>(keyLen));
    const Bytes macKey(
        derived.begin() + static_cast<long>(keyLen), derived.begin() + static_cast<long>(2 * keyLen));
    Reference r;
    r.verifier.assign(derived.end() - 2, derived.end());
    r.cipherText = plain;
    uint64_t counter = 0;
    for (size_t off = 0; off < plain.size(); off += 16) {
        // The counter is raised before its first use, so the first block is encrypted under
        // counter 1, not 0.
        ++counter;
        Bytes block(16, 0);
        // Only bytes 0..7 take the counter, lowest byte first; bytes 8..15 stay zero.
        for (int i = 0; i < 8; ++i)
            block[static_cast<size_t>(i)] = static_cast<uint8_t>(counter >> (8 * i));
        const Bytes ks = AesBlock(aesKey, block);
        // A short last block uses only as much keystream as there are bytes left: 17 bytes of
        // plain text take two blocks, the second using one keystream byte.
        for (size_t i = 0; i < 16 && off + i < plain.size(); ++i)
            r.cipherText[off + i] ^= ks[i];
    }
    // The MAC covers the cipher text, not the plain text, and only its first 10 bytes are kept.
    const Bytes mac = HmacSha1(macKey, r.cipherText);
    r.code.assign(mac.begin(), mac.begin() + 10);
    return r;
}

struct Encrypted {
    Bytes verifier, data, code;
};

// Encrypts with the engine, cutting the data into pieces of the given sizes (cycled).
Encrypted EngineEncrypt(int strength, std::string_view password, const Bytes& salt, const Bytes& plain,
    const std::vector<size_t>& pieces)
{
    AesEntryContext ctx;
    // data starts as a copy of the plain text and is encrypted in place.
    Encrypted e { Bytes(2), plain, Bytes(AesCodeSize) };
    EXPECT_EQ(AesBeginEntry(strength, password, salt.data(), e.verifier.data(), ctx), AesOk);
    size_t off = 0, k = 0;
    while (off < e.data.size()) {
        // Piece sizes repeat in a cycle and each is clipped to what is left, so {SIZE_MAX} means
        // one call; with {7, 4096, 1, 33} and 4097 bytes the calls are 7 then 4090. pieces must be
        // non-empty and hold no zero, or the modulo or the loop fails.
        const size_t n = std::min(pieces[k++ % pieces.size()], e.data.size() - off);
        AesEncrypt(e.data.data() + off, n, ctx);
        off += n;
    }
    AesEndEntry(e.code.data(), ctx);
    return e;
}

} // namespace

// Pins the helper itself, so a later mismatch points at the engine and not at the reference; the
// last case asks for 25 bytes, more than one SHA-1 output.
TEST(AesPrimitives, Pbkdf2HmacSha1Rfc6070)
{
    EXPECT_EQ(Pbkdf2(B("password"), B("salt"), 1, 20), FromHex("0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"));
    EXPECT_EQ(Pbkdf2(B("password"), B("salt"), 2, 20), FromHex("ea600e44311f192490414fa62d3027f05da0c066"));
    EXPECT_EQ(
        Pbkdf2(B("password"), B("salt"), 4096, 20), FromHex("4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"));
    EXPECT_EQ(Pbkdf2(B("passwordPASSWORDpassword"), B("saltSALTsaltSALTsaltSALTsaltSALTsalt"), 4096, 25),
        FromHex("3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"));
}

TEST(AesPrimitives, HmacSha1Rfc2202)
{
    EXPECT_EQ(HmacSha1(Bytes(20, 0x0b), B("Hi There")), FromHex("b617318655057264e28bc0b6fb378c8ef146be00"));
    EXPECT_EQ(HmacSha1(B("Jefe"), B("what do ya want for nothing?")),
        FromHex("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"));
    EXPECT_EQ(
        HmacSha1(Bytes(20, 0xaa), Bytes(50, 0xdd)), FromHex("125d7342b9ac11cd91a39af48aa17b4f63f175d3"));
    // Key longer than the block size: the key is hashed first.
    EXPECT_EQ(HmacSha1(Bytes(80, 0xaa), B("Test Using Larger Than Block-Size Key - Hash Key First")),
        FromHex("aa4ae5e15272d00e95705637ce8a3b55ed402112"));
}

// One plain block under a 16-, 24- and 32-byte key, reaching each cipher choice in AesBlock.
TEST(AesPrimitives, AesFips197AppendixC)
{
    const Bytes plain = FromHex("00112233445566778899aabbccddeeff");
    EXPECT_EQ(AesBlock(FromHex("000102030405060708090a0b0c0d0e0f"), plain),
        FromHex("69c4e0d86a7b0430d8cdb78070b4c55a"));
    EXPECT_EQ(AesBlock(FromHex("000102030405060708090a0b0c0d0e0f1011121314151617"), plain),
        FromHex("dda97ca4864cdfe06eaf70a0ec0d7191"));
    EXPECT_EQ(AesBlock(FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"), plain),
        FromHex("8ea2b7ca516745bfeafc49904b496089"));
}

// After 255 steps byte 0 holds 0xFF and byte 1 holds 0; the 256th step carries into byte 1.
TEST(Aes, CounterIsLittleEndianOverEightBytes)
{
    uint8_t block[16] = {};
    for (int i = 0; i < 255; ++i)
        AesIncrementCounter(block);
    EXPECT_EQ(block[0], 0xFF);
    EXPECT_EQ(block[1], 0x00);
    AesIncrementCounter(block); // 256
    EXPECT_EQ(block[0], 0x00);
    EXPECT_EQ(block[1], 0x01);
    for (int i = 2; i < 16; ++i)
        EXPECT_EQ(block[i], 0) << i;

    // The carry stops after byte 7.
    uint8_t top[16] = {};
    // All eight low bytes at 0xFF wrap to zero and byte 8 stays zero, which shows the counter is
    // exactly 64 bits wide.
    std::memset(top, 0xFF, 8);
    AesIncrementCounter(top);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(top[i], 0) << i;
}

TEST(Aes, MatchesReferenceForEveryStrengthSizeAndSplit)
{
    const std::string password = "correct horse";
    // Sizes sit on and around the 16-byte block and 4096 boundaries; 16 * 257 + 3 is 4115, three
    // bytes into a block.
    const std::vector<size_t> sizes = { 0, 1, 15, 16, 17, 4095, 4096, 4097, 16 * 257 + 3, 70001 };
    const std::vector<std::vector<size_t>> splits = { { SIZE_MAX }, { 1 }, { 7, 4096, 1, 33 }, { 32768 } };
    for (int strength = 1; strength <= 3; ++strength) {
        // The salt is seeded by strength and the plain text by size, so every case has fixed but
        // distinct inputs.
        const Bytes salt = PseudoRandom(AesSaltLength(strength), static_cast<uint32_t>(strength));
        for (size_t size : sizes) {
            const Bytes plain = PseudoRandom(size, static_cast<uint32_t>(size));
            const Reference ref = ReferenceEncrypt(strength, B(password), salt, plain);
            for (const auto& split : splits) {
                if (split[0] == 1 && size > 5000)
                    continue; // byte by byte is covered by the smaller sizes
                SCOPED_TRACE(testing::Message()
                    << "strength " << strength << " size " << size << " split " << split[0]);
                const Encrypted e = EngineEncrypt(strength, password, salt, plain, split);
                EXPECT_EQ(e.verifier, ref.verifier);
                EXPECT_EQ(e.data, ref.cipherText);
                EXPECT_EQ(e.code, ref.code);

                // Decrypting in other pieces returns the plain text and the same code.
                AesEntryContext dctx;
                Bytes verifier(2), code(AesCodeSize), data = e.data;
                ASSERT_EQ(AesBeginEntry(strength, password, salt.data(), verifier.data(), dctx), AesOk);
                // Splitting at a third puts the cut inside a block: 17 bytes decrypt as 5 then 12.
                const size_t half = data.size() / 3;
                AesDecrypt(data.data(), half, dctx);
                AesDecrypt(data.data() + half, data.size() - half, dctx);
                AesEndEntry(code.data(), dctx);
                EXPECT_EQ(data, plain);
                // The codes are compared through AesCodesEqual, the engine's own comparison.
                EXPECT_TRUE(AesCodesEqual(code.data(), e.code.data()));
            }
        }
    }
}

// Strength 3 with 10000 bytes, larger than the 5000-byte limit above which the previous test skips
// byte-by-byte splits.
TEST(Aes, ByteByByteEqualsOneCall)
{
    const Bytes salt = PseudoRandom(16, 9);
    const Bytes plain = PseudoRandom(10000, 10);
    const Encrypted whole = EngineEncrypt(3, "pw", salt, plain, { SIZE_MAX });
    const Encrypted single = EngineEncrypt(3, "pw", salt, plain, { 1 });
    EXPECT_EQ(whole.data, single.data);
    EXPECT_EQ(whole.code, single.code);
}

TEST(Aes, LongPasswordsAreUsedWhole)
{
    const Bytes salt = PseudoRandom(16, 11);
    const Bytes plain = PseudoRandom(100, 12);
    // The lengths lie on both sides of HMAC-SHA1's 64-byte block, past which a key is hashed
    // before use.
    for (size_t len : { 64u, 65u, 129u, 1000u }) {
        std::string pw(len, 'x');
        pw.back() = 'y';
        const Reference ref = ReferenceEncrypt(3, B(pw), salt, plain);
        const Encrypted e = EngineEncrypt(3, pw, salt, plain, { SIZE_MAX });
        EXPECT_EQ(e.verifier, ref.verifier) << len;
        EXPECT_EQ(e.data, ref.cipherText) << len;
        EXPECT_EQ(e.code, ref.code) << len;
        // A different last byte is a different key: nothing is cut off.
        pw.back() = 'z';
        const Encrypted other = EngineEncrypt(3, pw, salt, plain, { SIZE_MAX });
        EXPECT_NE(other.data, e.data) << len;
    }
}

TEST(Aes, WrongPasswordAndTamperedData)
{
    const Bytes salt = PseudoRandom(8, 13);
    const Bytes plain = PseudoRandom(3000, 14);
    const Encrypted e = EngineEncrypt(1, "right", salt, plain, { SIZE_MAX });

    AesEntryContext ctx;
    Bytes verifier(2), code(AesCodeSize);
    // "Right" differs from "right" only in case; with this salt the two verifiers differ.
    ASSERT_EQ(AesBeginEntry(1, "Right", salt.data(), verifier.data(), ctx), AesOk);
    EXPECT_NE(verifier, e.verifier);

    Bytes data = e.data;
    // One bit flipped in the middle of 3000 bytes; the context is begun again with the right
    // password, so only the code can show the change.
    data[1234] ^= 0x01;
    ASSERT_EQ(AesBeginEntry(1, "right", salt.data(), verifier.data(), ctx), AesOk);
    EXPECT_EQ(verifier, e.verifier);
    AesDecrypt(data.data(), data.size(), ctx);
    AesEndEntry(code.data(), ctx);
    EXPECT_FALSE(AesCodesEqual(code.data(), e.code.data()));
}

TEST(Aes, BadStrengthAndMisuse)
{
    AesEntryContext ctx;
    uint8_t salt[AesMaxSaltSize] = {}, verifier[2], code[AesCodeSize], buf[4] = {};
    // Strengths 0 and 4 are rejected; after a failed begin, encrypting or ending the entry throws
    // std::logic_error.
    EXPECT_EQ(AesBeginEntry(0, "pw", salt, verifier, ctx), AesBadStrength);
    EXPECT_EQ(AesBeginEntry(4, "pw", salt, verifier, ctx), AesBadStrength);
    EXPECT_THROW(AesEncrypt(buf, sizeof buf, ctx), std::logic_error);
    EXPECT_THROW(AesEndEntry(code, ctx), std::logic_error);
    EXPECT_EQ(AesMakeSalt(0, salt), 0u);

    // Ending an entry clears the context; the next entry needs a new begin.
    ASSERT_EQ(AesBeginEntry(2, "pw", salt, verifier, ctx), AesOk);
    AesEndEntry(code, ctx);
    EXPECT_THROW(AesDecrypt(buf, sizeof buf, ctx), std::logic_error);
}

TEST(Aes, SaltsAreFreshAndSized)
{
    // Overhead is salt plus 2 verifier bytes plus 10 code bytes: 16 + 2 + 10 = 28 for strength 3,
    // 8 + 2 + 10 = 20 for strength 1.
    EXPECT_EQ(AesOverhead(3), 28u);
    EXPECT_EQ(AesOverhead(1), 20u);
    // One byte larger than the largest salt and zeroed, so a write past the salt shows up in the
    // byte after it.
    uint8_t a[AesMaxSaltSize + 1] = {}, b[AesMaxSaltSize + 1] = {};
    for (int s = 1; s <= 3; ++s) {
        EXPECT_EQ(AesMakeSalt(s, a), AesSaltLength(s));
        EXPECT_EQ(a[AesSaltLength(s)], 0); // nothing beyond the salt
    }
    AesMakeSalt(3, b);
    // a still holds the strength-3 salt from the loop, so two 16-byte salts from separate calls
    // are compared.
    EXPECT_NE(std::memcmp(a, b, 16), 0);
}

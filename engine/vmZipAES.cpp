/*
 * Encrypts and authenticates one entry at a time with AES and HMAC-SHA1 via OpenSSL. AesBeginEntry
 * derives the cipher key, the HMAC key and a password verifier from the password and salt with
 * PBKDF2. AesEncrypt and AesDecrypt then run AES in counter mode, built from ECB over a counter,
 * and feed the ciphertext into the HMAC. AesEndEntry returns the leading bytes of the HMAC as the
 * authentication code and wipes the state. The context keeps its OpenSSL objects between entries.
 * Encrypt, Decrypt and End called without a prior Begin throw std::logic_error, and OpenSSL
 * failures throw EKestrelException.
 */
#include "engine/vmZipAES.h"

#include "engine/vmZipCrypt.h"
#include "engine/vmZipExceptions.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <stdexcept>

namespace {

// Counter blocks encrypted per cipher call: one call per 4 KiB of data instead of one per
// 16 bytes.
constexpr size_t kBatchBlocks = 256;
// SHA-1's block and digest sizes, used to pre-hash passwords longer than one block.
constexpr size_t kSha1BlockSize = 64;
constexpr size_t kSha1Size = 20;

[[noreturn]] void Fail()
{
    throw EKestrelException("AES encryption failure");
}

EVP_MAC* HmacAlgorithm()
{
    // Fetched once and shared: the fetched object is immutable and reference counted.
    static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!mac)
        Fail();
    return mac;
}

// Strengths 1 and 2 give AES-128 and AES-192, and any other value gives AES-256; AesBeginEntry
// rejects strengths without a key length before it gets here.
const EVP_CIPHER* EcbCipher(int strength)
{
    switch (strength) {
    case 1:
        return EVP_aes_128_ecb();
    case 2:
        return EVP_aes_192_ecb();
    default:
        return EVP_aes_256_ecb();
    }
}

} // namespace

struct AesEntryContext::Impl {
    EVP_CIPHER_CTX* cipher = nullptr;
    EVP_MAC_CTX* mac = nullptr;
    bool begun = false;
    uint8_t counter[16] = {};
    // Holds counter blocks that are then encrypted in place into keystream.
    uint8_t keystream[kBatchBlocks * 16] = {};
    size_t avail = 0; // keystream bytes produced by the last batch
    size_t pos = 0; // next keystream byte to use; pos == avail means a new batch is due

    Impl()
    {
        cipher = EVP_CIPHER_CTX_new();
        mac = EVP_MAC_CTX_new(HmacAlgorithm());
        // If either allocation fails, both are freed before bad_alloc is thrown.
        if (!cipher || !mac) {
            EVP_CIPHER_CTX_free(cipher);
            EVP_MAC_CTX_free(mac);
            throw std::bad_alloc();
        }
    }
    ~Impl()
    {
        Wipe();
        EVP_CIPHER_CTX_free(cipher);
        EVP_MAC_CTX_free(mac);
    }

    // Resets the cipher context and zeroes the counter and keystream, so the next entry starts
    // from counter zero with no leftover keystream.
    void Wipe()
    {
        begun = false;
        EVP_CIPHER_CTX_reset(cipher);
        OPENSSL_cleanse(counter, sizeof counter);
        OPENSSL_cleanse(keystream, sizeof keystream);
        avail = pos = 0;
    }

    // Encrypts the next counter values into the keystream; just enough blocks for the bytes
    // still wanted, so that short entries do not pay for a whole batch.
    void Refill(size_t wanted)
    {
        // Blocks are rounded up and capped by the batch size: 20 wanted bytes take 2 blocks, and
        // 10000 take 256 blocks (4096 bytes). Unused bytes stay in the buffer for the next call.
        const size_t blocks = std::min(kBatchBlocks, (wanted + 15) / 16);
        for (size_t i = 0; i < blocks; ++i) {
            // The counter is advanced before use, so the first block of an entry encrypts counter
            // value 1.
            AesIncrementCounter(counter);
            std::memcpy(keystream + 16 * i, counter, 16);
        }
        int outl = 0;
        // Padding is off, so exactly blocks * 16 bytes must come out.
        if (EVP_EncryptUpdate(cipher, keystream, &outl, keystream, static_cast<int>(blocks * 16)) != 1
            || outl != static_cast<int>(blocks * 16))
            Fail();
        avail = blocks * 16;
        pos = 0;
    }

    void Crypt(uint8_t* buf, size_t len)
    {
        while (len > 0) {
            // A new batch is made only when the current one is used up, so splitting the data into
            // calls of any size gives the same output.
            if (pos == avail)
                Refill(len);
            const size_t n = std::min(len, avail - pos);
            const uint8_t* ks = keystream + pos;
            for (size_t i = 0; i < n; ++i)
                buf[i] ^= ks[i];
            pos += n;
            buf += n;
            len -= n;
        }
    }

    void Authenticate(const uint8_t* buf, size_t len)
    {
        if (len > 0 && EVP_MAC_update(mac, buf, len) != 1)
            Fail();
    }

    void RequireBegun() const
    {
        if (!begun)
            throw std::logic_error("AES entry not begun");
    }
};

AesEntryContext::AesEntryContext()
    : d(std::make_unique<Impl>())
{
}

AesEntryContext::~AesEntryContext() = default;

void AesEntryContext::Clear()
{
    d->Wipe();
}

size_t AesMakeSalt(int strength, uint8_t* salt)
{
    const size_t n = AesSaltLength(strength);
    if (n > 0)
        ZipRandomBytes(salt, n);
    return n;
}

void AesIncrementCounter(uint8_t* block)
{
    // A little-endian counter in the first 8 bytes: 0xFF in byte 0 wraps to 0 and carries into
    // byte 1. Bytes 8 to 15 are never changed.
    for (int i = 0; i < 8; ++i)
        if (++block[i] != 0)
            break;
}

int AesBeginEntry(
    int strength, std::string_view password, const uint8_t* salt, uint8_t* verifier, AesEntryContext& context)
{
    AesEntryContext::Impl& c = *context.d;
    // Wiping first leaves the context not begun if any step below fails.
    c.Wipe();
    const size_t keyLen = AesKeyLength(strength);
    if (keyLen == 0)
        return AesBadStrength;

    // HMAC replaces a key longer than the hash's block by the key's hash, so hashing a long
    // password here gives the same derived bytes and lifts every limit on its length.
    uint8_t hashed[kSha1Size];
    const void* secret = password.data();
    size_t secretLen = password.size();
    // Passwords of 64 bytes or fewer go to PBKDF2 unchanged.
    if (secretLen > kSha1BlockSize) {
        if (EVP_Digest(password.data(), password.size(), hashed, nullptr, EVP_sha1(), nullptr) != 1)
            Fail();
        secret = hashed;
        secretLen = kSha1Size;
    }

    uint8_t derived[2 * 32 + 2];
    // The derived bytes are laid out as the cipher key, then the HMAC key of the same length, then
    // the verifier.
    const size_t derivedLen = 2 * keyLen + AesVerifierSize;
    const bool ok
        = PKCS5_PBKDF2_HMAC_SHA1(static_cast<const char*>(secret), static_cast<int>(secretLen), salt,
              static_cast<int>(AesSaltLength(strength)), AesIterations, static_cast<int>(derivedLen), derived)
            == 1
        && EVP_EncryptInit_ex(c.cipher, EcbCipher(strength), nullptr, derived, nullptr) == 1
        && EVP_CIPHER_CTX_set_padding(c.cipher, 0) == 1;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>("SHA1"), 0),
        OSSL_PARAM_construct_end(),
    };
    const bool macOk = ok && EVP_MAC_init(c.mac, derived + keyLen, keyLen, params) == 1;
    if (macOk)
        std::memcpy(verifier, derived + 2 * keyLen, AesVerifierSize);
    // Key material is cleansed on success and on failure alike.
    OPENSSL_cleanse(derived, sizeof derived);
    OPENSSL_cleanse(hashed, sizeof hashed);
    if (!macOk) {
        c.Wipe();
        Fail();
    }
    c.begun = true;
    return AesOk;
}

void AesEncrypt(uint8_t* buffer, size_t len, AesEntryContext& context)
{
    AesEntryContext::Impl& c = *context.d;
    c.RequireBegun();
    c.Crypt(buffer, len);
    // Encryption authenticates after the XOR and decryption before it, so the HMAC always covers
    // the ciphertext.
    c.Authenticate(buffer, len);
}

void AesDecrypt(uint8_t* buffer, size_t len, AesEntryContext& context)
{
    AesEntryContext::Impl& c = *context.d;
    c.RequireBegun();
    c.Authenticate(buffer, len);
    c.Crypt(buffer, len);
}

void AesEndEntry(uint8_t* code, AesEntryContext& context)
{
    AesEntryContext::Impl& c = *context.d;
    c.RequireBegun();
    uint8_t full[EVP_MAX_MD_SIZE];
    size_t outl = 0;
    // The code must be at least AesCodeSize bytes long; it is truncated to that length.
    const bool ok = EVP_MAC_final(c.mac, full, &outl, sizeof full) == 1 && outl >= AesCodeSize;
    if (ok)
        std::memcpy(code, full, AesCodeSize);
    OPENSSL_cleanse(full, sizeof full);
    // Ends the entry: a further Encrypt or End needs a new AesBeginEntry.
    c.Wipe();
    if (!ok)
        Fail();
}

bool AesCodesEqual(const uint8_t* a, const uint8_t* b)
{
    // The comparison takes the same time whatever the inputs, so its timing does not show where
    // the codes differ.
    return CRYPTO_memcmp(a, b, AesCodeSize) == 0;
}

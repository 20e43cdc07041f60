// AES encryption of ZIP entries in the AE-1/AE-2 layout: salt, PBKDF2 key derivation,
// password verifier, AES counter mode and the HMAC-SHA1 authentication code.
//
// Entry data layout: salt (AesSaltLength), verifier (2), encrypted data, code (10).
// Strength is the value of the AES extra field: 1 = AES-128, 2 = AES-192, 3 = AES-256.
// One context serves one entry at a time on one thread; it may be reused for the next entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

constexpr int AesOk = 0;
constexpr int AesBadStrength = -101;

constexpr size_t AesVerifierSize = 2;
constexpr size_t AesCodeSize = 10;
constexpr size_t AesMaxSaltSize = 16;
constexpr int AesIterations = 1000;

// 8, 12 or 16 for strengths 1..3, 0 for anything else.
constexpr size_t AesSaltLength(int strength)
{
    return strength >= 1 && strength <= 3 ? static_cast<size_t>(4 * strength + 4) : 0;
}
// 16, 24 or 32 for strengths 1..3, 0 for anything else.
constexpr size_t AesKeyLength(int strength)
{
    return strength >= 1 && strength <= 3 ? static_cast<size_t>(8 * strength + 8) : 0;
}
// Bytes an entry's data grows by: salt, verifier and code.
constexpr size_t AesOverhead(int strength)
{
    return AesSaltLength(strength) + AesVerifierSize + AesCodeSize;
}

// Fills AesSaltLength(strength) bytes of salt from the system's cryptographic random source
// and returns that length (0, writing nothing, for a strength outside 1..3).
size_t AesMakeSalt(int strength, uint8_t* salt);

// Adds one to the counter block as a little-endian number over its first 8 bytes; bytes
// 8..15 are never touched.
void AesIncrementCounter(uint8_t* block);

class AesEntryContext {
public:
    AesEntryContext();
    ~AesEntryContext();
    AesEntryContext(const AesEntryContext&) = delete;
    AesEntryContext& operator=(const AesEntryContext&) = delete;

    // Forgets keys and state; AesBeginEntry is needed before the next data.
    void Clear();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
    friend int AesBeginEntry(int, std::string_view, const uint8_t*, uint8_t*, AesEntryContext&);
    friend void AesEncrypt(uint8_t*, size_t, AesEntryContext&);
    friend void AesDecrypt(uint8_t*, size_t, AesEntryContext&);
    friend void AesEndEntry(uint8_t*, AesEntryContext&);
};

// Derives the keys from password and salt (AesSaltLength(strength) bytes), readies counter
// and HMAC, and writes the 2-byte password verifier. Returns AesOk, or AesBadStrength (the
// context is then cleared). Passwords of any length are accepted.
int AesBeginEntry(int strength, std::string_view password, const uint8_t* salt, uint8_t* verifier,
    AesEntryContext& context);

// Encrypts len bytes in place and feeds the encrypted bytes to the authentication code.
// Buffers of any size may follow each other: the result does not depend on how the data
// is split. Throws std::logic_error when no entry was begun.
void AesEncrypt(uint8_t* buffer, size_t len, AesEntryContext& context);

// Feeds the encrypted bytes to the authentication code, then decrypts them in place.
void AesDecrypt(uint8_t* buffer, size_t len, AesEntryContext& context);

// Writes the 10-byte authentication code of all data seen since AesBeginEntry, then clears
// the context. Compare it with the stored code in constant time (AesCodesEqual).
void AesEndEntry(uint8_t* code, AesEntryContext& context);

// Constant-time comparison of two authentication codes.
bool AesCodesEqual(const uint8_t* a, const uint8_t* b);

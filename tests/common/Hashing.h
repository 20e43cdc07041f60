// SHA-256 digests as lower-case hex, as the fixture manifest writes them.
#pragma once

#include "common/Files.h"

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace twtest {

// EVP_Digest fills md with len bytes, 32 for SHA-256, and each byte becomes two lower-case hex
// digits, so the result is 64 characters long.
inline std::string Sha256Hex(const void* data, size_t size)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data, size, md, &len, EVP_sha256(), nullptr);
    std::string hex;
    // Room for two hex digits plus the NUL that snprintf writes; byte 0x0a becomes "0a".
    char b[3];
    for (unsigned i = 0; i < len; ++i) {
        std::snprintf(b, sizeof b, "%02x", md[i]);
        hex += b;
    }
    return hex;
}

inline std::string Sha256Hex(const std::string& bytes)
{
    // The overloads pass the container's bytes and length to the pointer form, so embedded NUL
    // bytes are hashed too.
    return Sha256Hex(bytes.data(), bytes.size());
}

inline std::string Sha256Hex(const std::vector<uint8_t>& bytes)
{
    return Sha256Hex(bytes.data(), bytes.size());
}

inline std::string FileSha256(const std::filesystem::path& p)
{
    return Sha256Hex(ReadWholeFile(p));
}

} // namespace twtest

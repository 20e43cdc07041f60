// Little-endian fields as ZIP records store them: read from and written to raw bytes, or
// appended to a record being built in a string. Byte by byte, so neither the host's order
// nor the alignment of p matters.
#pragma once

#include <cstdint>
#include <string>

inline uint16_t GetLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t GetLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16
        | static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t GetLe64(const uint8_t* p)
{
    return static_cast<uint64_t>(GetLe32(p)) | static_cast<uint64_t>(GetLe32(p + 4)) << 32;
}

inline void PutLe16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutLe32(uint8_t* p, uint32_t v)
{
    PutLe16(p, static_cast<uint16_t>(v));
    PutLe16(p + 2, static_cast<uint16_t>(v >> 16));
}

inline void PutLe64(uint8_t* p, uint64_t v)
{
    PutLe32(p, static_cast<uint32_t>(v));
    PutLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

inline void AppendLe8(std::string& out, uint8_t v)
{
    out.push_back(static_cast<char>(v));
}

inline void AppendLe16(std::string& out, uint16_t v)
{
    uint8_t b[2];
    PutLe16(b, v);
    out.append(reinterpret_cast<const char*>(b), sizeof b);
}

inline void AppendLe32(std::string& out, uint32_t v)
{
    uint8_t b[4];
    PutLe32(b, v);
    out.append(reinterpret_cast<const char*>(b), sizeof b);
}

inline void AppendLe64(std::string& out, uint64_t v)
{
    uint8_t b[8];
    PutLe64(b, v);
    out.append(reinterpret_cast<const char*>(b), sizeof b);
}

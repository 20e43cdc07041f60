// Test support for the legacy decoder tests and benchmark: just enough ZIP parsing to pull raw
// compressed streams out of fixture archives (the manifest is read with tests/common).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace legacytest {

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot open " + p.string());
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline uint32_t Le16(const std::vector<uint8_t>& b, size_t o)
{
    if (o + 2 > b.size())
        throw std::runtime_error("read past end of archive");
    return b[o] | (b[o + 1] << 8);
}
inline uint32_t Le32(const std::vector<uint8_t>& b, size_t o)
{
    return Le16(b, o) | (Le16(b, o + 2) << 16);
}

struct TRawEntry {
    std::string Name;
    unsigned Method = 0;
    unsigned Flags = 0;
    uint32_t Crc = 0;
    uint64_t Size = 0;
    std::vector<uint8_t> Data; // the compressed stream
};

// The stream of the entry whose local header starts at offset.
inline std::vector<uint8_t> StreamAt(const std::vector<uint8_t>& zip, uint64_t offset, uint64_t csize)
{
    if (Le32(zip, offset) != 0x04034b50)
        throw std::runtime_error("no local header");
    uint64_t start = offset + 30 + Le16(zip, offset + 26) + Le16(zip, offset + 28);
    if (start + csize > zip.size())
        throw std::runtime_error("stream past end of archive");
    return std::vector<uint8_t>(zip.begin() + start, zip.begin() + start + csize);
}

// Every entry of a plain (non-Zip64, single-part) archive, from its central directory.
inline std::vector<TRawEntry> ReadEntries(const std::vector<uint8_t>& zip)
{
    if (zip.size() < 22)
        throw std::runtime_error("too short");
    size_t eocd = zip.size() - 22;
    while (Le32(zip, eocd) != 0x06054b50) {
        if (eocd == 0)
            throw std::runtime_error("no end record");
        --eocd;
    }
    unsigned count = Le16(zip, eocd + 10);
    size_t p = Le32(zip, eocd + 16);
    std::vector<TRawEntry> out;
    for (unsigned i = 0; i < count; ++i) {
        if (Le32(zip, p) != 0x02014b50)
            throw std::runtime_error("bad central header");
        TRawEntry e;
        e.Flags = Le16(zip, p + 8);
        e.Method = Le16(zip, p + 10);
        e.Crc = Le32(zip, p + 16);
        uint64_t csize = Le32(zip, p + 20);
        e.Size = Le32(zip, p + 24);
        unsigned nlen = Le16(zip, p + 28);
        if (p + 46 + nlen > zip.size())
            throw std::runtime_error("name past end");
        e.Name.assign(zip.begin() + p + 46, zip.begin() + p + 46 + nlen);
        e.Data = StreamAt(zip, Le32(zip, p + 42), csize);
        out.push_back(std::move(e));
        p += 46 + nlen + Le16(zip, p + 30) + Le16(zip, p + 32);
    }
    return out;
}

} // namespace legacytest

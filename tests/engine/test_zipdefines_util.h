// Byte builders for ZIP records written by hand, so that reading is checked against the
// format and not against our own writer, plus small stream helpers.
#pragma once

#include "common/Files.h"
#include "common/Fixtures.h"
#include "platform/core/Streams.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ztest {

inline std::string LE16(uint16_t v)
{
    // Low byte first: 0x0314 gives the bytes 0x14, 0x03.
    return std::string { static_cast<char>(v), static_cast<char>(v >> 8) };
}

inline std::string LE32(uint32_t v)
{
    // Low half first, so 0x02014B50 gives 50 4B 01 02.
    return LE16(static_cast<uint16_t>(v)) + LE16(static_cast<uint16_t>(v >> 16));
}

inline std::string LE64(uint64_t v)
{
    return LE32(static_cast<uint32_t>(v)) + LE32(static_cast<uint32_t>(v >> 32));
}

inline uint16_t Get16(const std::string& b, size_t at)
{
    // Each char goes through uint8_t before the shift so bytes of 0x80 and above are not
    // sign-extended; at() throws on reading past the end.
    return static_cast<uint16_t>(static_cast<uint8_t>(b.at(at)) | static_cast<uint8_t>(b.at(at + 1)) << 8);
}

inline uint32_t Get32(const std::string& b, size_t at)
{
    return Get16(b, at) | static_cast<uint32_t>(Get16(b, at + 2)) << 16;
}

// One extra field record.
inline std::string Rec(uint16_t tag, const std::string& data)
{
    // The 16-bit length is taken from the data size, and the data follows the 4-byte header.
    return LE16(tag) + LE16(static_cast<uint16_t>(data.size())) + data;
}

inline std::string AesData(uint8_t strength, uint16_t method, uint16_t vendorVersion = 2)
{
    // Seven bytes of AES data: the vendor version, the letters AE, one strength byte and the
    // actual compression method.
    return LE16(vendorVersion) + "AE" + std::string(1, static_cast<char>(strength)) + LE16(method);
}

// A central record with ordinary defaults; tests change only the fields they exercise, and the
// name, extra and comment lengths always follow their strings.
struct RawCentral {
    uint16_t madeBy = 0x0314, needed = 20, flags = 0, method = 8;
    uint32_t dosTime = 0x52643314, crc = 0x12345678, csize = 100, usize = 200;
    std::string name = "dir/file.txt", extra, comment;
    uint16_t disk = 0, intAttr = 1;
    uint32_t extAttr = 0x20, offset = 0x1234;

    std::string Bytes() const
    {
        // Fields in the order of a central directory header, after its signature, with the
        // variable parts last.
        return LE32(0x02014B50) + LE16(madeBy) + LE16(needed) + LE16(flags) + LE16(method) + LE32(dosTime)
            + LE32(crc) + LE32(csize) + LE32(usize) + LE16(static_cast<uint16_t>(name.size()))
            + LE16(static_cast<uint16_t>(extra.size())) + LE16(static_cast<uint16_t>(comment.size()))
            + LE16(disk) + LE16(intAttr) + LE32(extAttr) + LE32(offset) + name + extra + comment;
    }
};

struct RawLocal {
    uint16_t needed = 20, flags = 0, method = 8;
    uint32_t dosTime = 0x52643314, crc = 0x12345678, csize = 100, usize = 200;
    std::string name = "dir/file.txt", extra;

    std::string Bytes() const
    {
        // The same layout for a local header, which has no comment, disk, attribute or offset
        // fields.
        return LE32(0x04034B50) + LE16(needed) + LE16(flags) + LE16(method) + LE32(dosTime) + LE32(crc)
            + LE32(csize) + LE32(usize) + LE16(static_cast<uint16_t>(name.size()))
            + LE16(static_cast<uint16_t>(extra.size())) + name + extra;
    }
};

inline TMemoryStream Mem(const std::string& bytes)
{
    return TMemoryStream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

inline std::string Contents(TMemoryStream& s)
{
    return std::string(s.Data().begin(), s.Data().end());
}

inline std::vector<uint8_t> ReadFixture(const std::string& rel)
{
    return twtest::ReadFileBytes(twtest::FixturePath(rel));
}

} // namespace ztest

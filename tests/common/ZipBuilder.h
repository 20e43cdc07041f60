// Builds small ZIP archives byte by byte for tests, with every field that a damaged or unusual
// archive gets wrong open to override. Entries are stored (method 0) unless told otherwise.
// Header-only.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace twtest {

inline void Put16(std::string& s, uint32_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
inline void Put64(std::string& s, uint64_t v)
{
    Put32(s, static_cast<uint32_t>(v));
    Put32(s, static_cast<uint32_t>(v >> 32));
}

// DOS date-time from its parts (seconds are stored halved).
constexpr uint32_t DosTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return static_cast<uint32_t>((y - 1980) << 25 | mo << 21 | d << 16 | h << 11 | mi << 5 | s / 2);
}

struct ZbEntry {
    std::string name;
    std::string data; // stored as it is (the "compressed" bytes)
    uint32_t dos = DosTime(2021, 3, 4, 5, 6, 8);
    uint16_t method = 0;
    uint16_t flags = 0;
    uint64_t unpackedSize = UINT64_MAX; // default: data.size()
    std::optional<uint32_t> crc; // default: CRC-32 of data
    std::string comment;
    std::string centralExtra;
    std::string localExtra;
    uint32_t externalAttr = 0x20;
    uint16_t madeBy = 20;
    uint16_t disk = 0;
    // Overrides of what the central record declares.
    std::optional<uint16_t> declaredExtraLength;
    std::optional<uint32_t> declaredOffset;
    bool writeLocal = true; // false: only the central record exists
    std::optional<std::string> localName; // a local header naming another file
};

// A stored entry with default fields.
inline ZbEntry Entry(const std::string& name, const std::string& data)
{
    ZbEntry e;
    e.name = name;
    e.data = data;
    return e;
}

struct ZipBuilder {
    std::string prefix; // bytes before the first local header (a stub)
    std::vector<ZbEntry> entries;
    std::string archiveComment;
    bool writeEnd = true;
    // End-record overrides.
    std::optional<uint16_t> thisDisk, startDisk, totalEntries;
    std::optional<uint32_t> centralOffset;

    // Offsets of the pieces of the last Build.
    std::vector<uint64_t> localOffsets;
    uint64_t centralStart = 0;
    uint64_t endStart = 0;

    std::string Build()
    {
        std::string out = prefix;
        localOffsets.clear();
        for (const ZbEntry& e : entries) {
            localOffsets.push_back(out.size());
            if (!e.writeLocal)
                continue;
            Put32(out, 0x04034B50);
            Put16(out, 20);
            Put16(out, e.flags);
            Put16(out, e.method);
            Put32(out, e.dos);
            Put32(out, Crc(e));
            Put32(out, static_cast<uint32_t>(e.data.size()));
            Put32(out, static_cast<uint32_t>(Unpacked(e)));
            const std::string& localName = e.localName ? *e.localName : e.name;
            Put16(out, static_cast<uint32_t>(localName.size()));
            Put16(out, static_cast<uint32_t>(e.localExtra.size()));
            out += localName;
            out += e.localExtra;
            out += e.data;
        }
        centralStart = out.size();
        for (size_t i = 0; i < entries.size(); ++i)
            out += CentralRecord(entries[i], localOffsets[i]);
        endStart = out.size();
        if (writeEnd) {
            Put32(out, 0x06054B50);
            Put16(out, thisDisk.value_or(0));
            Put16(out, startDisk.value_or(0));
            Put16(out, totalEntries.value_or(static_cast<uint16_t>(entries.size())));
            Put16(out, totalEntries.value_or(static_cast<uint16_t>(entries.size())));
            Put32(out, static_cast<uint32_t>(endStart - centralStart));
            Put32(out, centralOffset.value_or(static_cast<uint32_t>(centralStart)));
            Put16(out, static_cast<uint32_t>(archiveComment.size()));
            out += archiveComment;
        }
        return out;
    }

    static uint32_t Crc(const ZbEntry& e)
    {
        if (e.crc)
            return *e.crc;
        return static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    }
    static uint64_t Unpacked(const ZbEntry& e)
    {
        return e.unpackedSize == UINT64_MAX ? e.data.size() : e.unpackedSize;
    }

    static std::string CentralRecord(const ZbEntry& e, uint64_t offset)
    {
        std::string out;
        Put32(out, 0x02014B50);
        Put16(out, e.madeBy);
        Put16(out, 20);
        Put16(out, e.flags);
        Put16(out, e.method);
        Put32(out, e.dos);
        Put32(out, Crc(e));
        Put32(out, static_cast<uint32_t>(e.data.size()));
        Put32(out, static_cast<uint32_t>(Unpacked(e)));
        Put16(out, static_cast<uint32_t>(e.name.size()));
        Put16(out, e.declaredExtraLength.value_or(static_cast<uint16_t>(e.centralExtra.size())));
        Put16(out, static_cast<uint32_t>(e.comment.size()));
        Put16(out, e.disk);
        Put16(out, 0);
        Put32(out, e.externalAttr);
        Put32(out, e.declaredOffset.value_or(static_cast<uint32_t>(offset)));
        out += e.name;
        out += e.centralExtra;
        out += e.comment;
        return out;
    }
};

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace twtest

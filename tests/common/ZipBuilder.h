// Builds small ZIP archives byte by byte for tests, with every field that a damaged or unusual
// archive gets wrong open to override. Entries are stored (method 0) unless told otherwise;
// PackedEntry makes one from a file's contents (deflated, encrypted) as a writer would.
// Header-only.
#pragma once

#include "common/Files.h"
#include "common/RawDeflate.h"
#include "engine/vmZipAES.h"
#include "engine/vmZipCrypt.h"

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
    std::optional<uint32_t> packedSize; // default: data.size()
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
            Put32(out, Packed(e));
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
    static uint32_t Packed(const ZbEntry& e)
    {
        return e.packedSize.value_or(static_cast<uint32_t>(e.data.size()));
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
        Put32(out, Packed(e));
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

// The entry a Unix tool would write for a file holding plain (host 3, mode 0644, a fixed time).
// method is the actual method: 8 deflates, any other number stores plain under it. A password
// encrypts the data, traditionally when aesStrength is 0, else with AES (1..3, AE-1 with the
// real CRC, method 99 and its extra field in both headers). CRC and size are those of plain.
inline ZbEntry PackedEntry(const std::string& name, const std::string& plain, uint16_t method = 0,
    const std::string& password = {}, int aesStrength = 0)
{
    ZbEntry e;
    e.name = name;
    e.madeBy = 0x031E;
    e.externalAttr = 0100644u << 16;
    e.dos = 0x52642B58;
    e.method = method;
    e.unpackedSize = plain.size();
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(plain.data()), static_cast<uInt>(plain.size())));
    e.crc = crc;
    std::string data = method == 8 ? Deflate(plain) : plain;
    if (!password.empty() && aesStrength == 0) {
        e.flags |= 1;
        TZipCrypt crypt;
        uint8_t head[12];
        crypt.MakeEncryptionHeader(password, crc, head);
        crypt.EncryptBuffer(reinterpret_cast<uint8_t*>(data.data()), data.size());
        data = std::string(reinterpret_cast<char*>(head), 12) + data;
    } else if (aesStrength != 0) {
        e.flags |= 1;
        e.method = 99;
        AesEntryContext ctx;
        std::string salt(AesSaltLength(aesStrength), '\0');
        AesMakeSalt(aesStrength, reinterpret_cast<uint8_t*>(salt.data()));
        uint8_t verifier[2];
        AesBeginEntry(aesStrength, password, reinterpret_cast<const uint8_t*>(salt.data()), verifier, ctx);
        AesEncrypt(reinterpret_cast<uint8_t*>(data.data()), data.size(), ctx);
        uint8_t code[10];
        AesEndEntry(code, ctx);
        data = salt + std::string(reinterpret_cast<char*>(verifier), 2) + data
            + std::string(reinterpret_cast<char*>(code), 10);
        std::string extra;
        Put16(extra, 0x9901);
        Put16(extra, 7);
        Put16(extra, 1);
        extra += "AE";
        extra += static_cast<char>(aesStrength);
        Put16(extra, method);
        e.localExtra = extra;
        e.centralExtra = extra;
    }
    e.data = data;
    return e;
}

} // namespace twtest

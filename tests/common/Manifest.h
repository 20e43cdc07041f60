// The fixture manifest (tests/fixtures/zip/manifest.json) as test programs use it: what an
// independent reading of every fixture archive found, and what a reader must do with it.
// Header-only; see tests/fixtures/zip/README.md for the fields.
#pragma once

#include "common/Files.h"
#include "common/Json.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace twtest {

struct ManifestEntry {
    std::string name; // decoded, "/" separators, folders end in "/"
    std::string nameDecoding;
    bool isDir = false;
    uint64_t size = 0;
    uint64_t compressedSize = 0;
    uint32_t crc32 = 0;
    int method = 0; // the real method (inside the AES record for AES entries)
    int storedMethod = 0;
    uint16_t flags = 0;
    std::string encrypted; // none, zipcrypto, aes128, aes192, aes256
    uint32_t dosDateTime = 0;
    std::string comment; // bytes as stored
    uint32_t externalAttr = 0;
    uint64_t localHeaderOffset = 0;
    uint32_t diskStart = 0;
    std::string expectResult; // ok, crc_error, recoverable, no_escape...
    std::string expectSha256;
    Json raw;
};

struct ManifestArchive {
    std::string file; // relative to the fixture folder (the last part of a split set)
    std::vector<std::string> parts;
    std::string category;
    uint64_t size = 0;
    std::string password;
    std::string wrongPassword;
    std::string archiveComment; // bytes as stored
    std::string expectOpen; // ok, refuse_or_recover
    bool thirdParty = false;
    std::vector<ManifestEntry> entries; // central directory order (for huge archives a sample)
    uint64_t entryCount = 0; // all entries, also when entries is a sample
    size_t entriesOmitted = 0; // entries left out between the first and last three
    std::string listingSha256;
    std::vector<ManifestEntry> recoverable; // what a local-header scan must find (name, size, crc32)
    Json raw;
};

inline std::string HexToBytes(const std::string& hex)
{
    std::string out;
    auto nib = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return 0;
    };
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(nib(hex[i]) << 4 | nib(hex[i + 1]));
    return out;
}

// "0x1a2b" or "1a2b" or a JSON number.
inline uint64_t JsonHexOrNumber(const Json& v)
{
    if (v.kind() == Json::Number)
        return v.asUInt();
    std::string s = v.str();
    if (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0)
        s = s.substr(2);
    return s.empty() ? 0 : std::stoull(s, nullptr, 16);
}

inline ManifestEntry ParseManifestEntry(const Json& e)
{
    ManifestEntry m;
    m.raw = e;
    m.name = e["name"].str();
    m.nameDecoding = e["name_decoding"].str();
    m.isDir = e["is_dir"].asBool();
    m.size = e["size"].asUInt();
    m.compressedSize = e["compressed_size"].asUInt();
    m.crc32 = static_cast<uint32_t>(JsonHexOrNumber(e["crc32"]));
    m.method = static_cast<int>(e["method"].asInt());
    m.storedMethod = static_cast<int>(e["stored_method"].asInt());
    m.flags = static_cast<uint16_t>(JsonHexOrNumber(e["flags"]));
    m.encrypted = e["encrypted"].str();
    m.dosDateTime = static_cast<uint32_t>(JsonHexOrNumber(e["dos_datetime"]));
    m.comment = HexToBytes(e["comment_hex"].str());
    m.externalAttr = static_cast<uint32_t>(JsonHexOrNumber(e["external_attr"]));
    m.localHeaderOffset = e["local_header_offset"].asUInt();
    m.diskStart = static_cast<uint32_t>(e["disk_start"].asUInt());
    m.expectResult = e["expect"]["result"].str();
    m.expectSha256 = e["expect"]["sha256"].str();
    if (m.expectSha256.empty())
        m.expectSha256 = e["sha256"].str();
    return m;
}

// Reads folder/manifest.json; an empty list when it is missing.
inline std::vector<ManifestArchive> LoadManifest(const std::filesystem::path& folder)
{
    std::vector<ManifestArchive> out;
    std::string text = ReadWholeFile(folder / "manifest.json");
    if (text.empty())
        return out;
    Json root = Json::Parse(text);
    for (const Json& a : root["archives"].items()) {
        ManifestArchive m;
        m.raw = a;
        m.file = a["file"].str();
        for (const Json& p : a["parts"].items())
            m.parts.push_back(p.kind() == Json::Object ? p["file"].str() : p.str());
        m.category = a["category"].str();
        m.size = a["size"].asUInt();
        m.password = a["password"].str();
        m.wrongPassword = a["wrong_password"].str();
        m.archiveComment = HexToBytes(a["archive_comment_hex"].str());
        // The raw field holds what a naive backward scan finds; where the manifest asks for
        // the comment of the real end record (one standing right after the central
        // directory), take those bytes from the archive itself.
        if (a["expect"]["archive_comment"].str().rfind("the full", 0) == 0) {
            const Json& layout = a["layout"];
            uint64_t realEnd = layout["cd_position"].asUInt() + layout["cd_size_field"].asUInt();
            std::string bytes = ReadWholeFile(folder / m.file);
            if (realEnd + 22 <= bytes.size())
                m.archiveComment = bytes.substr(static_cast<size_t>(realEnd + 22));
        }
        m.expectOpen = a["expect"]["open"].str();
        m.thirdParty = m.file.rfind("third_party/", 0) == 0;
        for (const Json& e : a["entries"].items())
            m.entries.push_back(ParseManifestEntry(e));
        m.entryCount = a.has("entry_count") ? a["entry_count"].asUInt() : m.entries.size();
        m.entriesOmitted = static_cast<size_t>(a["entries_omitted"].asUInt());
        m.listingSha256 = a["listing_sha256"].str();
        for (const Json& e : a["expected_recoverable_entries"].items())
            m.recoverable.push_back(ParseManifestEntry(e));
        out.push_back(std::move(m));
    }
    return out;
}

} // namespace twtest

// Shared pieces of the extraction tests: fixture paths, scratch folders, file digests, byte
// patches of fixture copies, and a component whose events are recorded.
#pragma once

#include "common/Manifest.h"
#include "engine/vmDeCompressEx.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace extracttest {

namespace fs = std::filesystem;

inline const std::vector<twtest::ManifestArchive>& Manifest()
{
    static const std::vector<twtest::ManifestArchive> m = twtest::LoadManifest(fs::path(TW_FIXTURES) / "zip");
    return m;
}

inline const twtest::ManifestArchive& FindArchive(const std::string& file)
{
    for (const auto& a : Manifest())
        if (a.file == file)
            return a;
    throw std::runtime_error("not in manifest: " + file);
}

inline fs::path ArchivePath(const twtest::ManifestArchive& a)
{
    if (a.thirdParty)
        return fs::path(TW_SHARED_FIXTURES) / a.file;
    return fs::path(TW_FIXTURES) / "zip" / a.file;
}

inline fs::path Fixture(const std::string& file)
{
    return fs::path(TW_FIXTURES) / "zip" / file;
}

// A fresh folder below the temporary folder, removed with everything in it at the end.
class TScratch {
public:
    TScratch()
    {
        std::string tmpl = (fs::temp_directory_path() / "tw-extract-XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        if (!made)
            throw std::runtime_error("mkdtemp failed");
        FPath = made;
    }
    ~TScratch()
    {
        // Read-only folders made by a test must not stop the clean-up.
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(FPath, ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                ::chmod(it->path().c_str(), 0755);
        }
        fs::remove_all(FPath, ec);
    }
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;
    const fs::path& Path() const { return FPath; }
    fs::path operator/(const std::string& s) const { return FPath / s; }

private:
    fs::path FPath;
};

inline std::string Sha256Hex(const void* data, size_t n)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data, n, md, &len, EVP_sha256(), nullptr);
    std::string hex;
    char b[3];
    for (unsigned i = 0; i < len; ++i) {
        std::snprintf(b, sizeof b, "%02x", md[i]);
        hex += b;
    }
    return hex;
}

inline std::string ReadFile(const fs::path& p)
{
    return twtest::ReadWholeFile(p);
}

inline std::string FileSha256(const fs::path& p)
{
    const std::string data = ReadFile(p);
    return Sha256Hex(data.data(), data.size());
}

inline void WriteFile(const fs::path& p, const std::string& data)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A writable copy of a fixture, to be patched.
inline fs::path CopyFixture(const TScratch& scratch, const std::string& file, const std::string& as)
{
    fs::path dst = scratch / as;
    fs::copy_file(Fixture(file), dst, fs::copy_options::overwrite_existing);
    fs::permissions(dst, fs::perms::owner_read | fs::perms::owner_write);
    return dst;
}

inline void PatchBytes(const fs::path& p, uint64_t offset, const std::vector<uint8_t>& bytes)
{
    std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> Le16(uint16_t v)
{
    return { static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8) };
}
inline std::vector<uint8_t> Le32(uint32_t v)
{
    return { static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
        static_cast<uint8_t>(v >> 24) };
}

// Where the stored data of entry i begins (after the local header, name and extra field).
inline uint64_t DataOffset(const fs::path& archive, uint64_t localHeaderOffset)
{
    std::ifstream in(archive, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(localHeaderOffset));
    uint8_t h[30] = {};
    in.read(reinterpret_cast<char*>(h), 30);
    return localHeaderOffset + 30 + (h[26] | h[27] << 8) + (h[28] | h[29] << 8);
}

inline int EntryIndex(TvmDeCompressEx& z, const std::string& path)
{
    for (int i = 0; i < z.EntryCount(); ++i)
        if (z.EntryDirectory(i) + z.EntryName(i) == path)
            return i;
    return -1;
}

// Everything a component reports during extraction, in order.
struct TEventLog {
    struct TSkip {
        TSkipReason reason;
        std::string name;
        int index;
    };
    std::vector<std::string> started; // OnStartUnZip FName
    std::vector<std::string> ended; // OnEndUnZip FName
    std::vector<TSkip> skipped;
    std::vector<int> badCrc; // FileIndex
    std::vector<int> badPassword; // FileIndex
    std::vector<int> messages; // OnHandleMessage ids
    std::vector<int> filePercent;
    std::vector<int> totalPercent;
    int completeCount = -1;
    int completeCalls = 0;
    int infoFiles = -1;
    int64_t infoBytes = -1;

    bool SkippedWith(TSkipReason r) const
    {
        for (const auto& s : skipped)
            if (s.reason == r)
                return true;
        return false;
    }
};

// Hooks every event of z into log (those a test sets afterwards replace these).
inline void Record(TvmDeCompressEx& z, TEventLog& log)
{
    z.OnStartUnZipInfo = [&log](TvmDeCompressEx*, int n, int64_t bytes, bool&) {
        log.infoFiles = n;
        log.infoBytes = bytes;
    };
    z.OnStartUnZip = [&log](TvmDeCompressEx*, int, std::string& name, bool&) { log.started.push_back(name); };
    z.OnEndUnZip = [&log](TvmDeCompressEx*, int, const std::string& name) { log.ended.push_back(name); };
    z.OnSkippingFile = [&log](TvmDeCompressEx*, TSkipReason r, const std::string& name, int i, bool&) {
        log.skipped.push_back({ r, name, i });
    };
    z.OnBadCRC = [&log](TvmDeCompressEx*, uint32_t, uint32_t, int i) { log.badCrc.push_back(i); };
    z.OnHandleMessage
        = [&log](TvmDeCompressEx*, int id, const std::string&, const std::string&, unsigned, int& ret) {
              log.messages.push_back(id);
              ret = 1; // OK
          };
    z.OnFilePercentDone = [&log](TvmDeCompressEx*, int p) { log.filePercent.push_back(p); };
    z.OnTotalPercentDone = [&log](TvmDeCompressEx*, int p) { log.totalPercent.push_back(p); };
    z.OnUnZipComplete = [&log](TvmDeCompressEx*, int n) {
        log.completeCount = n;
        ++log.completeCalls;
    };
}

} // namespace extracttest

#include "engine/vmZipAES.h"
#include "engine/vmZipCrypt.h"

#include <zlib.h>

namespace extracttest {

// Builds small archives byte by byte, for cases no fixture shows (any method number, a
// declared size that lies, an AES entry with a long password).
class TZipBuilder {
public:
    struct TEntry {
        std::string name;
        std::string plain; // the file's contents
        uint16_t method = 0; // actual method: 0 stored, 8 deflated, anything else as is
        std::string password; // traditional encryption when aesStrength is 0
        int aesStrength = 0; // 1..3: AES (AE-1, real CRC)
        uint16_t versionMadeBy = 0x031E;
        uint32_t externalAttributes = 0100644u << 16;
        uint32_t dosDateTime = 0x52642B58;
        // Lies the central record tells, when set.
        int64_t declaredCompressed = -1;
        int64_t declaredUncompressed = -1;
    };

    void Add(const TEntry& e) { FEntries.push_back(e); }

    std::string Build() const
    {
        std::string out;
        std::string central;
        for (const TEntry& e : FEntries) {
            std::string data = e.plain;
            if (e.method == 8) {
                data = Deflate(e.plain);
            }
            const uint32_t crc = Crc32(e.plain.data(), e.plain.size());
            uint16_t flags = 0;
            uint16_t storedMethod = e.method;
            std::string extra;
            if (!e.password.empty() && e.aesStrength == 0) {
                flags |= 1;
                TZipCrypt c;
                uint8_t head[12];
                c.MakeEncryptionHeader(e.password, crc, head);
                std::string enc(reinterpret_cast<char*>(head), 12);
                std::string body = data;
                c.EncryptBuffer(reinterpret_cast<uint8_t*>(body.data()), body.size());
                data = enc + body;
            } else if (e.aesStrength != 0) {
                flags |= 1;
                storedMethod = 99;
                AesEntryContext ctx;
                std::string salt(AesSaltLength(e.aesStrength), '\0');
                AesMakeSalt(e.aesStrength, reinterpret_cast<uint8_t*>(salt.data()));
                uint8_t verifier[2];
                AesBeginEntry(
                    e.aesStrength, e.password, reinterpret_cast<const uint8_t*>(salt.data()), verifier, ctx);
                std::string body = data;
                AesEncrypt(reinterpret_cast<uint8_t*>(body.data()), body.size(), ctx);
                uint8_t code[10];
                AesEndEntry(code, ctx);
                data = salt + std::string(reinterpret_cast<char*>(verifier), 2) + body
                    + std::string(reinterpret_cast<char*>(code), 10);
                extra = Bytes16(0x9901) + Bytes16(7) + Bytes16(1) + "AE"
                    + std::string(1, static_cast<char>(e.aesStrength)) + Bytes16(e.method);
            }
            const uint32_t comp = e.declaredCompressed >= 0 ? static_cast<uint32_t>(e.declaredCompressed)
                                                            : static_cast<uint32_t>(data.size());
            const uint32_t uncomp = e.declaredUncompressed >= 0
                ? static_cast<uint32_t>(e.declaredUncompressed)
                : static_cast<uint32_t>(e.plain.size());
            const uint32_t offset = static_cast<uint32_t>(out.size());
            out += Bytes32(0x04034B50) + Bytes16(20) + Bytes16(flags) + Bytes16(storedMethod)
                + Bytes32(e.dosDateTime) + Bytes32(crc) + Bytes32(comp) + Bytes32(uncomp)
                + Bytes16(static_cast<uint16_t>(e.name.size())) + Bytes16(static_cast<uint16_t>(extra.size()))
                + e.name + extra + data;
            central += Bytes32(0x02014B50) + Bytes16(e.versionMadeBy) + Bytes16(20) + Bytes16(flags)
                + Bytes16(storedMethod) + Bytes32(e.dosDateTime) + Bytes32(crc) + Bytes32(comp)
                + Bytes32(uncomp) + Bytes16(static_cast<uint16_t>(e.name.size()))
                + Bytes16(static_cast<uint16_t>(extra.size())) + Bytes16(0) + Bytes16(0) + Bytes16(0)
                + Bytes32(e.externalAttributes) + Bytes32(offset) + e.name + extra;
        }
        const uint32_t cdOffset = static_cast<uint32_t>(out.size());
        out += central;
        const uint16_t n = static_cast<uint16_t>(FEntries.size());
        out += Bytes32(0x06054B50) + Bytes16(0) + Bytes16(0) + Bytes16(n) + Bytes16(n)
            + Bytes32(static_cast<uint32_t>(central.size())) + Bytes32(cdOffset) + Bytes16(0);
        return out;
    }

    static std::string Deflate(const std::string& plain)
    {
        z_stream z {};
        deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        std::string out(deflateBound(&z, plain.size()) + 16, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
        z.avail_in = static_cast<uInt>(plain.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    }

private:
    static std::string Bytes16(uint16_t v)
    {
        return std::string { static_cast<char>(v), static_cast<char>(v >> 8) };
    }
    static std::string Bytes32(uint32_t v)
    {
        return std::string { static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24) };
    }
    std::vector<TEntry> FEntries;
};

// Text that deflate shrinks but not to nothing.
inline std::string SampleText(size_t n, unsigned seed = 1)
{
    std::string s;
    s.reserve(n);
    uint32_t x = seed * 2654435761u + 1;
    static const char* words[]
        = { "archive ", "entry ", "folder ", "deflate ", "header ", "crc ", "tarnwell ", "\n" };
    while (s.size() < n) {
        x = x * 1664525u + 1013904223u;
        s += words[(x >> 24) & 7];
    }
    s.resize(n);
    return s;
}

} // namespace extracttest

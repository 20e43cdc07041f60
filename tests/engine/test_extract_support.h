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

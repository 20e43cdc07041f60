// Shared pieces of the extraction tests: byte patches of fixture copies, a component whose
// events are recorded, sample data; fixtures, scratch folders, digests and the archive
// builder come from tests/common.
#pragma once

#include "common/Fixtures.h"
#include "common/Hashing.h"
#include "common/Scratch.h"
#include "common/ZipBuilder.h"
#include "engine/vmDeCompressEx.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace extracttest {

namespace fs = std::filesystem;

using twtest::ArchivePath;
using twtest::FileSha256;
using twtest::FindArchive;
using twtest::FixturePath;
using twtest::Manifest;
using twtest::ReadWholeFile;
using twtest::Sha256Hex;
using twtest::WriteFile;
using TScratch = twtest::TScratchFolder;

// A writable copy of a fixture, to be patched.
inline fs::path CopyFixture(const TScratch& scratch, const std::string& file, const std::string& as)
{
    fs::path dst = scratch / as;
    fs::copy_file(FixturePath(file), dst, fs::copy_options::overwrite_existing);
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

using twtest::PackedEntry;
using twtest::ZipBuilder;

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

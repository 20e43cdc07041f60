// Fuzz target: an arbitrary file read as an archive, with the recovery scan allowed, and
// every entry listed in every sort order with its comments. Anything but the engine's own
// exceptions and the stream errors of missing parts is a finding.
#include "engine/vmDeCompressEx.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// One scratch folder per process: in memory when /dev/shm exists.
std::string ScratchFolder()
{
    static std::string folder = [] {
        std::string base
            = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
        std::string tmpl = base + "/tw-fuzz-readarchive-XXXXXX";
        char* made = mkdtemp(tmpl.data());
        if (!made)
            std::abort();
        // The folder goes with the process (its one input file is removed after each run).
        static std::string made_folder = made;
        std::atexit([] { rmdir(made_folder.c_str()); });
        return std::string(made);
    }();
    return folder;
}

void WriteAll(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

void ListEverything(TvmDeCompressEx& r)
{
    volatile uint64_t sink = 0;
    for (TZipSortMode mode : { ByNone, ByName, ByFileName, ByDirectoryName, ByDate, ByCompressedSize,
             ByUnCompressedSize, ByRate }) {
        r.SortEntries(mode);
        for (int i = 0; i < r.EntryCount(); ++i) {
            sink = sink + r.EntryName(i).size() + r.EntryDirectory(i).size() + r.EntryCrc(i)
                + static_cast<uint64_t>(r.EntryPackedSize(i)) + static_cast<uint64_t>(r.EntryUnpackedSize(i))
                + r.EntryAttributes(i) + r.EntryIsEncrypted(i) + static_cast<uint64_t>(r.EntryDateTime(i))
                + r.EntryHeader(i)->ActualMethod();
            if (mode == ByNone)
                sink = sink + r.EntryComment(i).size();
        }
    }
    sink = sink + r.ArchiveComment().size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Some inputs are named like a self-extracting archive, whose scan starts later.
    const std::string path = ScratchFolder() + (size % 7 == 0 ? "/input.exe" : "/input.zip");
    WriteAll(path, data, size);
    for (TIncompleteZipMode mode : { izAssumeBad, izAssumeMulti }) {
        TvmDeCompressEx r;
        r.SetIncompleteZipMode(mode);
        r.SetKeepZipOpen(mode == izAssumeMulti);
        try {
            r.SetZipName(path);
            r.ReadArchive();
            ListEverything(r);
        } catch (const EKestrelException&) {
        } catch (const EStreamError&) {
            // A multi-part end record asks for parts that are not there.
        }
    }
    unlink(path.c_str());
    return 0;
}

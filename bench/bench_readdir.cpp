// Reading the directory of a 100,000-entry archive: entries per second, and the heap the
// reader keeps per entry. The archive is written once into the temporary folder.
#include "engine/vmDeCompressEx.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kEntries = 100000;

// Writes fields little-endian, which is how zip stores them; Put32 and Put64 build on Put16.
void Put16(std::string& s, uint32_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
void Put64(std::string& s, uint64_t v)
{
    Put32(s, static_cast<uint32_t>(v));
    Put32(s, static_cast<uint32_t>(v >> 32));
}

// Stored entries "dirNNN/file-NNNNNN.txt" in 1000 folders, with a Zip64 end record because
// the count does not fit 16 bits.
std::string MakeArchive()
{
    // The archive goes in TMPDIR or /tmp, and an existing readable file is reused instead of being
    // written again.
    std::string path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/tw-bench-readdir-"
        + std::to_string(kEntries) + ".zip";
    if (access(path.c_str(), R_OK) == 0)
        return path;
    std::string out, central;
    out.reserve(8 << 20);
    central.reserve(8 << 20);
    char name[64];
    for (int i = 0; i < kEntries; ++i) {
        int n = std::snprintf(name, sizeof name, "dir%03d/file-%06d.txt", i % 1000, i);
        std::string data = "entry " + std::to_string(i) + "\n";
        uint32_t crc
            = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
        // Only bits 5..10 vary, taking i % 60, so sorting by date has differing keys.
        uint32_t dos
            = (41u << 25) | (3u << 21) | (4u << 16) | (5u << 11) | (static_cast<uint32_t>(i % 60) << 5);
        uint32_t offset = static_cast<uint32_t>(out.size());
        // Local header: version 20, no flags and method 0 (stored), so both sizes equal the data
        // length; there is no extra field.
        Put32(out, 0x04034B50);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, dos);
        Put32(out, crc);
        Put32(out, static_cast<uint32_t>(data.size()));
        Put32(out, static_cast<uint32_t>(data.size()));
        Put16(out, static_cast<uint32_t>(n));
        Put16(out, 0);
        out.append(name, static_cast<size_t>(n));
        out += data;

        // The central record repeats these fields and adds the local header's offset, which fits
        // 32 bits because the archive stays a few MiB.
        Put32(central, 0x02014B50);
        Put16(central, 0x031E);
        Put16(central, 20);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, dos);
        Put32(central, crc);
        Put32(central, static_cast<uint32_t>(data.size()));
        Put32(central, static_cast<uint32_t>(data.size()));
        Put16(central, static_cast<uint32_t>(n));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0x81A40000);
        Put32(central, offset);
        central.append(name, static_cast<size_t>(n));
    }
    uint64_t cdOffset = out.size();
    out += central;
    // The Zip64 end record (44 is its length after the size field) comes first, then a locator
    // pointing back to it. The classic end record follows, and its 0xFFFF counts send readers to
    // the Zip64 one.
    uint64_t z64 = out.size();
    Put32(out, 0x06064B50);
    Put64(out, 44);
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, 0);
    Put32(out, 0);
    Put64(out, kEntries);
    Put64(out, kEntries);
    Put64(out, central.size());
    Put64(out, cdOffset);
    Put32(out, 0x07064B50);
    Put32(out, 0);
    Put64(out, z64);
    Put32(out, 1);
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0xFFFF);
    Put16(out, 0xFFFF);
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, static_cast<uint32_t>(cdOffset));
    Put16(out, 0);
    // Writing to .part and then renaming keeps a partial archive off the reused path.
    std::string tmp = path + ".part";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0)
        std::abort();
    std::rename(tmp.c_str(), path.c_str());
    return path;
}

void BM_ReadDirectory(benchmark::State& state)
{
    const std::string path = MakeArchive();
    size_t heldBytes = 0;
    for (auto _ : state) {
        // The heap in use after ReadArchive, with the reader still alive, minus the heap before
        // gives what the directory keeps; only the last iteration's figure is reported.
        size_t before = mallinfo2().uordblks;
        TvmDeCompressEx reader;
        reader.SetZipName(path);
        reader.ReadArchive();
        if (reader.EntryCount() != kEntries)
            state.SkipWithError("wrong entry count");
        heldBytes = mallinfo2().uordblks - before;
        benchmark::DoNotOptimize(reader.EntryCount());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.counters["heap_bytes_per_entry"] = static_cast<double>(heldBytes) / kEntries;
}
BENCHMARK(BM_ReadDirectory)->Unit(benchmark::kMillisecond);

void BM_SortEntries(benchmark::State& state)
{
    // The archive is read once, outside the loop; each iteration sorts the same entry list again
    // in the chosen mode.
    TvmDeCompressEx reader;
    reader.SetZipName(MakeArchive());
    reader.ReadArchive();
    const auto mode = static_cast<TZipSortMode>(state.range(0));
    for (auto _ : state) {
        reader.SortEntries(mode);
        benchmark::DoNotOptimize(reader.EntryName(0));
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
// Runs once per sort mode, passed as state.range(0).
BENCHMARK(BM_SortEntries)->Arg(ByName)->Arg(ByDate)->Arg(ByRate)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

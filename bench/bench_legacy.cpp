// Decoding speed of shrink, reduce and implode on the fixture entries (and on the original
// archivers' entries of the shared set when present), measured as uncompressed MB/s with the
// CRC-32 computed as extraction does. Compare with `unzip -t` on the same archives.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/vmLegacyDecoders.h"
#include "engine/vmZipCrypt.h"
#include "tests/engine/test_legacy_support.h"

namespace fs = std::filesystem;

namespace {

// Keeps only the CRC and the byte count of the decoded output, so the timing is decoding plus the
// CRC. The CRC starts at all ones, and BM_Decode compares its complement.
class TCrcOutput : public TDecodeOutput {
public:
    void Put(const uint8_t* data, size_t n) override
    {
        Crc = UpdateCrc(Crc, data, n);
        Total += n;
    }
    uint32_t Crc = 0xFFFFFFFF;
    uint64_t Total = 0;
};

// Method 1 unshrinks and 2..5 unreduce with factor Method - 1, giving factors 1..4. Any other
// method explodes, using the compressed size and the general flags; RegisterArchive passes only
// methods 1..6.
TLegacyResult Decode(const legacytest::TRawEntry& e, TDecodeOutput& out)
{
    TMemoryDecodeInput in(e.Data.data(), e.Data.size());
    if (e.Method == 1)
        return Unshrink(in, out, e.Size);
    if (e.Method <= 5)
        return Unreduce(in, out, e.Size, int(e.Method) - 1);
    return Explode(in, out, e.Size, e.Data.size(), uint16_t(e.Flags));
}

void BM_Decode(benchmark::State& state, legacytest::TRawEntry e)
{
    for (auto _ : state) {
        TCrcOutput out;
        TLegacyResult r = Decode(e, out);
        // A bad status or a wrong CRC ends the run with an error instead of timing broken output.
        if (r != TLegacyResult::Done || ~out.Crc != e.Crc) {
            state.SkipWithError("entry did not decode to its CRC");
            break;
        }
        benchmark::DoNotOptimize(out.Crc);
    }
    // Counts uncompressed sizes, so the reported rate is MB/s of output.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(e.Size));
}

const char* MethodName(unsigned m)
{
    return m == 1 ? "Unshrink" : m <= 5 ? "Unreduce" : "Explode";
}

// An archive that fails to read is reported and skipped. Each entry with method 1..6 gets a
// benchmark named method/label:entry, and reduce entries also get their factor.
void RegisterArchive(const fs::path& zip, const std::string& label)
{
    std::vector<legacytest::TRawEntry> entries;
    try {
        entries = legacytest::ReadEntries(legacytest::ReadFile(zip));
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "skipping %s: %s\n", zip.c_str(), ex.what());
        return;
    }
    for (auto& e : entries) {
        if (e.Method < 1 || e.Method > 6)
            continue;
        std::string name = std::string(MethodName(e.Method)) + "/" + label + ":" + e.Name;
        if (e.Method >= 2 && e.Method <= 5)
            name += "/factor" + std::to_string(e.Method - 1);
        benchmark::RegisterBenchmark(name.c_str(), BM_Decode, e);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The repository root is two levels above this source file.
    fs::path root = fs::path(__FILE__).parent_path().parent_path();
    fs::path legacy = root / "tests/fixtures/zip/08-legacy";
    for (const char* f : { "shrink.zip", "reduce.zip", "implode.zip" })
        RegisterArchive(legacy / f, f);
    // The original archivers' entries; never copied into the repository.
    fs::path shared = root.parent_path() / "shared/fixtures/zip/third_party";
    // TW_SHARED_FIXTURES replaces the default location beside the repository.
    if (const char* env = std::getenv("TW_SHARED_FIXTURES"))
        shared = fs::path(env) / "third_party";
    if (fs::is_directory(shared))
        for (const auto& de : fs::directory_iterator(shared))
            if (de.path().extension() == ".zip")
                RegisterArchive(de.path(), de.path().filename().string());

    // Every benchmark is registered before Initialize, so command-line filters see all of them.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// How long the archive window takes to show a 100,000-entry archive (reading the directory,
// making the records, sorting, filling the view), how much memory each listed entry costs,
// and how responsive the window stays meanwhile: how often a waiting timer got its turn and
// the longest wait between two turns.
#include "app/ConfirmRegZipDlg.h"
#include "app/CurStatus.h"
#include "app/EntryListModel.h"
#include "app/frmMain.h"
#include "bench/WindowBenchMain.h"
#include "platform/core/MessageHooks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

constexpr int EntryCount = 100000;

void Put16(std::string& out, uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& out, uint32_t v)
{
    Put16(out, static_cast<uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<uint16_t>(v >> 16));
}
void Put64(std::string& out, uint64_t v)
{
    Put32(out, static_cast<uint32_t>(v));
    Put32(out, static_cast<uint32_t>(v >> 32));
}

// Empty stored entries in 100 folders; more than 65535 entries need the Zip64 end records.
std::string MakeArchive(const std::string& path)
{
    std::string data, central;
    for (int i = 0; i < EntryCount; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "folder%03d/entry%06d.%s", i % 100, i, i % 3 ? "txt" : "png");
        const uint32_t offset = static_cast<uint32_t>(data.size());
        const uint16_t nameLength = static_cast<uint16_t>(std::string(name).size());
        Put32(data, 0x04034b50);
        Put16(data, 10);
        Put16(data, 0);
        Put16(data, 0);
        Put32(data, 0x5A210000u + static_cast<uint32_t>(i % 1000)); // time, date 2025
        Put32(data, 0);
        Put32(data, 0);
        Put32(data, 0);
        Put16(data, nameLength);
        Put16(data, 0);
        data += name;

        Put32(central, 0x02014b50);
        Put16(central, 20);
        Put16(central, 10);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0x5A210000u + static_cast<uint32_t>(i % 1000));
        Put32(central, 0);
        Put32(central, 0);
        Put32(central, 0);
        Put16(central, nameLength);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0x20);
        Put32(central, offset);
        central += name;
    }
    const uint64_t centralOffset = data.size();
    data += central;
    const uint64_t zip64End = data.size();
    Put32(data, 0x06064b50);
    Put64(data, 44);
    Put16(data, 45);
    Put16(data, 45);
    Put32(data, 0);
    Put32(data, 0);
    Put64(data, EntryCount);
    Put64(data, EntryCount);
    Put64(data, central.size());
    Put64(data, centralOffset);
    Put32(data, 0x07064b50);
    Put32(data, 0);
    Put64(data, zip64End);
    Put32(data, 1);
    Put32(data, 0x06054b50);
    Put16(data, 0);
    Put16(data, 0);
    Put16(data, 0xFFFF);
    Put16(data, 0xFFFF);
    Put32(data, static_cast<uint32_t>(central.size()));
    Put32(data, static_cast<uint32_t>(centralOffset));
    Put16(data, 0);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return {};
    std::fwrite(data.data(), 1, data.size(), file);
    std::fclose(file);
    return path;
}

std::string ArchivePath()
{
    static const std::string path
        = MakeArchive((std::filesystem::temp_directory_path() / "tw-bench-100k.zip").string());
    return path;
}

void BM_LoadArchiveIntoWindow(benchmark::State& state)
{
    const std::string path = ArchivePath();
    TForm1 window;
    window.show();
    double bytesPerEntry = 0;
    // A timer that wants to run all the time stands for the user's input: it gets a turn
    // whenever the load lets events through.
    int64_t turns = 0;
    int64_t longestWaitMs = 0;
    int64_t firstWaitMs = 0; // until the first turn: opening the file and reading the directory start
    int64_t lastWaitMs = 0; // after the last turn: sorting and filling the view
    int64_t loadTurns = 0;
    QElapsedTimer sinceLastTurn;
    QTimer input;
    QObject::connect(&input, &QTimer::timeout, [&] {
        const int64_t waited = sinceLastTurn.restart();
        if (loadTurns++ == 0)
            firstWaitMs = std::max(firstWaitMs, waited);
        longestWaitMs = std::max(longestWaitMs, waited);
        ++turns;
    });
    for (auto _ : state) {
        window.CloseArchive();
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        CurStatus.ArchiveName = path;
        sinceLastTurn.start();
        input.start(0);
        loadTurns = 0;
        window.ReloadArchive();
        lastWaitMs = std::max<int64_t>(lastWaitMs, sinceLastTurn.elapsed());
        longestWaitMs = std::max<int64_t>(longestWaitMs, lastWaitMs);
        input.stop();
        const size_t after = mallinfo2().uordblks;
        if (window.EntryModel()->rowCount() != EntryCount) {
            state.SkipWithError("the list is not filled");
            break;
        }
        bytesPerEntry = static_cast<double>(after - before) / EntryCount;
    }
    state.counters["entries"] = EntryCount;
    state.counters["bytes_per_entry"] = bytesPerEntry;
    state.counters["input_turns_per_load"]
        = static_cast<double>(turns) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["longest_wait_ms"] = static_cast<double>(longestWaitMs);
    state.counters["first_wait_ms"] = static_cast<double>(firstWaitMs);
    state.counters["last_wait_ms"] = static_cast<double>(lastWaitMs);
    state.SetItemsProcessed(state.iterations() * EntryCount);
}
BENCHMARK(BM_LoadArchiveIntoWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortByName(benchmark::State& state)
{
    TForm1 window;
    CurStatus.ArchiveName = ArchivePath();
    window.ReloadArchive();
    bool descending = false;
    for (auto _ : state) {
        window.EntryModel()->SortEntryList(0, descending);
        descending = !descending;
    }
    state.SetItemsProcessed(state.iterations() * EntryCount);
}
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The settings, recent list and association of a benchmark run stay out of the user's home.
    const std::string scratch = (std::filesystem::temp_directory_path() / "tw-bench-home").string();
    std::filesystem::create_directories(scratch);
    RunWindowBenchmarks(argc, argv, scratch);
    std::filesystem::remove(ArchivePath());
    return 0;
}

// How long the text viewer takes to show the first screen of a large text file, and how much
// memory it needs for it: the window is created, shown and painted the way View shows an
// extracted entry, and the clock stops at the first paint of the text after the load.
//
//   bench_viewer_open [MiB (default 100)] [runs (default 3)]
#include "app/FastFileEdit.h"
#include "app/TextViewerDLG.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Resident and peak resident memory of the process, in bytes.
int64_t StatusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atoll(line.c_str() + std::char_traits<char>::length(field)) * 1024;
    return 0;
}

// Prose-like lines of 0 to 160 characters (about 80 on average), from a fixed seed.
void MakeTextFile(const std::string& path, int64_t size)
{
    static const char* const words[] = { "archive", "entry", "the", "of", "viewer", "line", "tarnwell", "zip",
        "folder", "and", "window", "data", "text", "a", "file", "compressed" };
    std::mt19937 random(12345);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string line;
    int64_t written = 0;
    while (written < size) {
        line.clear();
        const size_t length = random() % 161;
        while (line.size() < length) {
            line += words[random() % (sizeof words / sizeof *words)];
            line += random() % 9 ? ' ' : '\t';
        }
        line.resize(length);
        line += '\n';
        out << line;
        written += static_cast<int64_t>(line.size());
    }
}

struct TResult {
    double Milliseconds = 0; // to the first screen
    double LoadedMilliseconds = 0; // to the last line loaded
    int64_t ExtraBytes = 0; // peak resident memory above what the process held before
    int Lines = 0;
};

TResult OpenOnce(const std::string& path)
{
    malloc_trim(0);
    const int64_t before = StatusBytes("VmRSS:");
    // The peak counter starts again from the current size.
    std::ofstream("/proc/self/clear_refs") << "5";
    TResult result;
    QElapsedTimer clock;
    clock.start();
    {
        TTextViewerDLG viewer;
        viewer.SetFileName(path);
        bool painted = false;
        struct TPaintSpy : QObject {
            TTextViewerDLG* Viewer;
            bool* Painted;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint && Viewer->FastFileEdit1()->Lines().Count() > 0)
                    *Painted = true;
                return false;
            }
        } spy;
        spy.Viewer = &viewer;
        spy.Painted = &painted;
        viewer.FastFileEdit1()->viewport()->installEventFilter(&spy);
        viewer.show();
        while (!painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The paint whose event was seen has run when processEvents returns.
        result.Milliseconds = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        // The rest of the file comes in slices while the window answers input.
        while (viewer.FastFileEdit1()->Lines().Loading())
            QCoreApplication::processEvents();
        result.LoadedMilliseconds = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        result.Lines = viewer.FastFileEdit1()->Lines().Count();
        result.ExtraBytes = StatusBytes("VmHWM:") - before;
        viewer.FastFileEdit1()->viewport()->removeEventFilter(&spy);
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int64_t mib = argc > 1 ? std::atoll(argv[1]) : 100;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string folder = std::filesystem::temp_directory_path() / "tw-bench-viewer";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/big.txt";
    MakeTextFile(path, mib * 1024 * 1024);
    const auto size = static_cast<int64_t>(std::filesystem::file_size(path));

    std::vector<double> times;
    std::vector<double> loaded;
    int64_t peak = 0;
    int lines = 0;
    for (int i = 0; i < runs; ++i) {
        const TResult r = OpenOnce(path);
        std::printf("run %d: first screen after %.0f ms, all %d lines after %.0f ms, peak memory +%.1f MiB "
                    "(%.2f x the file)\n",
            i + 1, r.Milliseconds, r.Lines, r.LoadedMilliseconds, r.ExtraBytes / 1048576.0,
            static_cast<double>(r.ExtraBytes) / size);
        times.push_back(r.Milliseconds);
        loaded.push_back(r.LoadedMilliseconds);
        peak = std::max(peak, r.ExtraBytes);
        lines = r.Lines;
    }
    std::sort(times.begin(), times.end());
    std::sort(loaded.begin(), loaded.end());
    std::printf(
        "file %.1f MiB, %d lines: median %.0f ms to the first screen, %.0f ms to the whole file; peak "
        "memory %.2f x the file size\n",
        size / 1048576.0, lines, times[times.size() / 2], loaded[loaded.size() / 2],
        static_cast<double>(peak) / size);
    std::filesystem::remove_all(folder);
    return 0;
}

// How responsive the archive window stays while its commands work on a 1 GiB archive: Add
// (a small file; the whole archive is rewritten), Extract (everything), Test, Delete (one
// entry; rewritten again) and the comment's Save. Each command runs through its real dialog,
// answered at once by a timer; a second timer that wants to run all the time stands for the
// user's input, and the longest wait between two of its turns while the command works (no
// dialog open) is the figure that counts. The extraction of 20,000 small entries shows what
// handing each entry's events to the window costs.
#include "app/AddFilesDLG.h"
#include "app/CommentDLG.h"
#include "app/ConfirmRegZipDlg.h"
#include "app/CurStatus.h"
#include "app/DeleteComfirmDlg.h"
#include "app/EntryListModel.h"
#include "app/TestReportDlg.h"
#include "app/frmMain.h"
#include "app/vmCustomOpenDialog.h"
#include "batch/windows/SingleExtractToDlg.h"
#include "batch/windows/frmCompressing.h"
#include "batch/windows/frmDecompressing.h"
#include "bench/WindowBenchMain.h"
#include "engine/vmCompressEx.h"
#include "platform/core/MessageHooks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int PartCount = 16;
constexpr size_t PartSize = 64u << 20; // 16 x 64 MiB = 1 GiB of entries

fs::path Scratch()
{
    static const fs::path folder = [] {
        const char* env = std::getenv("TW_BENCH_DIR");
        fs::path path = env && *env ? fs::path(env) : fs::temp_directory_path();
        path /= "tw-bench-commands";
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// Half the entries are text that deflates well, half random bytes that are stored: both the
// inflater and the plain copy are on the way.
std::string Archive()
{
    static const std::string path = [] {
        const fs::path sources = Scratch() / "src";
        fs::create_directories(sources);
        std::mt19937_64 random(7);
        std::string block(1 << 20, '\0');
        for (int part = 0; part < PartCount; ++part) {
            std::ofstream out(sources / ("part" + std::to_string(part) + ".bin"), std::ios::binary);
            for (size_t written = 0; written < PartSize; written += block.size()) {
                if (part % 2 == 0) {
                    for (size_t i = 0; i < block.size(); i += 8) {
                        const uint64_t v = random();
                        std::memcpy(&block[i], &v, 8);
                    }
                } else {
                    for (size_t i = 0; i < block.size(); ++i)
                        block[i]
                            = static_cast<char>("the archive window stays responsive\n"[(i + written) % 36]);
                }
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
            }
        }
        const std::string archive = (Scratch() / "big.zip").string();
        TvmCompressEx writer;
        writer.SetZipName(archive);
        writer.SetPackLevel(1);
        writer.FilesList().push_back((sources / "*.*").string());
        writer.Zip();
        fs::remove_all(sources);
        return archive;
    }();
    return path;
}

// 20,000 small text entries in 100 folders: the cost of handing every entry's events to the
// window's thread shows here.
std::string SmallFilesArchive()
{
    static const std::string path = [] {
        const fs::path sources = Scratch() / "small";
        std::mt19937_64 random(11);
        for (int folder = 0; folder < 100; ++folder) {
            const fs::path dir = sources / ("folder" + std::to_string(folder));
            fs::create_directories(dir);
            for (int file = 0; file < 200; ++file) {
                std::ofstream out(dir / ("file" + std::to_string(file) + ".txt"), std::ios::binary);
                const size_t lines = 5 + random() % 40;
                for (size_t line = 0; line < lines; ++line)
                    out << "line " << line << " of a small file, number " << random() % 100000 << '\n';
            }
        }
        const std::string archive = (Scratch() / "small.zip").string();
        TvmCompressEx writer;
        writer.SetZipName(archive);
        writer.SetPackLevel(6);
        writer.SetRecurse(true);
        writer.SetStorePaths(true);
        writer.SetRelativePaths(true);
        writer.SetRootDir(sources.string() + "/");
        writer.FilesList().push_back((sources / "*.*").string());
        writer.Zip();
        fs::remove_all(sources);
        return archive;
    }();
    return path;
}

// The archive window with an archive open (the big one unless told), and the input timer.
class TCommandRun {
public:
    explicit TCommandRun(const std::string& archive = Archive())
    {
        CurStatus.ArchiveName = archive;
        Window.ReloadArchive();
        Window.show();
        QObject::connect(&Input, &QTimer::timeout, [this] {
            const int64_t waited = SinceLastTurn.restart();
            if (Working() && Counting) {
                Longest = std::max(Longest, waited);
                ++Turns;
            }
            Counting = Working();
        });
    }

    // Only waits while the command works count: a dialog waiting for its answer is not the
    // command's work, a runner's progress window is.
    bool Working() const
    {
        if (!Window.CommandRunning())
            return false;
        const bool progress = (Window.FormCompressing() && Window.FormCompressing()->isVisible())
            || (Window.FormDecompressing() && Window.FormDecompressing()->isVisible());
        return progress || !QApplication::activeModalWidget();
    }

    // Runs command with answer acting on each dialog as it opens.
    void Run(const std::function<void()>& command, const std::function<void(QWidget*)>& answer)
    {
        QTimer dialogs;
        QObject::connect(&dialogs, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget())
                answer(modal);
        });
        dialogs.start(5);
        SinceLastTurn.start();
        Input.start(0);
        QElapsedTimer clock;
        clock.start();
        command();
        Seconds = static_cast<double>(clock.elapsed()) / 1000.0;
        Input.stop();
        dialogs.stop();
    }

    void Report(benchmark::State& state) const
    {
        state.counters["longest_wait_ms"] = static_cast<double>(Longest);
        state.counters["input_turns"] = static_cast<double>(Turns);
        state.counters["seconds"] = Seconds;
    }

    TForm1 Window;
    QTimer Input;
    QElapsedTimer SinceLastTurn;
    int64_t Longest = 0;
    int64_t Turns = 0;
    bool Counting = false;
    double Seconds = 0;
};

template <class T> T* Find(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}

void BM_Add(benchmark::State& state)
{
    const std::string file = (Scratch() / "added.txt").string();
    std::ofstream(file) << "one more file\n";
    for (auto _ : state) {
        TCommandRun run;
        run.Run([&] { run.Window.ToolButtonSAddClick(); },
            [&](QWidget* modal) {
                if (auto* files = qobject_cast<TvmCustomOpenDialog*>(modal)) {
                    files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                        ->setText(QString::fromStdString(file));
                    files->accept();
                }
            });
        run.Report(state);
    }
}

// Extract, "All files" into target.
void ExtractEverything(TCommandRun& run, const std::string& target)
{
    run.Run([&] { run.Window.ToolButtonSExtractClick(); },
        [&](QWidget* modal) {
            if (auto* dialog = qobject_cast<TSingleExtractToDlg*>(modal)) {
                dialog->SetTargetPath(QString::fromStdString(target));
                Find<QRadioButton>(dialog, "RDextractAll")->click();
                Find<QPushButton>(dialog, "OKBtn")->click();
            }
        });
}

void BM_Extract(benchmark::State& state)
{
    const std::string target = (Scratch() / "out").string();
    for (auto _ : state) {
        fs::remove_all(target);
        TCommandRun run;
        ExtractEverything(run, target);
        run.Report(state);
        fs::remove_all(target);
    }
}

void BM_ExtractSmallFiles(benchmark::State& state)
{
    const std::string target = (Scratch() / "out-small").string();
    for (auto _ : state) {
        fs::remove_all(target);
        TCommandRun run(SmallFilesArchive());
        ExtractEverything(run, target);
        run.Report(state);
        size_t files = 0;
        for (const auto& item : fs::recursive_directory_iterator(target))
            files += item.is_regular_file();
        state.counters["files"] = static_cast<double>(files);
        fs::remove_all(target);
    }
}

void BM_Test(benchmark::State& state)
{
    for (auto _ : state) {
        TCommandRun run;
        run.Run([&] { run.Window.ToolButtonSTestClick(); },
            [](QWidget* modal) {
                if (auto* dialog = qobject_cast<TTestReportDlg*>(modal))
                    dialog->accept();
            });
        run.Report(state);
    }
}

void BM_Delete(benchmark::State& state)
{
    for (auto _ : state) {
        TCommandRun run;
        QTableView* view = run.Window.ListView();
        const int row = [&] {
            for (int r = 0; r < run.Window.EntryModel()->rowCount(); ++r)
                if (run.Window.EntryModel()->CellText(r, 0) == QLatin1String("added.txt"))
                    return r;
            return -1;
        }();
        if (row < 0) {
            state.SkipWithError("run the Add benchmark first (filter BM_Add|BM_Delete)");
            break;
        }
        view->selectRow(row);
        run.Run([&] { run.Window.DeleteCommand(); },
            [](QWidget* modal) {
                if (auto* dialog = qobject_cast<TDeleteComfirmDlg*>(modal))
                    Find<QPushButton>(dialog, "OKBtn")->click();
            });
        run.Report(state);
    }
}

void BM_CommentSave(benchmark::State& state)
{
    for (auto _ : state) {
        TCommandRun run;
        enum { Editing, Saving, Saved } step = Editing;
        run.Run([&] { run.Window.ToolButtonScommentClick(); },
            [&](QWidget* modal) {
                auto* dialog = qobject_cast<TCommentDLG*>(modal);
                if (!dialog || step == Saving)
                    return;
                if (step == Editing) {
                    step = Saving;
                    auto* memo = Find<QPlainTextEdit>(dialog, "MemoComment");
                    memo->selectAll();
                    memo->insertPlainText(QStringLiteral("benchmark comment"));
                    Find<QPushButton>(dialog, "BtnSave")->click(); // returns when saved
                    step = Saved;
                }
                dialog->reject();
            });
        run.Report(state);
    }
}

BENCHMARK(BM_Add)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Extract)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ExtractSmallFiles)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Test)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Delete)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_CommentSave)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // The settings and recent list of a benchmark run stay out of the user's home.
    const std::string home = (Scratch() / "home").string();
    fs::create_directories(home);
    RunWindowBenchmarks(argc, argv, home);
    if (!std::getenv("TW_BENCH_KEEP"))
        fs::remove_all(Scratch());
    return 0;
}

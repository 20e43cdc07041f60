#include "app/EntryWriteBack.h"

#include "app/EntryTexts.h"
#include "app/TempViewFolders.h"
#include "batch/EngineJob.h"
#include "engine/vmCompressEx.h"
#include "lang/MessageTexts.h"
#include "lang/widgets/MessageBoxes.h"
#include "platform/core/AppFolders.h"
#include "platform/core/FileKinds.h"
#include "platform/core/FileTimes.h"
#include "platform/core/FolderWatch.h"
#include "platform/core/TempFiles.h"

#include <QTimer>

#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace {

constexpr int kDefaultPackLevel = 6;

// Puts a copy of file at staged (same contents and date): a hard link where the file system
// allows one, else a copy.
void StageCopy(const std::string& file, const std::string& staged)
{
    if (::link(file.c_str(), staged.c_str()) == 0)
        return;
    std::error_code ec;
    std::filesystem::copy_file(file, staged, ec);
    time_t modified = 0;
    if (ec || !FileModificationTime(file, modified) || !SetFileModificationTime(staged, modified))
        throw std::runtime_error("Cannot copy " + file + " to " + staged);
}

// The entry's settings as the archive holds them now.
struct TEntryState {
    bool Found = false;
    bool Encrypted = false;
    bool Stored = false;
    TEncryptStrength Strength = esPKStandard;
};

TEntryState FindEntry(TvmCompressEx& writer, const std::string& entryName)
{
    TEntryState state;
    writer.ReadArchive();
    for (int i = 0; i < writer.EntryCount(); ++i) {
        if (writer.EntryDirectory(i) + writer.EntryName(i) != entryName)
            continue;
        const TZipHeaderInfo* header = writer.EntryHeader(i);
        state.Found = true;
        state.Encrypted = writer.EntryIsEncrypted(i);
        state.Stored = header && header->CompressionMethod == ZipMethodStored;
        state.Strength = header ? header->EncryptionStrength : esPKStandard;
        break;
    }
    return state;
}

} // namespace

TEntryWriteBack::TEntryWriteBack(QObject* parent)
    : QObject(parent)
    , FThread(std::make_unique<TFolderWatchThread>([this](int) { PostCheck(); }))
    , FRetry(new QTimer(this))
{
    FRetry->setSingleShot(true);
    connect(FRetry, &QTimer::timeout, this, [this] { CheckChanges(); });
}

TEntryWriteBack::~TEntryWriteBack()
{
    // The thread ends before anything it could post to goes.
    FThread.reset();
}

void TEntryWriteBack::PostCheck()
{
    // Watcher thread: one check in flight looks at every copy.
    FCheck.Post(this, [this] { CheckChanges(); });
}

bool TEntryWriteBack::CanWriteBackName(const std::string& entryName)
{
    if (entryName.empty() || entryName.front() == '/' || entryName.back() == '/'
        || entryName.find('\\') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= entryName.size()) {
        size_t slash = entryName.find('/', start);
        if (slash == std::string::npos)
            slash = entryName.size();
        const std::string part = entryName.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = slash + 1;
    }
    return true;
}

bool TEntryWriteBack::Track(TViewedEntry entry)
{
    if (!CanWriteBackName(entry.EntryName) || !IsExistingRegularFile(entry.File))
        return false;
    entry.Stamp = FileModificationStamp(entry.File);
    const int id = static_cast<int>(FEntries.size());
    FEntries.push_back(entry);
    FThread->Watch(id, entry.File);
    return true;
}

void TEntryWriteBack::Clear()
{
    for (int id = 0; id < Count(); ++id)
        FThread->Unwatch(id);
    FEntries.clear();
    FRetry->stop();
}

void TEntryWriteBack::CheckChanges()
{
    if (FInCheck) {
        // A question is open: its check looks again when it is answered.
        FRecheck = true;
        return;
    }
    FInCheck = true;
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset { FInCheck };
    do {
        FRecheck = false;
        for (size_t i = 0; i < FEntries.size(); ++i) {
            const int64_t stamp = FileModificationStamp(FEntries[i].File);
            if (stamp == 0 || stamp == FEntries[i].Stamp)
                continue;
            if (CanWriteNow && !CanWriteNow()) {
                FRetry->start(RetryMilliseconds);
                return;
            }
            // The question is about this state of the copy; a later save asks again.
            FEntries[i].Stamp = stamp;
            const TViewedEntry entry = FEntries[i];
            const std::string question
                = FormatStr(ReadMessage(18, "The File \"%s\" has been changed since it was extracted."),
                      entry.EntryName)
                + "\n" + ReadMessage(20, "Update the archive?");
            if (AskYesNo(question) != IDYES)
                continue;
            if (BeforeWrite)
                BeforeWrite(entry);
            bool written = false;
            try {
                WriteBack(entry);
                written = true;
            } catch (const std::exception& e) {
                ShowError(TranslateEngineMessage(e.what()));
            }
            if (AfterWrite)
                AfterWrite(entry, written);
        }
    } while (FRecheck);
}

void TEntryWriteBack::WriteBack(const TViewedEntry& entry)
{
    if (!IsExistingRegularFile(entry.Archive))
        throw std::runtime_error(FormatStr(
            ReadMessage(16, "Cannot find %s - This file may have been deleted or moved."), entry.Archive));
    if (!CanWriteBackName(entry.EntryName))
        throw std::runtime_error("Cannot store " + entry.File + " as " + entry.EntryName);

    // The copy is staged under its stored folders, so the writer's stored-name rule gives
    // exactly the entry's name relative to the staging folder.
    const std::string stage = NextTempViewFolder();
    if (stage.empty())
        throw std::runtime_error("Cannot create a temporary folder in " + PrivateTempFolder());
    struct TRemoveStage {
        std::string Folder;
        ~TRemoveStage() { DeleteFolderTree(Folder); }
    } removeStage { stage };
    const std::string staged = stage + entry.EntryName;
    const size_t slash = staged.find_last_of('/');
    if (!ForceDirectories(staged.substr(0, slash), 0700))
        throw std::runtime_error("Cannot create " + staged.substr(0, slash));
    StageCopy(entry.File, staged);

    TvmCompressEx writer;
    // Entries as Linux tools read them (the user's "WriteOemNames" and "FollowLinks").
    writer.UseWriterSettings(ReadWriterSettings());
    writer.SetDoProcessMessages(true);
    writer.SetZipName(entry.Archive);
    const TEntryState state = FindEntry(writer, entry.EntryName);
    if (state.Encrypted) {
        // An entry is never written back without the protection it had.
        if (entry.Password.empty())
            throw std::runtime_error("No password is known for " + entry.EntryName);
        writer.SetPassword(entry.Password);
        writer.SetEncryptStrength(state.Strength);
    }
    writer.SetPackLevel(state.Stored ? 0 : kDefaultPackLevel);
    writer.SetIncludeHiddenFiles(true);
    writer.SetRelativePaths(true);
    writer.SetRootDir(stage);
    writer.SetZipAction(zaReplace);
    writer.FilesList() = { staged };
    // Rewriting a large archive must not freeze the windows.
    HandEventsToStartingThread(writer);
    int written = 0;
    RunEngineJob([&writer, &written] { written = writer.Zip(); });
    if (written != 1)
        throw std::runtime_error("The archive " + entry.Archive + " did not take " + entry.EntryName);
}

#include "app/FileWatch.h"

#include "platform/core/FileKinds.h"
#include "platform/core/FileTimes.h"
#include "platform/core/FolderWatch.h"

namespace {

// The one watch of the thread.
constexpr int kArchiveWatch = 0;

} // namespace

TFileWatch::TFileWatch(QObject* parent)
    : QObject(parent)
    , FThread(std::make_unique<TFolderWatchThread>([this](int) { PostCheck(); }))
{
}

TFileWatch::~TFileWatch()
{
    // The thread ends first, so nothing is posted to a half-destroyed object; checks still
    // queued die with this object.
    FThread.reset();
}

void TFileWatch::PostCheck()
{
    // Watcher thread. One check in flight is enough: it reads the time when it runs.
    FCheck.Post(this, [this] { CheckChange(); });
}

void TFileWatch::SetFileName(const std::string& path)
{
    if (path == FWatchedFile)
        return;
    FWatchedFile = path;
    FLastStamp = FileModificationStamp(path);
    Rearm();
}

void TFileWatch::Rearm()
{
    CloseHandle();
    if (IsExistingRegularFile(FWatchedFile)) {
        FLastStamp = FileModificationStamp(FWatchedFile);
        Arm();
    }
}

void TFileWatch::Arm()
{
    if (!IsExistingRegularFile(FWatchedFile)) {
        CloseHandle();
        return;
    }
    FThread->Watch(kArchiveWatch, FWatchedFile);
    FArmed = true;
}

void TFileWatch::CloseHandle()
{
    if (!FArmed)
        return;
    FThread->Unwatch(kArchiveWatch);
    FArmed = false;
}

void TFileWatch::Pause()
{
    CloseHandle();
    FEnabled = false;
}

void TFileWatch::Resume()
{
    Arm();
    FEnabled = true;
    FLastStamp = FileModificationStamp(FWatchedFile);
}

void TFileWatch::CheckChange()
{
    if (FInCheck)
        return; // the check that raised OnChange takes the time when it ends
    const int64_t current = FileModificationStamp(FWatchedFile);
    if (current == FLastStamp)
        return;
    if (FEnabled) {
        CloseHandle();
        if (OnChange) {
            FInCheck = true;
            struct TReset {
                bool& Flag;
                ~TReset() { Flag = false; }
            } reset { FInCheck };
            OnChange(this);
        }
    }
    FLastStamp = current;
    if (FEnabled)
        Arm();
}

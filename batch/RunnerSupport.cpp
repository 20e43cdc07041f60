/*
 * Implements the helpers that the compression and extraction runners share, along with their run
 * bookkeeping. TRunnerCore holds the view and a nesting depth. TRunScope raises that depth when it
 * is built, clearing the view's cancel flag only when the depth goes from 0 to 1. It lowers the
 * depth when destroyed and calls AfterOutermostRun when the depth is back at 0. A nested run
 * therefore keeps the cancel state of the run that encloses it. PumpAndCheckCancel pumps messages,
 * stays in WaitWhilePaused until Pause is released or Cancel is pressed, and then reports the
 * cancel flag.
 */
#include "batch/RunnerSupport.h"

#include "batch/CommandLine.h"
#include "batch/RunnerView.h"
#include "batch/UConvertorOption.h"
#include "engine/vmFileUtils.h"
#include "lang/DLogFile.h"
#include "lang/SettingsLocation.h"
#include "lang/TextUtil.h"
#include "platform/core/MessageHooks.h"
#include "platform/core/PumpingWait.h"

#include <algorithm>
#include <chrono>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

bool IsSameFile(const std::string& a, const std::string& b)
{
    // Equal text counts as the same file without touching the disk, even when no such file exists.
    if (a == b)
        return true;
    struct stat sa, sb;
    // Both stat calls must succeed, so a missing file gives false. Device plus inode matches one
    // file under different spellings such as "a" and "./a", and across hard links.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

void DeleteFileClearingAttributes(const std::string& path)
{
    // Neither result is checked, so a missing file or a failed unlink passes silently.
    FileSetAttr(path, 0);
    ::unlink(path.c_str());
}

std::vector<std::string> SplitPatternList(const std::string& text)
{
    std::string s = Trim(text);
    // Example: " a,b;;c; " is trimmed to "a,b;;c;", becomes "a;b;;c;", and splits into "a", "b",
    // "", "c". The last ";" moves start to the end, so no empty piece follows. Empty text gives no
    // pieces.
    for (char& c : s)
        if (c == ',')
            c = ';';
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < s.size()) {
        const size_t semi = s.find(';', start);
        if (semi == std::string::npos) {
            pieces.push_back(s.substr(start));
            break;
        }
        pieces.push_back(s.substr(start, semi - start));
        start = semi + 1;
    }
    return pieces;
}

void ApplyCommonPresets(TConvertorSettings& settings, const TCmdPresets& p)
{
    // Only presets that are set override the record; the others keep the values already loaded.
    if (p.TargetOption)
        settings.SetTargetOption(*p.TargetOption);
    if (p.SourceListOption)
        settings.SetSourceListOption(*p.SourceListOption);
    if (p.IncludeAllSubFolders)
        settings.SetIncludeAllSubFolders(*p.IncludeAllSubFolders);
    if (p.MakeDirByFileName)
        settings.SetMakeDirByFileName(*p.MakeDirByFileName);
    if (p.TargetPath)
        settings.SetTargetPath(*p.TargetPath);
}

void TRunnerCore::ShowWindow(bool show)
{
    try {
        FView.ShowRunnerWindow(show);
    } catch (...) {
        // A window that cannot be shown or hidden does not change what the run does.
        LogHandledException("showing the runner window");
    }
}

bool TRunnerCore::PumpAndCheckCancel()
{
    // Pumping first lets a click on Pause or Cancel be seen. Cancel is read after the wait, so a
    // cancel pressed while paused is returned at once.
    PumpMessages();
    WaitWhilePaused();
    return FView.CancelPressed();
}

void TRunnerCore::WaitWhilePaused()
{
    // Short steps: the windows stay alive while the run waits.
    while (FView.PausePressed() && !FView.CancelPressed()) {
        PumpMessages();
        // Sleeping between pumps keeps the wait from spinning the processor.
        std::this_thread::sleep_for(std::chrono::milliseconds(PumpWhileWaitingMs));
    }
}

TRunScope::TRunScope(TRunnerCore& core)
    : FCore(core)
{
    // The post-increment tests the old depth, so only the outermost scope clears the flag. A
    // nested scope going from 1 to 2 leaves a pending cancel in force.
    if (FCore.FDepth++ == 0)
        FCore.FView.SetCancelPressed(false);
}

TRunScope::~TRunScope()
{
    // The pre-decrement means the hook runs only when the outermost scope ends. The test skips an
    // empty std::function, which would throw if called.
    if (--FCore.FDepth == 0 && FCore.AfterOutermostRun) {
        try {
            FCore.AfterOutermostRun();
        } catch (...) {
            // Called from a destructor, maybe while another exception unwinds: nothing may leave.
            LogHandledException("end of a run");
        }
    }
}

int ThreadsSetting()
{
    // Negative stored values are clamped, for example -3 gives 0, so callers see only 0 or a
    // positive count.
    return std::max(0, ReadSettingInteger(std::string(), "Default", "Threads", 0));
}

// What the compression and extraction runners share: path tests and parts, the command
// presets both apply, and the bookkeeping of a run (the cancel flag cleared when the
// outermost run starts, the message pump with its pause and cancel checks).
#pragma once

#include "platform/core/FileKinds.h"
#include "platform/core/PathNames.h"

#include <functional>
#include <string>
#include <vector>

class IRunnerView;
class TConvertorSettings;
struct TCmdPresets;

// True when a and b are the same text or name the same existing file.
bool IsSameFile(const std::string& a, const std::string& b);
// Deletes a file with its attributes cleared first; failures are ignored.
void DeleteFileClearingAttributes(const std::string& path);

// Splits a pattern list the runners' way: trimmed, "," read as ";", split at ";"; the pieces
// are not trimmed and a trailing empty piece is dropped.
std::vector<std::string> SplitPatternList(const std::string& text);

// The presets of a shell command that both records have (all but ProcessMod).
void ApplyCommonPresets(TConvertorSettings& settings, const TCmdPresets& presets);

// Worker threads of the engine's readers and writers: "Threads" in section "Default" of the
// settings file (0, negative or missing: one per core).
int ThreadsSetting();

// One runner's run bookkeeping; lives as long as the runner.
class TRunnerCore {
public:
    explicit TRunnerCore(IRunnerView& view)
        : FView(view)
    {
    }

    IRunnerView& View() const { return FView; }
    // Shows and repaints, or hides, the window; failures are ignored.
    void ShowWindow(bool show);
    // Pumps the message queue and waits while the window's pause is down; true once
    // Cancel has been pressed.
    bool PumpAndCheckCancel();
    void WaitWhilePaused();

    // Runs when the outermost run ends (the compression runner removes its attachment
    // copies there).
    std::function<void()> AfterOutermostRun;

private:
    friend class TRunScope;
    IRunnerView& FView;
    int FDepth = 0;
};

// Marks a run for its lifetime. The outermost run starts with the cancel flag cleared: a
// cancel (or a damaged archive) ends the run it happened in, not every later one.
class TRunScope {
public:
    explicit TRunScope(TRunnerCore& core);
    ~TRunScope();
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;

private:
    TRunnerCore& FCore;
};

// What the compression and extraction runners need from their progress window: labels,
// cancel and pause flags, message boxes and the desktop hand-offs. The runners hold no
// widgets; a Qt window implements these interfaces, tests use a recording one.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

// Contract for implementers: every call comes from the thread that runs the runner (the
// user-interface thread); none of them may throw. Long calls (dialogs, the mail hand-off)
// may pump the message queue.
class IRunnerView {
public:
    virtual ~IRunnerView() = default;

    // Shows and repaints, or hides, the window; failures are ignored.
    virtual void ShowRunnerWindow(bool show) = 0;

    // LbProcessing: what is happening ("Adding ...", "User canceled - quitting ...").
    virtual void SetProcessingText(const std::string& text) = 0;
    // LbTo: the word before the target ("To:").
    virtual void SetToText(const std::string& text) = 0;
    // LbFname: the current source file or entry. The window shortens the text to the
    // label's width with ShortenPathToWidth and keeps the full text as the hint.
    virtual void SetFileText(const std::string& path) = 0;
    // LbTarget: the current archive or output folder, shortened the same way.
    virtual void SetTargetText(const std::string& path) = 0;
    // Percent done of the current file and of the whole archive (0..100); optional.
    virtual void SetProgress(int filePercent, int totalPercent) { }
    // Puts the mouse cursor back to the default one (an hourglass may be showing).
    virtual void RestoreCursor() { }

    // The cancel flag. The window sets it from its Cancel button and when it is closed
    // (it then also shows "User canceled - quitting ...", re-enables the main window when
    // no shell command runs, and hides itself; no question is asked). The runners read it
    // after every file and item, clear it when a run starts, and the extraction runner
    // sets it for a damaged archive.
    virtual bool CancelPressed() const = 0;
    virtual void SetCancelPressed(bool value) = 0;
    // A pause button, when the window has one: the runners wait in short steps, pumping
    // messages, while it is down.
    virtual bool PausePressed() const { return false; }

    // Message boxes of the current language (information, and error with the stop icon).
    virtual void ShowInformation(const std::string& text) = 0;
    virtual void ShowError(const std::string& text) = 0;

    // Opens path with the program the desktop associates with it. On failure returns false
    // and sets errorText to the system's explanation.
    virtual bool OpenWithShell(const std::string& path, std::string& errorText) = 0;
};

// Shortens a path to fit maxWidth as measured by textWidth: the leading folders give way to
// ".../" one at a time ("/home/ann/docs/a.txt" -> "/.../ann/docs/a.txt" -> "/.../docs/a.txt"
// -> "/.../a.txt" -> ".../a.txt" -> "a.txt"); the file name itself is never cut.
std::string ShortenPathToWidth(
    const std::string& path, int maxWidth, const std::function<int(const std::string&)>& textWidth);

// A size as the prompts show it: thousands grouped with "," ("1,234,567"); "0" below 1.
std::string FormatGroupedSize(int64_t size);

// The program's message boxes: four kinds with their captions from the current language,
// Windows-style button and icon flags, and the yes/no questions several windows ask.
#pragma once

#include "platform/core/MessageHooks.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>

class QMessageBox;
class QWidget;

enum TMessageKind : int { mkInformation = 0, mkConfirm = 1, mkWarning = 2, mkError = 3 };

// MB_* flags and ID* answers as the platform layer defines them; the foreground request:
constexpr int MB_SETFOREGROUND = 0x10000;

// What a box is about to show: text, caption from [Messagebox], and the complete flags
// (icon of the kind added when none was given, MB_SETFOREGROUND added).
struct TMessageBoxRequest {
    QString Text;
    QString Caption;
    int Kind = mkInformation;
    int Flags = 0;
};

// Builds the box for a request, owned by parent (not shown).
std::unique_ptr<QMessageBox> CreateMessageBox(const TMessageBoxRequest& request, QWidget* parent);
// The flags and caption a box of this kind gets.
TMessageBoxRequest MessageBoxRequest(const std::string& text, int kind, int flags);

// Shows a modal box owned by the main window (see SetMessageBoxOwner, else the active
// window) and returns the pressed button's identifier.
int ShowMessageBox(const std::string& text, int kind, int flags);
void ShowInformation(const std::string& text);
// Both forms show the stop icon and an OK button.
void ShowError(const std::string& text, bool stopIcon = true);
// Yes/No (IDYES, IDNO), or Yes/No/Cancel with withCancel.
int AskYesNo(const std::string& text, bool withCancel = false);
// True when the user answers Yes to the question of code (ConfirmQuestionText).
bool AskConfirm(int code);

// The window that owns the boxes (the main window).
void SetMessageBoxOwner(QWidget* owner);
// Replaces the modal box (tests, scripted runs): the handler gets each request and returns
// the button identifier. An empty handler restores the real box.
using TMessageBoxHandler = std::function<int(const TMessageBoxRequest&)>;
void SetMessageBoxHandler(TMessageBoxHandler handler);

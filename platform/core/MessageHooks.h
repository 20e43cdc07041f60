// Hooks through which code without a user interface keeps the windows alive during long
// work and asks the user questions; the Qt program installs them, tools and tests need not.
#pragma once

#include <functional>
#include <string>

// Message-box kinds and answers, with the values Windows gives them.
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_OKCANCEL = 0x01;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x02;
constexpr unsigned MB_YESNOCANCEL = 0x03;
constexpr unsigned MB_YESNO = 0x04;
constexpr unsigned MB_RETRYCANCEL = 0x05;
constexpr unsigned MB_TYPEMASK = 0x0F;
constexpr unsigned MB_ICONERROR = 0x10; // also MB_ICONHAND / MB_ICONSTOP
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30; // also MB_ICONEXCLAMATION
constexpr unsigned MB_ICONINFORMATION = 0x40; // also MB_ICONASTERISK
constexpr unsigned MB_ICONMASK = 0xF0;
constexpr unsigned MB_DEFBUTTON1 = 0x000;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
constexpr unsigned MB_DEFMASK = 0xF00;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Processes pending user-interface events; returns what the hook returns. Without a hook
// it does nothing and returns false. May be called from any thread, but the hook itself
// decides what that means (the Qt hook only pumps on the GUI thread).
bool PumpMessages();
// Installs (or, with an empty function, removes) the pump hook.
void SetPumpMessagesHook(std::function<bool()> hook);

using TMessageBoxHook
    = std::function<int(const std::string& text, const std::string& caption, unsigned flags)>;
// Shows text with the buttons and icon of flags and returns the answer (IDOK...). Without
// a hook the caption and text go to standard error and the safe answer comes back: IDNO
// for yes/no questions, IDCANCEL for OK/Cancel and Retry/Cancel, IDABORT for
// Abort/Retry/Ignore, IDOK for notices.
int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags);
void SetMessageBoxHook(TMessageBoxHook hook);
// The answer ShowMessageBox gives without a hook.
int SafeMessageBoxAnswer(unsigned flags);

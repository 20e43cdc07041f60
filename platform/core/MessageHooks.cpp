/*
 * Holds the two process-wide hooks as shared pointers to constant functions, replaced whole under
 * one mutex. Because each caller holds its own copy of the pointer, replacing or removing a hook
 * while it runs does not destroy the running function.
 */
#include "platform/core/MessageHooks.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

// The hooks are copied out under the lock and called outside it, so a hook may itself
// pump messages or show a box without deadlocking.
std::mutex gMutex;
std::shared_ptr<const std::function<bool()>> gPump;
std::shared_ptr<const TMessageBoxHook> gBox;

} // namespace

bool PumpMessages()
{
    std::shared_ptr<const std::function<bool()>> hook;
    {
        std::lock_guard lock(gMutex);
        hook = gPump;
    }
    return hook && *hook ? (*hook)() : false;
}

void SetPumpMessagesHook(std::function<bool()> hook)
{
    auto p = hook ? std::make_shared<const std::function<bool()>>(std::move(hook)) : nullptr;
    std::lock_guard lock(gMutex);
    gPump = std::move(p);
}

int SafeMessageBoxAnswer(unsigned flags)
{
    // Only the low four bits choose the answer: MB_YESNO | MB_ICONQUESTION is 0x24, masked to
    // 0x04, giving IDNO; MB_OK and unknown kinds give IDOK.
    switch (flags & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDNO;
    case MB_OKCANCEL:
    case MB_RETRYCANCEL:
        return IDCANCEL;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDOK;
    }
}

int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags)
{
    std::shared_ptr<const TMessageBoxHook> hook;
    {
        std::lock_guard lock(gMutex);
        hook = gBox;
    }
    if (hook && *hook)
        return (*hook)(text, caption, flags);
    if (caption.empty())
        std::fprintf(stderr, "%s\n", text.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return SafeMessageBoxAnswer(flags);
}

void SetMessageBoxHook(TMessageBoxHook hook)
{
    auto p = hook ? std::make_shared<const TMessageBoxHook>(std::move(hook)) : nullptr;
    std::lock_guard lock(gMutex);
    gBox = std::move(p);
}

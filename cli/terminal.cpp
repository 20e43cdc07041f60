/*
 * TTerminal opens the controlling terminal only when standard input is a terminal, and both
 * prompts and answers go through that descriptor rather than the standard streams. Ask turns echo
 * off for secrets and restores the saved settings afterwards.
 */
#include "cli/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

TTerminal::TTerminal()
{
    if (::isatty(STDIN_FILENO))
        FFd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
}

TTerminal::~TTerminal()
{
    if (FFd >= 0)
        ::close(FFd);
}

bool TTerminal::Ask(const std::string& prompt, std::string& answer, bool secret) const
{
    if (FFd < 0)
        return false;
    // The "\r" starts the prompt at the line's beginning, over any partial line such as one being
    // rewritten in place.
    Write("\r" + prompt);
    struct termios saved { };
    const bool restore = secret && ::tcgetattr(FFd, &saved) == 0;
    if (restore) {
        struct termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the Enter, so the cursor moves on after a hidden answer; TCSAFLUSH
        // discards input typed ahead of the prompt.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(FFd, TCSAFLUSH, &quiet);
    }
    answer.clear();
    bool got = false;
    char c;
    while (true) {
        const ssize_t n = ::read(FFd, &c, 1);
        // got stays false only when nothing at all was read, so a bare Enter returns true with an
        // empty answer.
        if (n <= 0)
            break;
        got = true;
        if (c == '\n')
            break;
        answer += c;
    }
    if (restore)
        ::tcsetattr(FFd, TCSAFLUSH, &saved);
    if (!answer.empty() && answer.back() == '\r')
        answer.pop_back();
    return got;
}

void TTerminal::Write(const std::string& s) const
{
    const char* p = s.data();
    size_t left = s.size();
    while (left > 0) {
        const ssize_t n = ::write(FFd, p, left);
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// The person at the terminal: questions are asked only when standard input is a terminal
// and the controlling terminal can be opened; passwords are read without echo.
#pragma once

#include <string>

class TTerminal {
public:
    TTerminal();
    ~TTerminal();
    TTerminal(const TTerminal&) = delete;
    TTerminal& operator=(const TTerminal&) = delete;

    bool Interactive() const { return FFd >= 0; }

    // Shows prompt and reads one line; without echo for secrets. False at end of input or
    // without a terminal.
    bool Ask(const std::string& prompt, std::string& answer, bool secret) const;

private:
    void Write(const std::string& s) const;
    int FFd = -1;
};

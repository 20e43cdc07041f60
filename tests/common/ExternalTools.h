// Running external tools from a test (Info-ZIP, 7-Zip, Python) as independent peers.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace twtest {

// Runs a shell command; returns its exit status and (optionally) its standard output.
inline int Shell(const std::string& cmd, std::string* out = nullptr)
{
    FILE* f = popen((cmd + " 2>&1").c_str(), "r");
    if (!f)
        return -1;
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    int rc = pclose(f);
    if (out)
        *out = s;
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

inline bool HaveTool(const std::string& name)
{
    return Shell("command -v " + name + " >/dev/null") == 0;
}

inline std::string Quote(const std::string& s)
{
    std::string r = "'";
    for (char c : s)
        r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

} // namespace twtest

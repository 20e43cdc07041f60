// desktop-file-validate on a file a test wrote: what it says (its warnings and errors, some of
// which keep its exit status 0). Empty when it is content, or when it is not installed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string DesktopFileComplaints(const std::string& path)
{
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0)
        return {};
    std::string quoted = "'";
    for (char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    std::string out;
    if (FILE* pipe = ::popen(("desktop-file-validate " + quoted + " 2>&1").c_str(), "r")) {
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, pipe))
            out.append(buf, n);
        if (::pclose(pipe) != 0 && out.empty())
            out = "desktop-file-validate failed";
    }
    return out;
}

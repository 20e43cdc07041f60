// Running external tools from a test (Info-ZIP, 7-Zip, Python) as independent peers.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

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

// The standard output of a shell command, its standard error left out (the shell's own
// warnings, such as one about a missing locale, go there too).
inline std::string StandardOutput(const std::string& cmd)
{
    std::string s;
    if (FILE* f = popen((cmd + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        pclose(f);
    }
    return s;
}

// The archive comment as each installed peer shows it: Info-ZIP's `unzip -z` (what follows
// its "Archive:" line), 7-Zip's `7zz l` (its "Comment = " line) and Python's zipfile (as
// hex). An empty text means the tool shows no comment.
inline std::vector<std::pair<std::string, std::string>> CommentsSeenByPeers(const std::string& archive)
{
    std::vector<std::pair<std::string, std::string>> seen;
    if (HaveTool("unzip")) {
        const std::string out = StandardOutput("unzip -z " + Quote(archive));
        const size_t line = out.find('\n');
        seen.emplace_back("unzip -z", line == std::string::npos ? std::string() : out.substr(line + 1));
    }
    if (HaveTool("7zz")) {
        const std::string out = StandardOutput("7zz l " + Quote(archive));
        const size_t at = out.find("\nComment = ");
        seen.emplace_back("7zz l",
            at == std::string::npos ? std::string() : out.substr(at + 1, out.find('\n', at + 1) - at - 1));
    }
    if (HaveTool("python3")) {
        seen.emplace_back("python3 zipfile",
            StandardOutput("python3 -c 'import zipfile,sys; "
                           "print(zipfile.ZipFile(sys.argv[1]).comment.hex(), end=\"\")' "
                + Quote(archive)));
    }
    return seen;
}

} // namespace twtest

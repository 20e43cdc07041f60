// Shared helpers of the writer tests: a scratch folder, files in it, and external tools.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace twtest {
namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void WriteFile(const fs::path& p, const std::string& data)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
}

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

inline std::string SevenZip()
{
    if (HaveTool("7z"))
        return "7z";
    if (HaveTool("7zz"))
        return "7zz";
    return {};
}

inline std::string Quote(const std::string& s)
{
    std::string r = "'";
    for (char c : s)
        r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

// A fresh folder below the temporary folder, removed afterwards.
class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/twwriterXXXXXX";
        dir = mkdtemp(templ);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string P(const std::string& rel) const { return (dir / rel).string(); }
    fs::path dir;
};
} // namespace twtest

// Shared helpers of the writer tests: a scratch folder, files in it, and external tools.
#pragma once

#include "common/ExternalTools.h"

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

inline std::string SevenZip()
{
    if (HaveTool("7z"))
        return "7z";
    if (HaveTool("7zz"))
        return "7zz";
    return {};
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

// Shared helpers of the writer tests: a scratch folder, files in it, and external tools.
#pragma once

#include "common/ExternalTools.h"
#include "common/Files.h"
#include "common/Scratch.h"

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
    void SetUp() override { dir = MakeScratchFolder("twwriter"); }
    void TearDown() override { RemoveScratchFolder(dir); }
    std::string P(const std::string& rel) const { return (dir / rel).string(); }
    fs::path dir;
};
} // namespace twtest

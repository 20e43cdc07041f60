// A private world for the language tests: settings folder, registry store and data folder
// (with or without Languages/) all inside one scratch folder.
#pragma once

#include "lang/LanguageFiles.h"
#include "platform/PlatformTestSupport.h"
#include "platform/core/AppFolders.h"

#include <filesystem>
#include <gtest/gtest.h>

class LangTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(FScratch / "data");
        SetDataFolderForTesting(FScratch / "data");
    }
    void TearDown() override { SetDataFolderForTesting(std::string()); }

    // Writes Languages/<name>.lng in the data folder.
    std::string AddLanguageFile(const std::string& name, const std::string& text)
    {
        std::filesystem::create_directories(FScratch / "data/Languages");
        std::string path = FScratch / ("data/Languages/" + name + ".lng");
        WriteTextFile(path, text);
        return path;
    }
    const std::string& Scratch() const { return FScratch.Path(); }

    TScratchFolder FScratch;
    TScopedEnv FConfig { "XDG_CONFIG_HOME", (FScratch / "config").c_str() };
    TScopedEnv FLcAll { "LC_ALL", "en_US.UTF-8" };
};

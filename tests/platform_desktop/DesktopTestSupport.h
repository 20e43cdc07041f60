// A fresh XDG home and temporary folder for each desktop test.
#pragma once

#include "platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

// Gives each test its own data, config and temporary folders inside one scratch folder, and points
// XDG_DATA_HOME, XDG_CONFIG_HOME and TMPDIR at them.
class TXdgHomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FData = FScratch / "data";
        FConfig = FScratch / "config";
        FTmp = FScratch / "tmp";
        for (const std::string& dir : { FData, FConfig, FTmp })
            std::filesystem::create_directories(dir);
        // Held by pointer so the variables are set only after the folders exist.
        FEnvData = std::make_unique<TScopedEnv>("XDG_DATA_HOME", FData.c_str());
        FEnvConfig = std::make_unique<TScopedEnv>("XDG_CONFIG_HOME", FConfig.c_str());
        FEnvTmp = std::make_unique<TScopedEnv>("TMPDIR", FTmp.c_str());
    }
    void TearDown() override
    {
        // Restored in reverse order of setting; FScratch outlives this.
        FEnvTmp.reset();
        FEnvConfig.reset();
        FEnvData.reset();
    }

    TScratchFolder FScratch;
    std::string FData, FConfig, FTmp;

private:
    std::unique_ptr<TScopedEnv> FEnvData, FEnvConfig, FEnvTmp;
};

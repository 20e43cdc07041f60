// The main of the Qt test programs: runs the tests inside a QApplication whose XDG folders and
// temporary folder lie in a scratch folder, so that nothing reaches the real home folder.
// A test folder lists this file among its sources.
#include "platform/PlatformTestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    TScratchFolder home;
    const std::string data = home / "data";
    const std::string config = home / "config";
    const std::string cache = home / "cache";
    const std::string tmp = home / "tmp";
    for (const std::string& dir : { data, config, cache, tmp })
        std::filesystem::create_directories(dir);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    // Test discovery runs the program without the test environment; no display is needed.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

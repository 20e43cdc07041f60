// Runs the batch window tests inside a QApplication whose XDG folders and temporary folder
// lie in a scratch folder, so that nothing reaches the real home folder.
#include "platform/PlatformTestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    TScratchFolder home;
    for (const char* name : { "data", "config", "cache", "tmp" })
        std::filesystem::create_directories(home / name);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("TMPDIR", (home / "tmp").c_str(), 1);
    // Test discovery runs the program without the test environment; no display is needed.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

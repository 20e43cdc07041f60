/*
 * Tests TDLogFile by reading the written file back line by line. The tests cover the entry
 * prefixes, a switched-off log that still prepares its file, the header, and the fallback to
 * TMPDIR when the log's folder does not exist. The last two tests cover LogHandledException on the
 * program-wide AppDebugLog, which is off unless a test switches it on.
 */
#include "lang/DLogFile.h"
#include "platform/PlatformTestSupport.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace {

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(ReadTextFile(path));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(DLogFile, EntriesRulesAndPrefixes)
{
    TScratchFolder dir;
    TDLogFile log(dir / "log.txt", false, false, true, true);
    // "=" gives a 79-character rule, "!" writes the rest plainly, true adds a parenthesized stamp
    // and three spaces before the text with an empty line ahead of it, and "-" drops the dash
    // while formatting the rest.
    log.WriteEntry("=");
    log.WriteEntry("!plain");
    log.WriteEntry("stamped", true);
    log.WriteEntryFormat(false, "-%d items", 3);
    std::vector<std::string> lines = Lines(dir / "log.txt");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], std::string(79, '='));
    EXPECT_EQ(lines[1], "plain");
    EXPECT_EQ(lines[2], "");
    EXPECT_NE(lines[3].find(")   stamped"), std::string::npos);
    EXPECT_NE(lines[3].find(" ("), std::string::npos);
    EXPECT_EQ(lines[4], "3 items");
}

TEST(DLogFile, SwitchedOffWritesNothingButPreparesTheFile)
{
    TScratchFolder dir;
    std::string path = dir / "log.txt";
    WriteTextFile(path, "old\n");
    ::chmod(path.c_str(), 0444);
    // The file was made read-only just before. With these flags the entry below leaves the old
    // text alone, yet the constructor still makes the file writable.
    TDLogFile log(path, true, true, true, false);
    struct stat st { };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR); // a read-only log is made writable
    log.WriteEntry("ignored");
    EXPECT_EQ(ReadTextFile(path), "old\n");

    TDLogFile fresh(path, false, false, false, false); // not appending: the old log goes
    EXPECT_NE(::stat(path.c_str(), &st), 0);
}

TEST(DLogFile, HeaderAndFolderFallback)
{
    TScratchFolder tmp;
    // Points the fallback at a scratch folder: a log whose folder does not exist is placed in
    // TMPDIR under the same file name.
    TScopedEnv tmpdir("TMPDIR", tmp.Path().c_str());
    TDLogFile log("/no/such/folder/debug.txt", false, true, false, true);
    EXPECT_EQ(log.FileName(), tmp / "debug.txt");
    std::vector<std::string> lines = Lines(log.FileName());
    // The header starts with an empty line and a rule of '='. The log name and date follow, then a
    // rule of '-' and the executable's path and version.
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[2], std::string(79, '='));
    EXPECT_EQ(lines[3], "Log File:             \t" + log.FileName());
    EXPECT_EQ(lines[4].rfind("Date:", 0), 0u);
    EXPECT_EQ(lines[10], std::string(79, '-'));
    EXPECT_EQ(lines[11].rfind("EXE Path =          \t/", 0), 0u);
    EXPECT_EQ(lines[12].rfind("EXE Version =       \t", 0), 0u);
}

// The program's own log, switched on for one test and off again whatever happens.
struct TAppDebugLogOn {
    // Switching on here and off in the destructor keeps the shared log off for the other tests,
    // even when an assertion returns early.
    TAppDebugLogOn() { AppDebugLog().SetEnabled(true); }
    ~TAppDebugLogOn()
    {
        AppDebugLog().SetEnabled(false);
        ::unlink(AppDebugLog().FileName().c_str());
    }
};

TEST(DLogFile, HandledExceptionsNameThePlaceAndTheCause)
{
    TAppDebugLogOn on;
    try {
        throw std::runtime_error("disk full");
    } catch (...) {
        // Called inside the catch, where the current exception is still available. A
        // std::exception adds its what() text after a colon; any other throw adds a fixed phrase.
        LogHandledException("saving the list");
    }
    try {
        throw 42;
    } catch (...) {
        LogHandledException("odd throw");
    }
    std::vector<std::string> lines = Lines(AppDebugLog().FileName());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find(")   saving the list: disk full"), std::string::npos);
    EXPECT_NE(lines.back().find("odd throw: an exception that is not a std::exception"), std::string::npos);
}

TEST(DLogFile, HandledExceptionsWriteNothingWhileTheLogIsOff)
{
    // Relies on the shared log being off, which TAppDebugLogOn restores after its test.
    ASSERT_FALSE(AppDebugLog().Enabled());
    ::unlink(AppDebugLog().FileName().c_str());
    try {
        throw std::runtime_error("ignored");
    } catch (...) {
        LogHandledException("anywhere");
    }
    struct stat st { };
    EXPECT_NE(::stat(AppDebugLog().FileName().c_str(), &st), 0);
}

} // namespace

/*
 * Tests TMemoryStream and TFileStream. Read and Write return how many bytes moved, while
 * ReadBuffer, a negative seek and failed opens throw.
 */
#include "platform/core/Streams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

TEST(Streams, MemoryStreamReadWriteSeek)
{
    TMemoryStream m;
    EXPECT_EQ(m.Write("hello", 5), 5);
    EXPECT_EQ(m.Size(), 5);
    // The size is 5, so the position becomes 3 and only two bytes remain.
    m.Seek(-2, soEnd);
    char buf[16] = {};
    EXPECT_EQ(m.Read(buf, 8), 2);
    EXPECT_STREQ(buf, "lo");
    m.SetPosition(10); // beyond the end: reads nothing, writing extends
    EXPECT_EQ(m.Read(buf, 1), 0);
    m.Write("x", 1);
    // Writing at position 10 extends the size to 11.
    EXPECT_EQ(m.Size(), 11);
    EXPECT_THROW(m.Seek(-1, soBeginning), EStreamError);
    m.SetPosition(0);
    // ReadBuffer wants all 12 bytes and there are 11, so it throws where Read would return fewer.
    EXPECT_THROW(m.ReadBuffer(buf, 12), EReadError);
}

TEST(Streams, FileStreamCreateOpenAndErrors)
{
    // A fixed name in the system temporary folder, removed before the error checks.
    fs::path p = fs::temp_directory_path() / "tw-streams-test.bin";
    {
        TFileStream f(p.string(), fmCreate);
        f.WriteBuffer("abcdef", 6);
        // Cuts the six bytes to four.
        f.SetSize(4);
        EXPECT_EQ(f.Size(), 4);
    }
    {
        TFileStream f(p.string(), fmOpenRead | fmShareDenyWrite);
        char buf[8] = {};
        EXPECT_EQ(f.Read(buf, 8), 4);
        EXPECT_STREQ(buf, "abcd");
        EXPECT_EQ(f.Write("z", 1), 0); // read-only handle refuses
    }
    fs::remove(p);
    // Opening a missing file and creating one in a missing folder throw different exception types.
    EXPECT_THROW(TFileStream(p.string(), fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream("/nonexistent-dir/x", fmCreate), EFCreateError);
}

/*
 * Tests TIniFile on scratch files. Lookups ignore case and the first matching line wins, while
 * writes change only the line concerned and keep comments, unknown keys, layout, byte order mark
 * and line endings. Also covered are deletion across repeated sections, deferred writes flushed by
 * UpdateFile, and refusals for bad names and for unreadable or unreachable files. Each check reads
 * back through ReadTextFile or a fresh object, so what counts is what reached the disk.
 */
#include "platform/core/IniFile.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(IniFile, WritingOneValueKeepsEverythingElse)
{
    TScratchFolder dir;
    const std::string path = dir / "settings.ini";
    WriteTextFile(path,
        "; top comment\n"
        "[Window]\n"
        "Left = 10\n"
        "# remembered by an older version\n"
        "Unknown=keep me\n"
        "Top=20\n"
        "\n"
        "; about the next section\n"
        "[Recent]\n"
        "File1=/a.zip\n");
    TIniFile ini(path);
    // Section and key are matched without regard to case; only the value after the original "Left
    // = " changes, keeping its spelling and spacing.
    ASSERT_TRUE(ini.WriteInteger("window", "LEFT", 99));
    EXPECT_EQ(ReadTextFile(path),
        "; top comment\n"
        "[Window]\n"
        "Left = 99\n"
        "# remembered by an older version\n"
        "Unknown=keep me\n"
        "Top=20\n"
        "\n"
        "; about the next section\n"
        "[Recent]\n"
        "File1=/a.zip\n");

    ASSERT_TRUE(ini.WriteString("Window", "Width", "300")); // new key: end of its section
    ASSERT_TRUE(ini.WriteString("Options", "Level", "5")); // new section: end of file
    // The new key lands after Top, before the blank line and the comment that lead into [Recent];
    // the new section gets a blank line before it.
    EXPECT_EQ(ReadTextFile(path),
        "; top comment\n"
        "[Window]\n"
        "Left = 99\n"
        "# remembered by an older version\n"
        "Unknown=keep me\n"
        "Top=20\n"
        "Width=300\n"
        "\n"
        "; about the next section\n"
        "[Recent]\n"
        "File1=/a.zip\n"
        "\n"
        "[Options]\n"
        "Level=5\n");
}

TEST(IniFile, LookupsIgnoreCaseAndFirstMatchWins)
{
    TScratchFolder dir;
    const std::string path = dir / "a.ini";
    WriteTextFile(path,
        "orphan=before any section\n"
        "[Main]\n"
        "Name =  first  \n"
        "NAME=second\n"
        "Quoted=\"  padded  \"\n"
        "Hex=0x1F\n"
        "Dollar=$10\n"
        "Bad=12abc\n"
        "Flag=yes\n"
        "[MAIN]\n"
        "Name=third\n"
        "Extra=from the second block\n");
    TIniFile ini(path);
    // Of the two Name lines only the first counts, and its surrounding spaces are trimmed.
    EXPECT_EQ(ini.ReadString("main", "name", "?"), "first");
    // The double quotes are removed and the spaces inside them are kept.
    EXPECT_EQ(ini.ReadString("Main", "Quoted", "?"), "  padded  ");
    // A second block with the same section name, in any case, is read as part of the first.
    EXPECT_EQ(ini.ReadString("Main", "Extra", "?"), "from the second block");
    EXPECT_EQ(ini.ReadString("Main", "Missing", "dflt"), "dflt");
    // Keys above the first header belong to no section that can be named.
    EXPECT_EQ(ini.ReadString("Nowhere", "orphan", "dflt"), "dflt");
    // Both 0x and $ mark hexadecimal: 0x1F gives 31 and $10 gives 16.
    EXPECT_EQ(ini.ReadInteger("Main", "Hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Main", "Dollar", 0), 16);
    // Trailing junk makes the whole value invalid, so the default comes back.
    EXPECT_EQ(ini.ReadInteger("Main", "Bad", -7), -7);
    EXPECT_EQ(ini.ReadInteger("Main", "Missing", 42), 42);
    EXPECT_TRUE(ini.ReadBool("Main", "Flag", false));
    EXPECT_TRUE(ini.ReadBool("Main", "Missing", true));
    // Keys of both blocks, each name once, in its first spelling and first position.
    EXPECT_EQ(ini.ReadSection("main"),
        (std::vector<std::string> { "Name", "Quoted", "Hex", "Dollar", "Bad", "Flag", "Extra" }));
    // One entry for both blocks, spelled as first seen.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string> { "Main" }));

    // The write goes to the line that reads answer.
    ASSERT_TRUE(ini.WriteString("MAIN", "name", "new"));
    EXPECT_EQ(ini.ReadString("Main", "Name", "?"), "new");
    // The later NAME line is left as it was.
    EXPECT_NE(ReadTextFile(path).find("NAME=second\n"), std::string::npos);
}

TEST(IniFile, LineEndingsAndByteOrderMark)
{
    struct Case {
        const char* name;
        std::string text;
        std::string eol;
    } cases[] = {
        { "LF", "[S]\nA=1\nB=2\n", "\n" },
        { "CRLF", "[S]\r\nA=1\r\nB=2\r\n", "\r\n" },
        { "CR", "[S]\rA=1\rB=2\r", "\r" },
        { "no final break", "[S]\nA=1\nB=2", "\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScratchFolder dir;
        const std::string path = dir / "x.ini";
        // Each text is prefixed with a UTF-8 byte order mark.
        WriteTextFile(path, "\xEF\xBB\xBF" + c.text);
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString("S", "A", ""), "1");
        EXPECT_EQ(ini.ReadString("S", "B", ""), "2");
        ASSERT_TRUE(ini.WriteString("S", "A", "9"));
        // The mark and the file's own kind of line break are kept; a last line without a break
        // gets one of the same kind.
        EXPECT_EQ(ReadTextFile(path), "\xEF\xBB\xBF[S]" + c.eol + "A=9" + c.eol + "B=2" + c.eol);
    }
}

TEST(IniFile, EraseDeleteAndRoundTripOfAwkwardValues)
{
    TScratchFolder dir;
    const std::string path = dir / "x.ini";
    WriteTextFile(path, "[A]\nk=1\nj=2\n[B]\nk=3\n[a]\nk=4\n");
    TIniFile ini(path);
    // Deleting a key reaches every block of the section, whatever the case of section and key.
    ASSERT_TRUE(ini.DeleteKey("A", "K"));
    EXPECT_FALSE(ini.ValueExists("A", "k")) << "the duplicate in the second [a] must go too";
    EXPECT_EQ(ini.ReadString("A", "j", ""), "2");
    // Erasing removes both the [A] and [a] blocks with all their lines.
    ASSERT_TRUE(ini.EraseSection("a"));
    EXPECT_FALSE(ini.SectionExists("A"));
    EXPECT_EQ(ReadTextFile(path), "[B]\nk=3\n");

    for (std::string v : { " lead", "trail ", "\"quoted\"", "'single'", "", "a=b;c" }) {
        ASSERT_TRUE(ini.WriteString("B", "v", v));
        // A fresh object reads from disk, so each value must be written in a form that survives
        // the trimming and quote removal seen above, including the empty string and the embedded =
        // and ;.
        EXPECT_EQ(TIniFile(path).ReadString("B", "v", "?"), v);
    }
    // A line break in a value must not create new lines (keys or sections) in the file.
    ASSERT_TRUE(ini.WriteString("B", "v", "x\n[Evil]\ny=1"));
    EXPECT_FALSE(TIniFile(path).SectionExists("Evil"));
    // A key holding = or a section holding ] is refused rather than written.
    EXPECT_FALSE(ini.WriteString("B", "a=b", "1"));
    EXPECT_FALSE(ini.WriteString("B]", "k", "1"));
}

TEST(IniFile, MissingFileAndDeferredWrites)
{
    TScratchFolder dir;
    const std::string path = dir / "new.ini";
    // Passing false defers writes: they stay in memory until UpdateFile.
    TIniFile ini(path, false);
    EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
    ASSERT_TRUE(ini.WriteString("S", "k", "v"));
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(ReadTextFile(path), "[S]\nk=v\n");
    // The one-shot helpers open the file for each call and use the same case-insensitive lookup.
    EXPECT_EQ(ReadProfileString(path, "s", "K", ""), "v");
    EXPECT_TRUE(WriteProfileString(path, "S", "n", "2"));
    EXPECT_EQ(ReadProfileInteger(path, "S", "n", 0), 2);

    // Two objects on one file do not undo each other's writes.
    TIniFile first(path), second(path);
    ASSERT_TRUE(first.WriteString("S", "one", "1"));
    ASSERT_TRUE(second.WriteString("S", "two", "2"));
    TIniFile check(path);
    EXPECT_EQ(check.ReadString("S", "one", ""), "1");
    EXPECT_EQ(check.ReadString("S", "two", ""), "2");

    // A file whose folder does not exist cannot be written, and the write reports it.
    EXPECT_FALSE(TIniFile(dir / "no/such/folder/x.ini").WriteString("S", "k", "v"));
}

TEST(IniFile, UnreadableFileIsNotOverwritten)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TScratchFolder dir;
    const std::string path = dir / "locked.ini";
    WriteTextFile(path, "[S]\nkeep=1\n");
    ::chmod(path.c_str(), 0200);
    EXPECT_FALSE(TIniFile(path).WriteString("S", "k", "v"));
    ::chmod(path.c_str(), 0600);
    EXPECT_EQ(ReadTextFile(path), "[S]\nkeep=1\n");
}

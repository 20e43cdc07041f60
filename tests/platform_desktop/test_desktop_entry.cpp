/*
 * Tests the key-file and desktop-entry helpers by feeding literal texts in and comparing the
 * values or the exact text that comes back. TXdgKeyFile is built from text or loaded from a path,
 * read with Value, changed with SetValue and RemoveKey, and serialised again with Text. The Exec
 * helpers quote, build and split command lines, and the string helpers escape and unescape values.
 * WriteDesktopEntry and DesktopEntryProgram carry a program path through a file on disk and back.
 */
#include "DesktopTestSupport.h"
#include "platform/core/DesktopEntry.h"
#include "platform/core/XdgKeyFile.h"

#include <gtest/gtest.h>

TEST(XdgKeyFile, ChangesOnlyTheLineItTouches)
{
    // The input mixes comments, blank lines, spaces around '=' and a CRLF ending, so the
    // serialised text shows exactly which lines were rewritten.
    TXdgKeyFile file("# keep me\n[Default Applications]\ntext/plain=a.desktop;\n\n"
                     "# about b\n[Added Associations]\nimage/png = b.desktop;\r\n");
    // Value returns an optional: comparing it with a string checks the found value, and
    // EXPECT_FALSE checks absence, because image/png exists only under another group.
    EXPECT_EQ(file.Value("Added Associations", "image/png"), "b.desktop;");
    EXPECT_FALSE(file.Value("Default Applications", "image/png"));

    file.SetValue("Default Applications", "text/plain", "c.desktop;");
    file.SetValue("Default Applications", "application/zip", "t.desktop;");
    file.SetValue("Removed Associations", "text/html", "x.desktop;");
    // The changed key is rewritten in place. The new key goes after the group's last key line,
    // ahead of the blank separator. The missing group is appended at the end after a blank line.
    // The untouched line keeps its spaces around '=' but comes back ending in "\n".
    EXPECT_EQ(file.Text(),
        "# keep me\n[Default Applications]\ntext/plain=c.desktop;\napplication/zip=t.desktop;\n\n"
        "# about b\n[Added Associations]\nimage/png = b.desktop;\n\n"
        "[Removed Associations]\ntext/html=x.desktop;\n");

    file.RemoveKey("Default Applications", "text/plain");
    // After removal the key reads as absent, while its neighbour in the same group keeps its
    // value.
    EXPECT_FALSE(file.Value("Default Applications", "text/plain"));
    EXPECT_EQ(file.Value("Default Applications", "application/zip"), "t.desktop;");
}

TEST(XdgKeyFile, KeysAndGroupsAreCaseSensitiveAndTheFirstMatchWins)
{
    // "Key" appears three times in two letter cases and "[G]" appears twice. Lookup matches the
    // exact case and takes the first occurrence, yet a key found only in the later "[G]" block
    // (Other=5) is still found.
    TXdgKeyFile file("[G]\nKey=1\nkey=2\nKey=3\n[g]\nKey=4\n[G]\nOther=5\n");
    EXPECT_EQ(file.Value("G", "Key"), "1");
    EXPECT_EQ(file.Value("G", "key"), "2");
    EXPECT_EQ(file.Value("g", "Key"), "4");
    EXPECT_EQ(file.Value("G", "Other"), "5");
}

TEST(XdgKeyFile, UnreadableFileIsNotTakenForEmpty)
{
    TScratchFolder dir;
    TXdgKeyFile file;
    // A missing file loads as success with empty text, whereas a path that exists but cannot be
    // read as a file fails, so callers can tell "nothing there" from "could not read".
    EXPECT_TRUE(file.Load(dir / "missing.list"));
    EXPECT_EQ(file.Text(), "");
    // A folder cannot be read as a file.
    std::filesystem::create_directory(dir / "folder");
    EXPECT_FALSE(file.Load(dir / "folder"));
}

TEST(DesktopEntry, ExecQuotingFollowsTheDesktopEntryRules)
{
    // Each row pairs an argument with its Exec-line form; the loop checks the quoting and that
    // splitting the quoted form gives back exactly the one original argument.
    struct {
        const char* argument;
        const char* quoted;
    } cases[] = {
        { "/usr/bin/tarnwell", "/usr/bin/tarnwell" },
        { "/opt/My Apps/tarnwell", "\"/opt/My Apps/tarnwell\"" },
        { "/opt/a\"b$c`d\\e", "\"/opt/a\\\"b\\$c\\`d\\\\e\"" },
        { "/opt/100%/x", "/opt/100%%/x" },
        { "it's", "\"it's\"" },
        { "", "\"\"" },
        { "%f", "%f" },
        { "%1", "%%1" },
    };
    // Rules shown by the rows: a space or a single quote forces double quotes; inside them '"',
    // '$', '`' and '\' get a backslash; '%' is doubled; an empty argument becomes "" so it
    // survives splitting; "%f" stays a field code, while "%1" is not one and is doubled.
    for (const auto& c : cases) {
        EXPECT_EQ(QuoteExecArgument(c.argument), c.quoted) << c.argument;
        EXPECT_EQ(SplitExecLine(c.quoted), std::vector<std::string> { c.argument }) << c.quoted;
    }
}

TEST(DesktopEntry, ExecLineSplitsBackIntoProgramAndArguments)
{
    std::vector<std::string> args { "-x", "two words", "%f" };
    // The program path is quoted because of its space and has its '%' doubled; the arguments are
    // quoted only where needed, and "%f" passes through as a field code.
    std::string exec = BuildExecLine("/home/u/My Tools/tar%well", args);
    EXPECT_EQ(exec, "\"/home/u/My Tools/tar%%well\" -x \"two words\" %f");
    EXPECT_EQ(SplitExecLine(exec),
        (std::vector<std::string> { "/home/u/My Tools/tar%well", "-x", "two words", "%f" }));
    // An unterminated quote and a line of only spaces both split to an empty vector, which callers
    // can treat as no program at all.
    EXPECT_TRUE(SplitExecLine("\"/open/quote %f").empty());
    EXPECT_TRUE(SplitExecLine("   ").empty());
}

TEST(DesktopEntry, WrittenEntryGivesItsProgramBack)
{
    TScratchFolder dir;
    const std::string program = "/opt/Zip \"Tools\"\\v2/tarnwell";
    // The leading space and newline in the comment and the ';' inside a MIME type are there to
    // exercise the value escapes checked below.
    TDesktopEntry entry { "tarnwell", " tarnwell file\n", "tarnwell", program, { "%f" },
        { "application/zip", "application/x-a;b" }, {} };
    ASSERT_TRUE(WriteDesktopEntry(dir / "t.desktop", entry));
    const std::string text = ReadTextFile(dir / "t.desktop");
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    // Backslashes are escaped twice: once by the Exec quoting, once as a string value.
    EXPECT_NE(text.find("Exec=\"/opt/Zip \\\\\"Tools\\\\\"\\\\\\\\v2/tarnwell\" %f\n"), std::string::npos)
        << text;
    // A leading space is written as "\s" and a newline as "\n".
    EXPECT_NE(text.find("Comment=\\starnwell file\\n\n"), std::string::npos);
    // A ';' inside a list item becomes "\;", and every item, the last one included, ends with ';'.
    EXPECT_NE(text.find("MimeType=application/zip;application/x-a\\;b;\n"), std::string::npos);
    // Reading the entry back undoes both escaping layers and gives only the first Exec word.
    EXPECT_EQ(DesktopEntryProgram(dir / "t.desktop"), program);

    // Only the first word of Exec counts, so the trailing field code and options are dropped.
    WriteTextFile(dir / "other.desktop", "[Desktop Entry]\nName=o\nExec=other --open %U\n");
    EXPECT_EQ(DesktopEntryProgram(dir / "other.desktop"), "other");
    // Exec is read only from the [Desktop Entry] group, so one in another group gives "", just as
    // a missing file does.
    WriteTextFile(dir / "noexec.desktop", "[Desktop Entry]\nName=o\n[Other]\nExec=x\n");
    EXPECT_EQ(DesktopEntryProgram(dir / "noexec.desktop"), "");
    EXPECT_EQ(DesktopEntryProgram(dir / "missing.desktop"), "");
}

TEST(DesktopEntry, StringEscapesRoundTrip)
{
    // The round trip covers a leading space, a backslash, a tab, CR/LF and text that already looks
    // like an escape.
    for (std::string s : { "plain", " lead", "a\\b", "tab\there", "cr\r\nlf", "\\s literal" })
        EXPECT_EQ(UnescapeDesktopString(EscapeDesktopString(s)), s) << s;
    // Unescaping leaves the unknown escape "\;" and a trailing lone backslash exactly as written.
    EXPECT_EQ(UnescapeDesktopString("a\\;b\\"), "a\\;b\\");
}

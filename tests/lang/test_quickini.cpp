#include "lang/QuickIni.h"
#include "platform/PlatformTestSupport.h"
#include "platform/core/Streams.h"

#include <gtest/gtest.h>

namespace {

const char kText[] = "Orphan=before any section\r\n"
                     "[Common]\r\n"
                     "  Key = Value  \r\n"
                     "Twice=\r\n"
                     "twice=later\r\n"
                     "Dup=first\r\n"
                     "Dup=second\r\n"
                     "; Comment=hidden\r\n"
                     "Equals=a=b\r\n"
                     "Hex=0x1A\r\n"
                     "HexUpper=0X1a\r\n"
                     "Word=abc\r\n"
                     "BareHex=0x\r\n"
                     "Negative=-5\r\n"
                     "NoEquals\r\n"
                     "[Other]\r\n"
                     "Only=other\r\n"
                     "[common]\r\n"
                     "Late=in the second [Common]\r\n";

struct ReadCase {
    const char* section;
    const char* key;
    const char* expected;
};

TEST(QuickIni, ReadStringFollowsTheFirstMatch)
{
    TQuickIni ini;
    ini.LoadFromText(kText);
    const ReadCase cases[] = {
        { "Common", "key", "Value" }, // blanks around "=" and key case
        { "COMMON", "Key", "Value" }, // section case
        { "Common", "Twice", "def" }, // first occurrence is empty: default
        { "Common", "Dup", "first" }, // first occurrence wins
        { "Common", "Equals", "a=b" }, // value runs past a second "="
        { "Common", "Comment", "def" }, // comment lines are dropped
        { "Common", "Only", "def" }, // key of another section
        { "Common", "Late", "def" }, // a repeated section is not searched
        { "Common", "Orphan", "def" }, // lines before the first header
        { "Common", "NoEquals", "def" }, // a line without "=" is no key
        { "Missing", "Key", "def" },
        { "Other", "Only", "other" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "def"), c.expected) << c.section << "/" << c.key;
}

TEST(QuickIni, ReadIntegerTakesDecimalAndHex)
{
    TQuickIni ini;
    ini.LoadFromText(kText);
    EXPECT_EQ(ini.ReadInteger("Common", "Hex", 7), 26);
    EXPECT_EQ(ini.ReadInteger("Common", "HexUpper", 7), 26);
    EXPECT_EQ(ini.ReadInteger("Common", "Word", 7), 7);
    EXPECT_EQ(ini.ReadInteger("Common", "BareHex", 7), 7);
    EXPECT_EQ(ini.ReadInteger("Common", "Negative", 7), -5);
    EXPECT_EQ(ini.ReadInteger("Common", "Missing", 7), 7);
}

TEST(QuickIni, LineBreaksOfAnyKindLoadAlike)
{
    std::string crlf = kText;
    std::string cr, lf;
    for (size_t i = 0; i < crlf.size(); ++i) {
        if (crlf[i] == '\r')
            continue;
        lf += crlf[i];
        cr += crlf[i] == '\n' ? '\r' : crlf[i];
    }
    TQuickIni a, b, c;
    a.LoadFromText(crlf);
    b.LoadFromText(cr);
    c.LoadFromText(lf);
    EXPECT_EQ(a.Lines(), b.Lines());
    EXPECT_EQ(a.Lines(), c.Lines());
    EXPECT_EQ(b.ReadString("Common", "Key", ""), "Value");
}

TEST(QuickIni, NulEndsTheTextAndStreamsLoadFromTheirPosition)
{
    std::string text = std::string("skip[A]\nk=v\n") + '\0' + "[B]\nk=w\n";
    TMemoryStream stream;
    stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    stream.SetPosition(4);
    TQuickIni ini;
    ini.LoadFromStream(stream);
    EXPECT_EQ(ini.ReadString("A", "k", ""), "v");
    EXPECT_EQ(ini.ReadString("B", "k", "none"), "none");
}

TEST(QuickIni, MissingFileLeavesTheStore)
{
    TScratchFolder dir;
    TQuickIni ini;
    ini.LoadFromText("[A]\nk=v\n");
    ini.LoadFromFile(dir / "missing.lng");
    EXPECT_EQ(ini.ReadString("A", "k", ""), "v");
    WriteTextFile(dir / "x.lng", "[A]\nk=file\n");
    ini.LoadFromFile(dir / "x.lng");
    EXPECT_EQ(ini.ReadString("A", "k", ""), "file");
}

} // namespace

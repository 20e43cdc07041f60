#include "platform/core/CodePage.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

namespace {

std::string AllBytes()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s += static_cast<char>(i);
    return s;
}

class CodePageTest : public ::testing::Test {
protected:
    void TearDown() override { SetOemCodePageForTesting(0); }
};

} // namespace

// A single-byte DOS code page that defines all 256 bytes must give back each byte
// unchanged after a trip through UTF-8, or stored names would change on a rewrite.
// (CP857 leaves three bytes undefined, so it is not in the list.)
TEST_F(CodePageTest, SingleByteCodePagesRoundTripAllBytes)
{
    for (int cp : { 437, 850, 852, 866, 737, 862, 720, 775 }) {
        SCOPED_TRACE(cp);
        SetOemCodePageForTesting(cp);
        std::string utf8 = OemToAnsi(AllBytes());
        EXPECT_TRUE(IsValidUtf8(utf8));
        EXPECT_EQ(AnsiToOem(utf8), AllBytes());
    }
}

TEST_F(CodePageTest, KnownMappings)
{
    struct Case {
        int cp;
        std::string utf8;
        std::string oem;
    } cases[] = {
        { 437, "\xC3\xA9t\xC3\xA9", "\x82t\x82" }, // été
        { 850, "\xC3\x98", "\x9D" }, // Ø
        { 866, "\xD0\x96", "\x86" }, // Ж
        { 936, "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4" }, // 中文
        { 950, "\xE4\xB8\xAD\xE6\x96\x87", "\xA4\xA4\xA4\xE5" }, // 中文
        { 932, "\xE6\x97\xA5\\a", "\x93\xFA\\a" }, // 日\a: 0x5C stays a backslash
        { 720, "\xD8\xA8", "\xA0" }, // ب
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cp);
        SetOemCodePageForTesting(c.cp);
        EXPECT_EQ(AnsiToOem(c.utf8), c.oem);
        EXPECT_EQ(OemToAnsi(c.oem), c.utf8);
    }
}

TEST_F(CodePageTest, CharacterWithoutOemFormBecomesUnderscore)
{
    SetOemCodePageForTesting(437);
    EXPECT_EQ(AnsiToOem("a\xE2\x82\xAC"
                        "b"),
        "a_b"); // € is not in CP437
    EXPECT_EQ(AnsiToOem("\xE4\xB8\xAD\xE6\x96\x87.txt"), "__.txt"); // one "_" per character
    EXPECT_EQ(AnsiToOem("x\xFFy"), "x_y"); // not UTF-8 at all

    std::string oem;
    EXPECT_FALSE(AnsiToOemExact("a\xE2\x82\xAC", oem));
    EXPECT_EQ(oem, "a_");
    EXPECT_TRUE(AnsiToOemExact("\xC3\xA9", oem));
    EXPECT_EQ(oem, "\x82");

    SetOemCodePageForTesting(720);
    EXPECT_EQ(AnsiToOem("\xE4\xB8\xAD"), "_");
}

TEST_F(CodePageTest, BrokenDoubleByteSequenceBecomesUnderscore)
{
    SetOemCodePageForTesting(936);
    EXPECT_EQ(OemToAnsi("ab\xD6"), "ab_"); // lead byte cut off at the end
}

TEST(CodePageLocale, ChoosesWindowsOemCodePage)
{
    struct Case {
        const char* locale;
        int cp;
    } cases[] = {
        { "C", 437 },
        { "POSIX", 437 },
        { "", 437 },
        { "en_US.UTF-8", 437 },
        { "en_GB.UTF-8", 850 },
        { "de_DE.UTF-8", 850 },
        { "fr_FR@euro", 850 },
        { "pl_PL.UTF-8", 852 },
        { "ru_RU.UTF-8", 866 },
        { "sr_RS@latin", 852 },
        { "el_GR.UTF-8", 737 },
        { "tr_TR.UTF-8", 857 },
        { "he_IL.UTF-8", 862 },
        { "ar_EG.UTF-8", 720 },
        { "ja_JP.UTF-8", 932 },
        { "zh_CN.UTF-8", 936 },
        { "zh_SG.GBK", 936 },
        { "zh_TW.UTF-8", 950 },
        { "zh_HK.UTF-8", 950 },
        { "ko_KR.EUC-KR", 949 },
        { "zh-TW", 950 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(OemCodePageForLocale(c.locale), c.cp) << c.locale;
}

TEST_F(CodePageTest, LocaleFromEnvironmentAndSettingsOverride)
{
    TScratchFolder home;
    TScopedEnv xdg("XDG_CONFIG_HOME", home.Path().c_str());
    TScopedEnv all("LC_ALL", nullptr);
    TScopedEnv ctype("LC_CTYPE", "zh_CN.UTF-8");
    TScopedEnv lang("LANG", "de_DE.UTF-8");

    SetOemCodePageForTesting(0);
    EXPECT_EQ(OemCodePage(), 936); // LC_CTYPE comes before LANG

    std::filesystem::create_directories(home.Path() + "/VLM/tarnwell");
    WriteTextFile(
        home.Path() + "/VLM/tarnwell/tarnwell.ini", "[Other]\nx=1\r\n[default]\r\noemcodepage = 866\r\n");
    EXPECT_EQ(OemCodePage(), 936) << "cached until reset";
    SetOemCodePageForTesting(0);
    EXPECT_EQ(OemCodePage(), 866);

    // A code page nothing here can convert is ignored rather than mangling every name.
    WriteTextFile(home.Path() + "/VLM/tarnwell/tarnwell.ini", "[Default]\nOEMCodePage=99999\n");
    SetOemCodePageForTesting(0);
    EXPECT_EQ(OemCodePage(), 936);
}

TEST(CodePageUtf8, Validation)
{
    struct Case {
        std::string text;
        bool valid;
        bool multi;
    } cases[] = {
        { "", true, false }, { "plain.txt", true, false }, { "\xC3\xA9", true, true },
        { "\xF0\x9F\x98\x80", true, true }, // U+1F600
        { "\xC0\xAF", false, false }, // overlong "/"
        { "\xED\xA0\x80", false, false }, // surrogate
        { "\xF4\x90\x80\x80", false, false }, // above U+10FFFF
        { "\xE4\xB8", false, false }, // cut short
        { "\x82t\x82", false, false }, // CP437 bytes
    };
    for (const auto& c : cases) {
        bool multi = !c.multi;
        EXPECT_EQ(IsValidUtf8(c.text, &multi), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(multi, c.multi) << c.text;
        }
    }
}

TEST(CodePageConvert, IconvNamesAndFailures)
{
    std::string out;
    EXPECT_TRUE(ConvertCodePage("\xC4\xE3\xBA\xC3", "GB18030", "UTF-8", out)); // 你好
    EXPECT_EQ(out, "\xE4\xBD\xA0\xE5\xA5\xBD");
    EXPECT_TRUE(ConvertCodePage("\xE4\xBD\xA0", "UTF-8", "BIG5", out));
    EXPECT_EQ(out, "\xA7\x41");
    EXPECT_FALSE(ConvertCodePage("a\x81"
                                 "b",
        "CP1252", "UTF-8", out)); // 0x81 is undefined
    EXPECT_EQ(out, "a_b");
    EXPECT_FALSE(ConvertCodePage("abc", "NO-SUCH-CHARSET", "UTF-8", out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(ConvertCodePage("\xA0", "CP720", "UTF-8", out));
    EXPECT_EQ(out, "\xD8\xA8");
}

#include "LangTestSupport.h"

#include "lang/SettingsLocation.h"

#include <sys/stat.h>

namespace {

TEST_F(LangTest, SettingsLiveInTheXdgConfigFolder)
{
    std::string folder = Scratch() + "/config/VLM/tarnwell/";
    EXPECT_EQ(SettingsFolder(), folder);
    struct stat st { };
    EXPECT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(SettingsFile(), folder + "tarnwell.ini");
}

TEST_F(LangTest, OneValueAccessRoundTrips)
{
    EXPECT_TRUE(WriteSettingString("", "Default", "Name", "  padded  "));
    EXPECT_TRUE(WriteSettingInteger("", "Default", "Width", -12));
    EXPECT_TRUE(WriteSettingBool("", "Default", "Flag", true));
    EXPECT_EQ(ReadSettingString(SettingsFile(), "default", "name", "x"), "  padded  ");
    EXPECT_EQ(ReadSettingInteger("", "Default", "Width", 0), -12);
    EXPECT_TRUE(ReadSettingBool("", "Default", "Flag", false));
    EXPECT_EQ(ReadTextFile(SettingsFile()).find("Flag=1") != std::string::npos, true);
    EXPECT_EQ(ReadSettingString("", "Default", "Missing", "def"), "def");
    EXPECT_FALSE(ReadSettingBool(Scratch() + "/no/such.ini", "Default", "Flag", false));
}

} // namespace

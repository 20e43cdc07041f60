/*
 * Tests TRegistry, which keeps keys and values in an ini file under XDG_CONFIG_HOME; the fixture
 * points that variable at a scratch folder for each test. Key paths starting with a backslash are
 * absolute and others lie below the open key. Key and value names match without regard to case,
 * while listings keep the spelling and order of writing. Each test writes through one object and
 * reads through another, so the values must have gone through the file.
 */
#include "platform/core/Registry.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

namespace {

class RegistryTest : public ::testing::Test {
protected:
    TScratchFolder FHome;
    // Declared after FHome, so it is set once the folder exists and restored before the folder is
    // removed.
    TScopedEnv FXdg { "XDG_CONFIG_HOME", FHome.Path().c_str() };
};

} // namespace

TEST_F(RegistryTest, ValuesSurviveARestart)
{
    {
        TRegistry reg(HKEY_CURRENT_USER);
        // The file's place is derived from XDG_CONFIG_HOME.
        EXPECT_EQ(reg.FileName(), FHome.Path() + "/VLM/tarnwell/registry.ini");
        // Without create, a missing key fails to open.
        EXPECT_FALSE(reg.OpenKey("\\Software\\VLM\\Tarnwell", false));
        ASSERT_TRUE(reg.OpenKey("\\Software\\VLM\\Tarnwell", true));
        ASSERT_TRUE(reg.WriteString("languagedefault", "Chinese (Simplified)"));
        // An empty name is the key's default value.
        ASSERT_TRUE(reg.WriteString("", "the default value"));
        ASSERT_TRUE(reg.WriteInteger("Count", 3));
    }
    // A fresh object on the other root reads what was written: both roots share the file.
    TRegistry reg(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reg.KeyExists("software\\vlm"));
    ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\VLM\\TARNWELL"));
    EXPECT_EQ(reg.ReadString("LanguageDefault"), "Chinese (Simplified)");
    EXPECT_EQ(reg.ReadString(""), "the default value");
    EXPECT_EQ(reg.ReadInteger("Count"), 3);
    EXPECT_EQ(reg.ReadString("Missing"), "");
    EXPECT_FALSE(reg.ValueExists("Missing"));
    // A key opened read-only refuses writes.
    EXPECT_FALSE(reg.WriteString("x", "read-only key"));
    // Names in order of writing, in the spelling first written.
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string> { "languagedefault", "", "Count" }));
}

TEST_F(RegistryTest, RelativeKeysDeletionAndSubkeys)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\VLM", true));
    ASSERT_TRUE(reg.OpenKey("Tarnwell\\Recent", true)); // below the open key
    EXPECT_EQ(reg.CurrentPath(), "Software\\VLM\\Tarnwell\\Recent");
    ASSERT_TRUE(reg.WriteString("a", "1"));
    ASSERT_TRUE(reg.OpenKey("\\Software\\VLM\\Other", true));
    // CloseKey leaves no key open; the next path is absolute anyway.
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey("\\Software\\VLM", false));
    // Subkeys in order of creation.
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string> { "Tarnwell", "Other" }));

    // A relative path, resolved below the open key; the subkey Recent goes with it.
    ASSERT_TRUE(reg.DeleteKey("Tarnwell"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\VLM\\Tarnwell\\Recent"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\VLM\\Other"));
    EXPECT_FALSE(reg.DeleteKey("\\Nothing"));

    ASSERT_TRUE(reg.OpenKey("\\Software\\VLM\\Other", false));
    ASSERT_TRUE(reg.WriteString("v", "x"));
    // Value names match without regard to case; a second delete finds nothing.
    EXPECT_TRUE(reg.DeleteValue("V"));
    EXPECT_FALSE(reg.ValueExists("v"));
    EXPECT_FALSE(reg.DeleteValue("v"));
}

TEST_F(RegistryTest, AwkwardNamesAndValuesRoundTrip)
{
    // Names and values holding characters the ini syntax uses, such as = ; [ " and surrounding
    // spaces, plus a % and a CRLF inside a value, must all come back unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "a=b", "x=y" },
        { "@", "at sign name" },
        { ";not a comment", "  padded  " },
        { "[bracket", "\"quoted\"" },
        { "percent%", "100%" },
        { " spaced ", "line1\r\nline2" },
    };
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Test", true));
        for (const auto& [name, value] : cases)
            ASSERT_TRUE(reg.WriteString(name, value)) << name;
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Test", false));
    for (const auto& [name, value] : cases)
        EXPECT_EQ(reg.ReadString(name), value) << name;
    EXPECT_FALSE(reg.ValueExists("")) << "\"@\" must not be taken for the default value";
    std::vector<std::string> names;
    for (const auto& c : cases)
        names.push_back(c.first);
    // Listed in the order written.
    EXPECT_EQ(reg.GetValueNames(), names);
}

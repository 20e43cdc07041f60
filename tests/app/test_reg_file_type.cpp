#include "app/RegFileType.h"
#include "platform/core/AppFolders.h"
#include "platform_desktop/DesktopTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

class RegFileType : public TXdgHomeTest {
protected:
    std::string OwnEntry() const { return ReadTextFile(FData + "/applications/tarnwell.desktop"); }
};

std::string CanonicalExecutable()
{
    char buf[PATH_MAX];
    return ::realpath(ExecutablePath().c_str(), buf);
}

} // namespace

TEST(RegFileTypeProperties, DefaultsExeFilteringAndDerivedNames)
{
    TRegFileType reg;
    EXPECT_TRUE(reg.ActivateOnStartup());
    EXPECT_TRUE(reg.ArcExtensions().empty());
    EXPECT_EQ(reg.ExtDescription(), "[Appname]");
    EXPECT_EQ(reg.FileDescription(), "[Appname file]");
    EXPECT_EQ(reg.ParamString(), "%1");
    EXPECT_EQ(reg.IconIndex(), 0);
    EXPECT_EQ(reg.MenuName(), "");
    EXPECT_EQ(reg.ProgramPath(), CanonicalExecutable());

    reg.SetArcExtensions({ ".exe", ".zip", ".EXE", ".Exe", ".jar" });
    EXPECT_EQ(reg.ArcExtensions(), (std::vector<std::string> { ".zip", ".jar" }));

    reg.SetProgramPath("/opt/tools/my.tool.exe");
    EXPECT_EQ(reg.TypeName(), "my");
    EXPECT_EQ(reg.TypeDescription(), "my file");

    reg.SetExtDescription("ZipKind");
    reg.SetFileDescription("");
    reg.SetParamString("");
    EXPECT_EQ(reg.TypeName(), "ZipKind");
    EXPECT_EQ(reg.TypeDescription(), "ZipKind file");
    EXPECT_EQ(reg.ParamString(), "%1");
    reg.SetFileDescription("Archive of ZipKind");
    EXPECT_EQ(reg.TypeDescription(), "Archive of ZipKind");
    reg.SetExtDescription("");
    EXPECT_EQ(reg.ExtDescription(), "[Appname]");
}

TEST_F(RegFileType, RegisterMakesTheRunningProgramTheOpener)
{
    TRegFileType reg;
    reg.SetActivateOnStartup(false);
    reg.SetArcExtensions({ ".ZIP" });
    EXPECT_FALSE(reg.IsRegistered());
    EXPECT_TRUE(reg.Register());
    EXPECT_TRUE(reg.IsRegistered());

    const std::string entry = OwnEntry();
    EXPECT_NE(entry.find("Exec=" + CanonicalExecutable() + " %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Name=" + reg.TypeName() + "\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Comment=" + reg.TypeName() + " file\n"), std::string::npos) << entry;

    // The same registration seen from another program file is not that program's.
    TRegFileType other;
    other.SetArcExtensions({ ".zip" });
    other.SetProgramPath("/opt/other/tarnwell");
    EXPECT_FALSE(other.IsRegistered());
    // ".exe" is never registered nor checked.
    TRegFileType withExe;
    withExe.SetArcExtensions({ ".exe", ".zip" });
    EXPECT_TRUE(withExe.IsRegistered());
}

TEST_F(RegFileType, ParamStringAndMenuNameShapeTheEntry)
{
    TRegFileType reg;
    reg.SetArcExtensions({ ".zip" });
    reg.SetProgramPath("/opt/My Tools/tarnwell");
    reg.SetParamString("-open %1 --now");
    reg.SetMenuName("Open with Tarnwell");
    ASSERT_TRUE(reg.Register());
    const std::string entry = OwnEntry();
    EXPECT_NE(entry.find("Exec=\"/opt/My Tools/tarnwell\" -open %f --now\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Name=Open with Tarnwell\n"), std::string::npos) << entry;
    EXPECT_TRUE(reg.IsRegistered());
}

TEST_F(RegFileType, LoadedRegistersOnlyWhenAskedTo)
{
    TRegFileType reg;
    reg.SetArcExtensions({ ".zip" });
    reg.SetActivateOnStartup(false);
    reg.Loaded();
    EXPECT_FALSE(reg.IsRegistered());
    reg.SetActivateOnStartup(true);
    reg.Loaded();
    EXPECT_TRUE(reg.IsRegistered());
}

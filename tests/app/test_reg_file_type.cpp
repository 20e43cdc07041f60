/*
 * Tests how TRegFileType derives its properties and how it registers the running program as the
 * opener of archive types. The first test needs no desktop setup: it checks the defaults, the
 * filtering of ".exe" from the extension list and the type names derived from the program path.
 * The fixture tests run inside a test home from TXdgHomeTest and read the desktop entry that
 * Register writes under FData. IsRegistered is checked before and after Register, and also from
 * objects whose program path or extension list differs.
 */
#include "app/RegFileType.h"
#include "common/DesktopValidate.h"
#include "platform/core/AppFolders.h"
#include "platform_desktop/DesktopTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Fixture for the registration tests; OwnEntry returns the text of the entry Register installs, so
// each test can search it line by line.
class RegFileType : public TXdgHomeTest {
protected:
    std::string OwnEntry() const { return ReadTextFile(FData + "/applications/tarnwell.desktop"); }
};

// Resolves the test executable through realpath, because the default ProgramPath and the Exec line
// are compared against this resolved path rather than the raw one.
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

    // Every case of ".exe" is dropped and the remaining extensions keep their order, so five
    // inputs leave {".zip", ".jar"}.
    reg.SetArcExtensions({ ".exe", ".zip", ".EXE", ".Exe", ".jar" });
    EXPECT_EQ(reg.ArcExtensions(), (std::vector<std::string> { ".zip", ".jar" }));

    // With no ExtDescription set, the type name is the file name cut at its first dot:
    // "my.tool.exe" gives "my", and the description becomes "my file".
    reg.SetProgramPath("/opt/tools/my.tool.exe");
    EXPECT_EQ(reg.TypeName(), "my");
    EXPECT_EQ(reg.TypeDescription(), "my file");

    // An explicit ExtDescription replaces the derived name; an empty FileDescription falls back to
    // "<name> file" and an empty ParamString reads back as "%1".
    reg.SetExtDescription("ZipKind");
    reg.SetFileDescription("");
    reg.SetParamString("");
    EXPECT_EQ(reg.TypeName(), "ZipKind");
    EXPECT_EQ(reg.TypeDescription(), "ZipKind file");
    EXPECT_EQ(reg.ParamString(), "%1");
    reg.SetFileDescription("Archive of ZipKind");
    EXPECT_EQ(reg.TypeDescription(), "Archive of ZipKind");
    // Clearing ExtDescription brings back the "[Appname]" placeholder rather than leaving it
    // empty.
    reg.SetExtDescription("");
    EXPECT_EQ(reg.ExtDescription(), "[Appname]");
}

TEST_F(RegFileType, RegisterMakesTheRunningProgramTheOpener)
{
    TRegFileType reg;
    reg.SetActivateOnStartup(false);
    // The uppercase ".ZIP" must still register the ZIP types, so extension case does not matter.
    reg.SetArcExtensions({ ".ZIP" });
    EXPECT_FALSE(reg.IsRegistered());
    EXPECT_TRUE(reg.Register());
    EXPECT_TRUE(reg.IsRegistered());

    // The installed entry, started from this program file: names with their translations,
    // the application icon and every ZIP type, not "tarnwell" / "tarnwell file".
    const std::string entry = OwnEntry();
    // Each expected line is searched with a newline on both sides, so a longer line that merely
    // contains it does not count.
    for (const std::string& line :
        { "Exec=" + CanonicalExecutable() + " %f", std::string("Name=Tarnwell"), std::string("Icon=tarnwell"),
            std::string("GenericName=ZIP Archive Manager"), std::string("Name[zh_CN]=Tarnwell 压缩包管理器"),
            std::string("Comment[zh_TW]=開啟、建立與解壓縮 ZIP 壓縮檔"),
            std::string("MimeType=application/zip;application/x-zip-compressed;application/x-zip;") })
        EXPECT_NE(entry.find("\n" + line + "\n"), std::string::npos) << line << "\n" << entry;
    EXPECT_EQ(entry.find("tarnwell file"), std::string::npos) << entry;
    // An empty complaint string means the written entry passed desktop file validation.
    EXPECT_EQ(DesktopFileComplaints(FData + "/applications/tarnwell.desktop"), "");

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
    // A program path containing a space is quoted in Exec, and %1 becomes %f in place, with the
    // arguments around it kept.
    EXPECT_NE(entry.find("Exec=\"/opt/My Tools/tarnwell\" -open %f --now\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Name=Open with Tarnwell\n"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("\nName["), std::string::npos) << "a name of its own has no translations\n" << entry;
    EXPECT_TRUE(reg.IsRegistered());
}

TEST_F(RegFileType, IconIsTheInstalledOneOrTheFileBesideTheProgram)
{
    TScratchFolder data;
    SetDataFolderForTesting(data.Path());
    // The system's MIME types, but not the icon of a copy installed on this machine.
    std::filesystem::create_directories(data / "system");
    std::filesystem::create_directory_symlink("/usr/share/mime", data / "system/mime");
    TScopedEnv systemData("XDG_DATA_DIRS", (data / "system").c_str());
    const std::string themed = FData + "/icons/hicolor/scalable/apps/tarnwell.svg";
    struct TCase {
        bool Beside; // tarnwell.svg in the data folder (a build tree)
        bool Themed; // in the user's hicolor theme (installed under ~/.local)
        std::string Icon;
    };
    const TCase cases[] = {
        { false, false, "tarnwell" },
        { true, false, data / "tarnwell.svg" },
        { true, true, "tarnwell" },
    };
    TRegFileType reg;
    reg.SetArcExtensions({ ".zip" });
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Icon);
        // Both icon files are removed before each case so that a file left by the previous case
        // cannot decide this one.
        std::filesystem::remove(data / "tarnwell.svg");
        std::filesystem::remove(themed);
        if (c.Beside)
            WriteTextFile(data / "tarnwell.svg", "<svg/>");
        if (c.Themed) {
            std::filesystem::create_directories(std::filesystem::path(themed).parent_path());
            WriteTextFile(themed, "<svg/>");
        }
        // Register runs again on the same object for every case and rewrites the entry each time.
        // No icon anywhere gives the theme name, a file beside the program gives its absolute
        // path, and a themed icon wins over the file beside.
        ASSERT_TRUE(reg.Register());
        EXPECT_NE(OwnEntry().find("\nIcon=" + c.Icon + "\n"), std::string::npos) << OwnEntry();
    }
    // Undoes the data folder set at the start of the test.
    SetDataFolderForTesting("");
}

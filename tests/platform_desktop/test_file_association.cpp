/*
 * Tests file associations in a scratch XDG home from TXdgHomeTest (FConfig, FData, FScratch).
 * RegisterFileAssociation writes the program's desktop entry into the data folder's applications
 * directory and puts its desktop id first in the Default Applications group of mimeapps.list.
 * IsFileAssociationRegistered checks that the default names the id and also that the entry found
 * for that id starts the given program. Extensions become MIME types through the system MIME
 * database, so an extension that cannot be mapped makes both calls fail. Lines of mimeapps.list
 * unrelated to the registered types must come back unchanged.
 */
#include "DesktopTestSupport.h"
#include "platform/desktop/FileAssociation.h"
#include "platform/desktop/MimeAppsList.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class FileAssociation : public TXdgHomeTest {
protected:
    // Only the program path varies. "%f" is the one argument and no MIME types are listed;
    // registration adds them, as the MimeType line checked later shows.
    TDesktopEntry Entry(const std::string& program) const
    {
        return TDesktopEntry { "tarnwell", "tarnwell file", "tarnwell", program, { "%f" }, {}, {} };
    }
    std::string MimeApps() const { return ReadTextFile(FConfig + "/mimeapps.list"); }
    std::string OwnEntry() const { return FData + "/applications/tarnwell.desktop"; }

    // The space makes the Exec line quote the path.
    const std::string FProgram = "/opt/Tarnwell Apps/bin/tarnwell";
};

} // namespace

TEST(MimeTypes, ExtensionsMapThroughSharedMimeInfo)
{
    // The lookup ignores case and a missing leading dot; an unknown or empty extension gives ""
    // rather than a guess.
    EXPECT_EQ(MimeTypeOfExtension(".zip"), "application/zip");
    EXPECT_EQ(MimeTypeOfExtension(".ZIP"), "application/zip");
    EXPECT_EQ(MimeTypeOfExtension("zip"), "application/zip");
    EXPECT_EQ(MimeTypeOfExtension(".qqnotatypeqq"), "");
    EXPECT_EQ(MimeTypeOfExtension(""), "");
}

TEST_F(FileAssociation, RegisterMakesItRegistered)
{
    // ".ZIP", ".zip" and "zip" all resolve to the same MIME type, so the check passes for any
    // spelling once registered.
    EXPECT_FALSE(IsFileAssociationRegistered(kTarnwellDesktopId, FProgram, { ".ZIP" }));
    ASSERT_TRUE(RegisterFileAssociation(kTarnwellDesktopId, Entry(FProgram), { ".ZIP" }));
    EXPECT_TRUE(IsFileAssociationRegistered(kTarnwellDesktopId, FProgram, { ".ZIP" }));
    EXPECT_TRUE(IsFileAssociationRegistered(kTarnwellDesktopId, FProgram, { ".zip", "zip" }));

    // There was no mimeapps.list, so it is created holding only the one group and key.
    EXPECT_EQ(MimeApps(), "[Default Applications]\napplication/zip=tarnwell.desktop;\n");
    const std::string entry = ReadTextFile(OwnEntry());
    EXPECT_NE(entry.find("Exec=\"/opt/Tarnwell Apps/bin/tarnwell\" %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=application/zip;\n"), std::string::npos) << entry;

    // Another program path is not this registration; no extensions at all are trivially registered.
    EXPECT_FALSE(
        IsFileAssociationRegistered(kTarnwellDesktopId, "/opt/Tarnwell Apps/bin/tarnwell2", { ".zip" }));
    EXPECT_TRUE(IsFileAssociationRegistered(kTarnwellDesktopId, FProgram, {}));
}

TEST_F(FileAssociation, EntryStartingAnotherProgramIsNotRegistered)
{
    std::filesystem::create_directories(FData + "/applications");
    // The default already names the id, but the entry on disk starts another program, so the
    // association does not count until registration rewrites the entry.
    WriteTextFile(OwnEntry(), "[Desktop Entry]\nType=Application\nName=x\nExec=/usr/bin/other %f\n");
    WriteTextFile(FConfig + "/mimeapps.list", "[Default Applications]\napplication/zip=tarnwell.desktop;\n");
    EXPECT_FALSE(IsFileAssociationRegistered(kTarnwellDesktopId, FProgram, { ".zip" }));

    ASSERT_TRUE(RegisterFileAssociation(kTarnwellDesktopId, Entry(FProgram), { ".zip" }));
    EXPECT_TRUE(IsFileAssociationRegistered(kTarnwellDesktopId, FProgram, { ".zip" }));
}

TEST_F(FileAssociation, AnotherDefaultApplicationIsNotRegisteredAndStaysAsFallback)
{
    std::filesystem::create_directories(FData + "/applications");
    ASSERT_TRUE(WriteDesktopEntry(OwnEntry(), Entry(FProgram)));
    // At the start, another application is ahead of tarnwell for zip, and Removed Associations
    // hides tarnwell for both zip and image/png.
    const std::string before
        = "# user settings\n[Added Associations]\ntext/plain=gedit.desktop;\n\n"
          "[Default Applications]\napplication/zip=ark.desktop;tarnwell.desktop;\n"
          "text/plain=gedit.desktop;\n\n[Removed Associations]\n"
          "application/zip=tarnwell.desktop;\nimage/png=gimp.desktop;tarnwell.desktop;\n";
    WriteTextFile(FConfig + "/mimeapps.list", before);
    EXPECT_FALSE(IsFileAssociationRegistered(kTarnwellDesktopId, FProgram, { ".zip" }));

    ASSERT_TRUE(RegisterFileAssociation(kTarnwellDesktopId, Entry(FProgram), { ".zip" }));
    EXPECT_TRUE(IsFileAssociationRegistered(kTarnwellDesktopId, FProgram, { ".zip" }));
    // Tarnwell moves to the front, and the other application stays behind it as a fallback. Only
    // the Removed Associations line for zip is dropped; the image/png line and every other line,
    // comment and blank line are left as they were.
    EXPECT_EQ(MimeApps(),
        "# user settings\n[Added Associations]\ntext/plain=gedit.desktop;\n\n"
        "[Default Applications]\napplication/zip=tarnwell.desktop;ark.desktop;\n"
        "text/plain=gedit.desktop;\n\n[Removed Associations]\n"
        "image/png=gimp.desktop;tarnwell.desktop;\n");
    // A Default Applications value splits on ';' into desktop ids, with the empty item after the
    // last ';' dropped.
    EXPECT_EQ(DefaultApplicationsFor("text/plain"), std::vector<std::string> { "gedit.desktop" });
}

TEST_F(FileAssociation, AnExtensionThatCannotBeCheckedSpoilsTheWholeAnswer)
{
    // An unknown extension before a registered one must not let the later one answer true.
    ASSERT_FALSE(RegisterFileAssociation(kTarnwellDesktopId, Entry(FProgram), { ".qqnotatypeqq", ".zip" }));
    EXPECT_TRUE(IsFileAssociationRegistered(kTarnwellDesktopId, FProgram, { ".zip" }));
    EXPECT_FALSE(IsFileAssociationRegistered(kTarnwellDesktopId, FProgram, { ".qqnotatypeqq", ".zip" }));
    EXPECT_FALSE(RegisterFileAssociation(kTarnwellDesktopId, Entry(FProgram), { ".qqnotatypeqq" }));
}

TEST_F(FileAssociation, SystemEntryIsFoundWhenTheUserHasNone)
{
    TScratchFolder system;
    std::filesystem::create_directories(system / "applications");
    // The entry exists only in a system data folder that is put first in XDG_DATA_DIRS; the user's
    // data folder has no entry.
    WriteTextFile(system / "applications/tarnwell.desktop",
        "[Desktop Entry]\nType=Application\nName=t\nExec=\"" + FProgram + "\" %f\n");
    // The usual folders stay behind it: the MIME database lives there.
    const std::string dataDirs = system.Path() + ":/usr/local/share:/usr/share";
    TScopedEnv dirs("XDG_DATA_DIRS", dataDirs.c_str());
    // The value has no trailing ';' and still counts as naming the id.
    WriteTextFile(FConfig + "/mimeapps.list", "[Default Applications]\napplication/zip=tarnwell.desktop\n");
    // The lookup falls back from the user's applications folder to the XDG_DATA_DIRS folders; an
    // id containing "../" is refused with "".
    EXPECT_EQ(FindDesktopEntry(kTarnwellDesktopId), system / "applications/tarnwell.desktop");
    EXPECT_TRUE(IsFileAssociationRegistered(kTarnwellDesktopId, FProgram, { ".zip" }));
    EXPECT_EQ(FindDesktopEntry("../tarnwell.desktop"), "");
}

TEST_F(FileAssociation, UnreadableMimeAppsListIsLeftAlone)
{
    // mimeapps.list is a directory here. Registration fails and leaves the directory in place, and
    // the check reports the association as not registered.
    std::filesystem::create_directories(FConfig + "/mimeapps.list");
    EXPECT_FALSE(RegisterFileAssociation(kTarnwellDesktopId, Entry(FProgram), { ".zip" }));
    EXPECT_TRUE(std::filesystem::is_directory(FConfig + "/mimeapps.list"));
    EXPECT_FALSE(IsFileAssociationRegistered(kTarnwellDesktopId, FProgram, { ".zip" }));
}

TEST_F(FileAssociation, DesktopDatabaseToolIsRunOnTheApplicationsFolder)
{
    // A stand-in for update-desktop-database first on PATH records its arguments.
    const std::string bin = FScratch / "bin";
    std::filesystem::create_directories(bin);
    const std::string record = FScratch / "tool-args.txt";
    // The script put first on PATH writes each argument on its own line into the record file.
    WriteTextFile(bin + "/update-desktop-database",
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + "'\n");
    ::chmod((bin + "/update-desktop-database").c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    // Keeps the rest of PATH reachable behind the scratch bin folder; if PATH is unset, a minimal
    // one is used instead.
    const std::string path = bin + ":" + (oldPath ? oldPath : "/usr/bin:/bin");
    TScopedEnv env("PATH", path.c_str());

    ASSERT_TRUE(RegisterFileAssociation(kTarnwellDesktopId, Entry(FProgram), { ".zip" }));
    // The tool got exactly one argument: the user's applications folder, ending in a slash.
    EXPECT_EQ(ReadTextFile(record), FData + "/applications/\n");
}

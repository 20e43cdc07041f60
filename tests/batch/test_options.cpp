#include "batch/UCompressOption.h"
#include "batch/UDecompressOption.h"
#include "lang/SettingsLocation.h"
#include "platform/PlatformTestSupport.h"
#include "platform/core/AppFolders.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override { SetDataFolderForTesting(FScratch / "data"); }
    void TearDown() override { SetDataFolderForTesting(std::string()); }
    TScratchFolder FScratch;
    TScopedEnv FConfig { "XDG_CONFIG_HOME", (FScratch / "config").c_str() };
};

TEST_F(OptionsTest, NewRecordsHoldTheDefaults)
{
    TCompressSettings zip("", "TempZipOptions");
    EXPECT_EQ(zip.IniFileName(), SettingsFile());
    EXPECT_EQ(zip.SectionName(), "TempZipOptions");
    EXPECT_EQ(zip.SourceListOption(), 2);
    EXPECT_EQ(zip.TargetOption(), 0);
    EXPECT_EQ(zip.OverwriteAction(), 3);
    EXPECT_FALSE(zip.IncludeAllSubFolders() || zip.DeleteSourceFileWhenDone() || zip.IgnoreError());
    EXPECT_TRUE(zip.MakeDirByFileName() && zip.RebuildSourceStructure());
    EXPECT_EQ(zip.PasswordOption(), 0);
    EXPECT_EQ(zip.ZipAction(), 1);
    EXPECT_EQ(zip.CompressRate(), 0);
    EXPECT_TRUE(zip.AutoLoadComment());
    EXPECT_FALSE(zip.IsForcedCreateNewZip());
    EXPECT_EQ(zip.CommentFileBaseName(), "Comment.txt");
    EXPECT_EQ(zip.CommentFileFullName(), FScratch / "config/VLM/tarnwell/Comment.txt");

    TDecompressSettings unzip("  ", "DllUnZipOptions");
    EXPECT_EQ(unzip.PasswordOption(), 2); // asks for passwords
    EXPECT_TRUE(unzip.RecreateDirsWhenExtract());
    EXPECT_FALSE(unzip.ExtractAllInnerArchive());
    EXPECT_EQ(unzip.OverwriteAction(), 3);
}

TEST_F(OptionsTest, LoadingAnEmptySectionGivesTheMissingKeyValues)
{
    TCompressSettings zip("", "Nothing");
    TDecompressSettings unzip("", "Nothing");
    zip.SetPassword("x");
    zip.LoadFromIni();
    unzip.LoadFromIni();
    EXPECT_TRUE(zip.IsForcedCreateNewZip()); // differs from the default
    EXPECT_EQ(unzip.PasswordOption(), 0); // never asks
    EXPECT_EQ(zip.Password(), "");
    EXPECT_EQ(zip.ZipAction(), 1);
    EXPECT_EQ(zip.CommentFileFullName(), FScratch / "config/VLM/tarnwell/Comment.txt");

    zip.Reset();
    EXPECT_FALSE(zip.IsForcedCreateNewZip());
}

TEST_F(OptionsTest, SavedRecordsLoadBackWithoutTheirPassword)
{
    TCompressSettings zip("", "TempZipOptions");
    zip.SetTargetOption(3);
    zip.SetTargetPath("/out/dir");
    zip.SetIncludeAllSubFolders(true);
    zip.SetCompressRate(4);
    zip.SetExclusionList("*.tmp;*.bak");
    zip.SetPassword("s3cret-pass");
    zip.SaveToIni();
    TDecompressSettings unzip("", "TempUnZipOptions");
    unzip.SetPassword("other-s3cret");
    unzip.SetExtractFileTypeList("*.txt");
    unzip.SaveToIni();

    std::string text = ReadTextFile(SettingsFile());
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    EXPECT_EQ(text.find("Password="), std::string::npos);

    TCompressSettings zip2("", "TempZipOptions");
    zip2.LoadFromIni();
    EXPECT_EQ(zip2.TargetOption(), 3);
    EXPECT_EQ(zip2.TargetPath(), "/out/dir");
    EXPECT_TRUE(zip2.IncludeAllSubFolders());
    EXPECT_EQ(zip2.CompressRate(), 4);
    EXPECT_EQ(zip2.ExclusionList(), "*.tmp;*.bak");
    EXPECT_FALSE(zip2.IsForcedCreateNewZip()); // saved as 0
    EXPECT_EQ(zip2.Password(), "");
    TDecompressSettings unzip2("", "TempUnZipOptions");
    unzip2.LoadFromIni();
    EXPECT_EQ(unzip2.PasswordOption(), 2);
    EXPECT_EQ(unzip2.ExtractFileTypeList(), "*.txt");
}

TEST(Options, PackLevels)
{
    const int expected[] = { 9, 6, 4, 1, 0, 9, 9, 9 };
    for (int rate = 0; rate < 8; ++rate)
        EXPECT_EQ(PackLevelOf(static_cast<uint8_t>(rate)), expected[rate]) << rate;
}

TEST_F(OptionsTest, FolderRules)
{
    std::string s = FScratch.Path();
    fs::create_directories(s + "/src/a/b");
    fs::create_directories(s + "/data/photos");
    WriteTextFile(s + "/src/a/b/x.txt", "x");
    WriteTextFile(s + "/src/top.tar.gz", "x");

    // Rebuilding below an appointed folder creates the item's folder relative to the root.
    EXPECT_EQ(TargetFolderFor(s + "/src/", s + "/out", s + "/src/a/b/x.txt", true, true, true, false, 3),
        s + "/out/a/b/");
    EXPECT_TRUE(fs::is_directory(s + "/out/a/b"));
    EXPECT_EQ(TargetFolderFor(s + "/src/", s + "/out", s + "/src/a/b/x.txt", false, false, false, false, 3),
        s + "/out");
    // An item outside the root gets no relative part.
    EXPECT_EQ(TargetFolderFor(s + "/src/", s + "/out", "/elsewhere/y.txt", true, false, true, false, 3),
        s + "/out/");

    // Beside the source: a folder item is its own target, a file goes beside itself.
    EXPECT_EQ(TargetFolderFor("", "", s + "/data/photos", false, false, false, false, 0), s + "/data/photos");
    EXPECT_EQ(TargetFolderFor("", "", s + "/src/a/b/x.txt", true, false, false, false, 0), s + "/src/a/b/");
    EXPECT_EQ(TargetFolderFor("", "", s + "/data/photos", false, false, false, false, 1), s + "/data");
    EXPECT_EQ(
        TargetFolderFor(s + "/src", "", s + "/src/top.tar.gz", false, false, false, false, 2), s + "/src");
    EXPECT_EQ(TargetFolderFor(s + "/src/", "", s + "/src/top.tar.gz", false, false, false, false, 4), s);
    EXPECT_EQ(TargetFolderFor(s + "/src/", "", s + "/src/top.tar.gz", false, false, false, false, 9), "");
    // A folder named after the archive, without its last extension.
    EXPECT_EQ(
        TargetFolderFor("", "", s + "/src/top.tar.gz", true, true, false, true, 0), s + "/src/top.tar/");
    EXPECT_TRUE(fs::is_directory(s + "/src/top.tar"));

    EXPECT_EQ(RootFolderOf(s + "/src/a/b/x.txt", 2, false), s + "/src/a/b");
    EXPECT_EQ(RootFolderOf(s + "/data/photos", 2, true), s + "/data/");
    EXPECT_EQ(RootFolderOf(s + "/data/photos/", 4, false), s + "/data/photos");
    EXPECT_EQ(RootFolderOf(s + "/data/photos", 4, true), s + "/data/photos/");
    EXPECT_EQ(RootFolderOf("   ", 4, true), "");
    EXPECT_EQ(RootFolderOf("/x.txt", 0, false), "/");
}

TEST_F(OptionsTest, StringListsKeepTheirEntries)
{
    StringListSection::Save("AttachedFiles", { "/a/one.txt", "/a/two.txt", "/a/three.txt" });
    StringListSection::Save("AttachedFiles", {}); // an empty list keeps the stored one
    std::vector<std::string> list { "kept" };
    StringListSection::Load("AttachedFiles", list);
    EXPECT_EQ(list, (std::vector<std::string> { "kept", "/a/one.txt", "/a/two.txt", "/a/three.txt" }));

    // A shorter list leaves the keys beyond its count alone, and they are not loaded.
    StringListSection::Save("AttachedFiles", { "/b/new.txt" });
    EXPECT_EQ(ReadSettingString("", "AttachedFiles", "2", ""), "/a/three.txt");
    list.clear();
    StringListSection::Load("AttachedFiles", list);
    EXPECT_EQ(list, (std::vector<std::string> { "/b/new.txt" }));

    // Blank entries are skipped; a huge count only reads what is there.
    WriteTextFile(
        SettingsFile(), "[LastSavePath]\nLastSavePathCount=2147483647\n0=/p\n1=   \n00=/no\n7=/q\n");
    list.clear();
    StringListSection::Load("LastSavePath", list);
    EXPECT_EQ(list, (std::vector<std::string> { "/p", "/q" }));
}

} // namespace

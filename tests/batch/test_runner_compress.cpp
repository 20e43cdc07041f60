// The compression runner on real folder trees: every shell command code, the batch job's
// options, passwords and their report, attachments and comment, cancel.
#include "batch/CompressRunner.h"
#include "batch/ErrorLog.h"
#include "batch/PasswordReport.h"
#include "batch/UConvertorOption.h"
#include "common/ExternalTools.h"
#include "test_runner_support.h"

namespace {

using namespace rt;

// data/ f1.txt f2.txt notes.doc
//       a/ a1.txt a2.doc
//       b/ c/ c1.txt          (b holds only a subfolder)
class CompressRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteText(S.Work("data/f1.txt"), "first file");
        WriteText(S.Work("data/f2.txt"), "second file");
        WriteText(S.Work("data/notes.doc"), "notes");
        WriteText(S.Work("data/a/a1.txt"), "a one");
        WriteText(S.Work("data/a/a2.doc"), "a two");
        WriteText(S.Work("data/b/c/c1.txt"), "c one");
    }

    std::string W(const std::string& rel) const { return S.Work(rel); }
    std::vector<std::string> Zips() const { return FilesBelow(S.Work(), ".zip"); }

    TScratch S;
    TRecordingCompressView View;
    TCompressRunner Runner { View };
};

struct TCommandCase {
    uint8_t Code;
    std::vector<std::string> Items; // below work/
    std::map<std::string, std::vector<std::string>> Archives; // archive below work/ -> entries
};

TEST_F(CompressRunnerTest, ShellCommandsLeaveTheirArchivesInTheirPlaces)
{
    const std::vector<TCommandCase> cases = {
        // addtofile: all into one archive in the folder of the first item.
        { 2, { "data/f1.txt", "data/f2.txt" }, { { "data/data.zip", { "f1.txt", "f2.txt" } } } },
        { 2, { "data/f1.txt" }, { { "data/f1.zip", { "f1.txt" } } } },
        // A single folder: the archive lies beside it, subfolders stored relative to it.
        { 2, { "data/a" }, { { "data/a.zip", { "a1.txt", "a2.doc" } } } },
        { 3, { "data/b" }, { { "data/b.zip", { "c/", "c/c1.txt" } } } },
        { 3, { "data/f1.txt", "data/a" }, { { "data/data.zip", { "a/a1.txt", "a/a2.doc", "f1.txt" } } } },
        // dirtozipbatch: one archive inside every folder that directly holds files.
        { 7, { "data" },
            { { "data/data.zip", { "f1.txt", "f2.txt", "notes.doc" } },
                { "data/a/a.zip", { "a1.txt", "a2.doc" } }, { "data/b/c/c.zip", { "c1.txt" } } } },
        // dirtozip: the selected folders and the folders directly in them, no deeper.
        { 8, { "data/a", "data" },
            { { "data/a/a.zip", { "a1.txt", "a2.doc" } },
                { "data/data.zip", { "f1.txt", "f2.txt", "notes.doc" } } } },
        // filetozipbatch: every file, also in subfolders, into an archive beside it.
        { 10, { "data/a", "data/b" },
            { { "data/a/a1.zip", { "a1.txt" } }, { "data/a/a2.zip", { "a2.doc" } },
                { "data/b/c/c1.zip", { "c1.txt" } } } },
        // filetozip: the folder's own files only, and files given directly.
        { 11, { "data/a", "data/f1.txt" },
            { { "data/a/a1.zip", { "a1.txt" } }, { "data/a/a2.zip", { "a2.doc" } },
                { "data/f1.zip", { "f1.txt" } } } },
    };
    for (const TCommandCase& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.Code) + " on " + c.Items.front());
        std::vector<std::string> items;
        for (const std::string& i : c.Items)
            items.push_back(W(i));
        Runner.RunCompressCommand(c.Code, items);

        std::vector<std::string> expected;
        for (const auto& [archive, entries] : c.Archives) {
            expected.push_back(archive);
            EXPECT_EQ(ReadZip(W(archive)).Names, Sorted(entries)) << archive;
            EXPECT_EQ(ReadZip(W(archive)).Comment, "") << "no comment unless the user wrote one";
        }
        // The independent readers agree that there is none.
        for (const auto& [tool, comment] : twtest::CommentsSeenByPeers(W(c.Archives.begin()->first)))
            EXPECT_EQ(comment, "") << tool;
        EXPECT_EQ(Zips(), Sorted(expected));
        EXPECT_TRUE(View.Infos.empty());
        EXPECT_EQ(View.ShownStates.back(), false) << "the window is hidden after the run";
        for (const std::string& z : Zips())
            fs::remove(W(z));
    }
}

TEST_F(CompressRunnerTest, FolderRunsPackEveryFolderOnceAndPassOverHiddenOnes)
{
    WriteText(W("data/.git/config"), "hidden");
    WriteText(W("data/b/c/d/d1.txt"), "deep");
    Runner.RunCompressCommand(7, { W("data") });
    EXPECT_EQ(Zips(), Sorted({ "data/data.zip", "data/a/a.zip", "data/b/c/c.zip", "data/b/c/d/d.zip" }));
    // Each folder's archive was written once: one entry per file, nothing replaced twice.
    EXPECT_EQ(ReadZip(W("data/b/c/c.zip")).Names, std::vector<std::string>({ "c1.txt" }));
}

TEST_F(CompressRunnerTest, MailCommandsHandOverATemporaryArchiveAndKeepTheUsersOwn)
{
    // The user's own archive beside the folder must survive a mail run on that folder.
    WriteText(W("data/a.zip"), "not to be touched");
    Runner.RunCompressCommand(5, { W("data/a") });
    ASSERT_EQ(View.Mailed.size(), 1u);
    EXPECT_EQ(fs::path(View.Mailed[0]).filename(), "a.zip");
    EXPECT_EQ(View.Mailed[0].rfind(S.Tmp(), 0), 0u) << View.Mailed[0];
    EXPECT_EQ(View.MailedEntries, Sorted({ "a1.txt", "a2.doc" }));
    EXPECT_EQ(ReadText(W("data/a.zip")), "not to be touched");

    Runner.RunCompressCommand(4, { W("data/f1.txt"), W("data/f2.txt") });
    ASSERT_EQ(View.Mailed.size(), 2u);
    EXPECT_EQ(fs::path(View.Mailed[1]).filename(), "data.zip");
    EXPECT_EQ(View.MailedEntries, Sorted({ "f1.txt", "f2.txt" }));
    // Nothing of either run is left in the temporary folder.
    EXPECT_TRUE(FilesBelow(S.Tmp()).empty());
    EXPECT_TRUE(fs::is_empty(S.Tmp()));
    EXPECT_EQ(Zips(), std::vector<std::string>({ "data/a.zip" }));

    // Without a mail program the command ends silently and leaves no archive behind.
    View.MailFails = true;
    Runner.RunCompressCommand(4, { W("data/f1.txt") });
    ASSERT_EQ(View.Mailed.size(), 3u);
    EXPECT_EQ(fs::path(View.Mailed[2]).filename(), "f1.zip");
    EXPECT_TRUE(fs::is_empty(S.Tmp()));
    EXPECT_TRUE(View.Infos.empty() && View.Errors.empty());
}

TEST_F(CompressRunnerTest, NamesWithoutAnOemFormAreKeptExactly)
{
    WriteText(W("intl/日本語 €.txt"), "x");
    WriteText(W("intl/café.txt"), "y");
    Runner.RunCompressCommand(2, { W("intl") });
    EXPECT_EQ(ReadZip(W("intl.zip")).Names, Sorted({ "café.txt", "日本語 €.txt" }));
}

TEST_F(CompressRunnerTest, EntriesCarryUnixModesAndUtf8NamesUnlessOemNamesAreSet)
{
    WriteText(W("unix/run.sh"), "#!/bin/sh\n");
    ::chmod(W("unix/run.sh").c_str(), 0755);
    WriteText(W("unix/café.txt"), "y");
    for (const bool oemNames : { false, true }) {
        SCOPED_TRACE(oemNames ? "WriteOemNames=1" : "default");
        if (oemNames)
            WriteText(S.Cfg() + "/VLM/tarnwell/tarnwell.ini", "[Default]\nWriteOemNames=1\n");
        fs::remove(W("unix.zip"));
        Runner.RunCompressCommand(2, { W("unix") });
        TvmDeCompressEx reader;
        reader.SetZipName(W("unix.zip"));
        reader.ReadArchive();
        ASSERT_EQ(reader.EntryCount(), 2);
        for (int i = 0; i < 2; ++i) {
            const TZipHeaderInfo& h = *reader.EntryHeader(i);
            EXPECT_EQ(h.VersionMadeBy >> 8, 3);
            if (h.FileName() == "run.sh") {
                EXPECT_EQ(h.ExternalAttributes, (0100755u << 16) | 0x20);
            } else {
                EXPECT_EQ(h.FileName(), "café.txt");
                EXPECT_EQ((h.GeneralFlags & 0x0800) != 0, !oemNames);
            }
        }
    }
}

TEST_F(CompressRunnerTest, FollowingLinksPassesOverALinkToAFolderAndLogsIt)
{
    WriteText(W("linked/file.txt"), "f");
    WriteText(W("target/inside.txt"), "t");
    ASSERT_EQ(::symlink("../target", W("linked/to-folder").c_str()), 0);
    for (const bool follow : { false, true }) {
        SCOPED_TRACE(follow ? "FollowLinks=1" : "default");
        if (follow)
            WriteText(S.Cfg() + "/VLM/tarnwell/tarnwell.ini", "[Default]\nFollowLinks=1\n");
        fs::remove(W("linked.zip"));
        Runner.RunCompressCommand(3, { W("linked") });
        const std::vector<std::string> names = ReadZip(W("linked.zip")).Names;
        if (!follow) {
            // Stored as the link itself, nothing to report.
            EXPECT_EQ(names, Sorted({ "file.txt", "to-folder" }));
            EXPECT_FALSE(fs::exists(ErrorLogFile()));
            continue;
        }
        EXPECT_EQ(names, Sorted({ "file.txt" }));
        ASSERT_TRUE(fs::exists(ErrorLogFile()));
        const std::string log = ReadText(ErrorLogFile());
        EXPECT_NE(log.find(W("linked/to-folder") + "  skipped [ Symbolic link to a folder, not followed ]"),
            std::string::npos)
            << log;
    }
}

TEST_F(CompressRunnerTest, DialogCommandsProposeANameAndStopWhenCancelled)
{
    Runner.RunCompressCommand(1, { W("data/f1.txt"), W("data/f2.txt") });
    ASSERT_EQ(View.DialogProposals.size(), 1u);
    EXPECT_EQ(View.DialogProposals[0], W("data/data.zip"));
    EXPECT_TRUE(Zips().empty());
    EXPECT_TRUE(View.ShownStates.empty()) << "a cancelled dialog shows no progress";

    // Confirmed: the dialog's choices decide (here: each folder to its own archive).
    View.AddToArchive = [](TCompressSettings& s, uint8_t code) {
        EXPECT_EQ(code, 6);
        s.SetProcessMod(2);
        s.SetTargetOption(0);
        s.SetSourceListOption(4);
        s.SetIncludeAllSubFolders(true);
        return true;
    };
    Runner.RunCompressCommand(6, { W("data") });
    EXPECT_EQ(Zips(), Sorted({ "data/data.zip", "data/a/a.zip", "data/b/c/c.zip" }));
    EXPECT_EQ(View.DialogProposals[1], W("data.zip"));

    // "addto" keeps the dialog's subfolder choice for a selected folder, and its name.
    View.AddToArchive = [&](TCompressSettings& s, uint8_t code) {
        EXPECT_EQ(code, 1);
        s.SetProcessMod(0);
        s.SetTargetOption(0);
        s.SetSourceListOption(4);
        s.SetIncludeAllSubFolders(false);
        s.SetFullTargetZipName(W("out/picked"));
        return true;
    };
    for (const std::string& z : Zips())
        fs::remove(W(z));
    fs::create_directories(W("out"));
    Runner.RunCompressCommand(1, { W("data") });
    EXPECT_EQ(ReadZip(W("out/picked.zip")).Names, Sorted({ "f1.txt", "f2.txt", "notes.doc" }));
}

TEST_F(CompressRunnerTest, RandomPasswordsDifferPerArchiveAndAreAllReported)
{
    // The comment typed in the Add-to dialog is the user's own; a Comment.txt lying beside the
    // program (another user's, in a shared copy) never reaches this user's archives.
    WriteText(S.Root.string() + "/cfg/VLM/tarnwell/Comment.txt", "Packed by the night shift");
    WriteText(S.Root.string() + "/data/Comment.txt", "Another user's comment");
    WriteText(W("extra/terms.txt"), "attached terms");
    StringListSection::Save("AttachedFiles", { W("extra/terms.txt"), W("extra/missing.txt") });
    // As the Add-to-archive dialog fills the record for "each file" with random passwords.
    View.AddToArchive = [](TCompressSettings& s, uint8_t) {
        s.SetProcessMod(1);
        s.SetPasswordOption(4);
        s.SetAttachedFileCount(1);
        return true;
    };
    Runner.RunCompressCommand(9, { W("data/f1.txt"), W("data/f2.txt"), W("data/notes.doc") });

    EXPECT_EQ(Zips(), Sorted({ "data/f1.zip", "data/f2.zip", "data/notes.zip" }));
    ASSERT_EQ(View.Opened.size(), 1u) << "the report is opened at the end";
    EXPECT_EQ(fs::path(View.Opened[0]).parent_path(), S.Root / "cfg" / "VLM" / "tarnwell" / "Password");
    EXPECT_FALSE(fs::exists(S.Root / "data" / "Password")) << "no passwords beside the program";
    const auto rows = ReportRows(View.Opened[0]);
    ASSERT_EQ(rows.size(), 3u);
    std::set<std::string> passwords;
    for (const auto& [archive, password] : rows) {
        SCOPED_TRACE(archive);
        passwords.insert(password);
        EXPECT_EQ(password.size(), 15u);
        const TArchiveView v = ReadZip(archive);
        const std::string own = fs::path(archive).stem().string()
            + (archive.find("notes") != std::string::npos ? ".doc" : ".txt");
        EXPECT_EQ(v.Names, Sorted({ own, "terms.txt" }));
        EXPECT_TRUE(v.Encrypted.at(own));
        EXPECT_FALSE(v.Encrypted.at("terms.txt")) << "attached files are not encrypted";
        EXPECT_EQ(v.Comment, "Packed by the night shift");
        const std::string dest = S.Root.string() + "/check/" + fs::path(archive).stem().string();
        EXPECT_EQ(ExtractedText(archive, password, own, dest), ReadText(W("data/" + own)));
        EXPECT_EQ(ReadText(dest + "/terms.txt"), "attached terms");
    }
    EXPECT_EQ(passwords.size(), 3u) << "every archive has its own password";
    // The copies of attached files are gone.
    EXPECT_TRUE(fs::is_empty(S.Tmp()));
}

TEST_F(CompressRunnerTest, ReportThatCannotBeOpenedIsRaised)
{
    View.ShellOpenWorks = false;
    TCompressSettings settings("", "TempZipOptions");
    settings.SetPasswordOption(4);
    settings.SetProcessMod(1);
    settings.SetSourceListOption(0);
    EXPECT_THROW(Runner.RunCompressJob({ W("data/f1.txt") }, settings), std::runtime_error);
    EXPECT_TRUE(Exists(W("data/f1.zip")));
}

TEST_F(CompressRunnerTest, TypeListsDecideWhatIsPacked)
{
    struct TCase {
        std::string Types, Exclusions;
        std::vector<std::string> Entries;
    };
    const std::vector<TCase> cases = {
        // "*.*" alone is no filter, so the exclusions apply.
        { "*.*", "*.doc", { "a/", "a/a1.txt", "b/", "b/c/", "b/c/c1.txt", "f1.txt", "f2.txt" } },
        { "", "*.doc,f?.txt", { "a/", "a/a1.txt", "b/", "b/c/", "b/c/c1.txt" } },
        // With types the exclusions are ignored.
        { "*.doc", "*.doc", { "a/", "a/a2.doc", "b/", "b/c/", "notes.doc" } },
        { "*.txt;*.doc", "*.txt",
            { "a/", "a/a1.txt", "a/a2.doc", "b/", "b/c/", "b/c/c1.txt", "f1.txt", "f2.txt", "notes.doc" } },
    };
    fs::create_directories(W("out"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Types + " / " + c.Exclusions);
        TCompressSettings settings("", "TempZipOptions");
        settings.SetProcessMod(0);
        settings.SetSourceListOption(4);
        settings.SetIncludeAllSubFolders(true);
        settings.SetFirstItem(W("data"));
        settings.SetFullTargetZipName(W("out/types"));
        settings.SetProcessFileTypeList(c.Types);
        settings.SetExclusionList(c.Exclusions);
        Runner.RunCompressJob({ W("data") }, settings);
        EXPECT_EQ(ReadZip(W("out/types.zip")).Names, Sorted(c.Entries));
        fs::remove(W("out/types.zip"));
    }
    // Several items: each is kept only when its name matches a type.
    TCompressSettings settings("", "TempZipOptions");
    settings.SetFullTargetZipName(W("out/some.zip"));
    settings.SetProcessFileTypeList("*.doc");
    Runner.RunCompressJob({ W("data/f1.txt"), W("data/notes.doc") }, settings);
    EXPECT_EQ(ReadZip(W("out/some.zip")).Names, std::vector<std::string>({ "notes.doc" }));
}

TEST_F(CompressRunnerTest, FreshenThatFindsNothingLeavesArchivesAsTheyWere)
{
    Runner.RunCompressCommand(2, { W("data/f1.txt"), W("data/f2.txt") });
    const std::string before = ReadText(W("data/data.zip"));
    ASSERT_FALSE(before.empty());

    TCompressSettings settings("", "TempZipOptions");
    settings.SetZipAction(2);
    settings.SetFullTargetZipName(W("data/data.zip"));
    Runner.RunCompressJob({ W("data/notes.doc") }, settings);
    EXPECT_EQ(ReadText(W("data/data.zip")), before);

    // A job that writes nothing leaves no empty archive behind.
    settings.SetFullTargetZipName(W("data/fresh.zip"));
    Runner.RunCompressJob({ W("data/notes.doc") }, settings);
    EXPECT_FALSE(Exists(W("data/fresh.zip")));
}

TEST_F(CompressRunnerTest, AnArchiveIsNeverPackedIntoItself)
{
    Runner.RunCompressCommand(11, { W("data/a") });
    const std::string before = ReadText(W("data/a/a1.zip"));
    // The second run meets the archives of the first: a1.zip would be its own target.
    Runner.RunCompressCommand(11, { W("data/a") });
    EXPECT_EQ(ReadText(W("data/a/a1.zip")), before);
    EXPECT_EQ(ReadZip(W("data/a/a1.zip")).Names, std::vector<std::string>({ "a1.txt" }));
}

TEST_F(CompressRunnerTest, ForcedNewArchiveReplacesTheOldOne)
{
    fs::create_directories(W("out"));
    TCompressSettings settings("", "TempZipOptions");
    settings.SetFullTargetZipName(W("out/x.zip"));
    Runner.RunCompressJob({ W("data/f1.txt") }, settings);
    Runner.RunCompressJob({ W("data/f2.txt") }, settings);
    EXPECT_EQ(ReadZip(W("out/x.zip")).Names, Sorted({ "f1.txt", "f2.txt" }));
    settings.SetIsForcedCreateNewZip(true);
    Runner.RunCompressJob({ W("data/notes.doc") }, settings);
    EXPECT_EQ(ReadZip(W("out/x.zip")).Names, std::vector<std::string>({ "notes.doc" }));
}

TEST_F(CompressRunnerTest, MovingFilesDeletesThemButNeverTheArchive)
{
    TCompressSettings settings("", "TempZipOptions");
    settings.SetDeleteSourceFileWhenDone(true);
    settings.SetFullTargetZipName(W("data/a/a.zip"));
    settings.SetIncludeAllSubFolders(true);
    settings.SetSourceListOption(4);
    settings.SetFirstItem(W("data/a"));
    Runner.RunCompressJob({ W("data/a") }, settings);
    EXPECT_EQ(ReadZip(W("data/a/a.zip")).Names, Sorted({ "a1.txt", "a2.doc" }));
    EXPECT_EQ(FilesBelow(W("data/a")), std::vector<std::string>({ "a.zip" }));
}

TEST_F(CompressRunnerTest, CancelEndsTheRunItWasPressedInOnly)
{
    int files = 0;
    View.OnFile = [&](const std::string&) {
        if (++files == 1)
            View.Cancel = true;
    };
    Runner.RunCompressCommand(11, { W("data/f1.txt"), W("data/f2.txt"), W("data/notes.doc") });
    // The file being added when Cancel was pressed is kept; nothing after it is packed.
    EXPECT_EQ(Zips(), std::vector<std::string>({ "data/f1.zip" }));
    EXPECT_EQ(View.ProcessingTexts.back(), "Adding ...");

    View.OnFile = nullptr;
    Runner.RunCompressCommand(11, { W("data/f2.txt"), W("data/notes.doc") });
    EXPECT_EQ(Zips(), Sorted({ "data/f1.zip", "data/f2.zip", "data/notes.zip" }));
}

TEST_F(CompressRunnerTest, ArchiveNames)
{
    TCompressSettings s("", "TempZipOptions");
    s.SetFirstItem(W("data/f1.txt"));
    EXPECT_EQ(Runner.AllInOneArchiveName(s, W("data/f1.txt"), true), W("data/f1.zip"));
    EXPECT_EQ(Runner.AllInOneArchiveName(s, W("data/f1.txt"), false), W("data/data.zip"));
    EXPECT_EQ(Runner.AllInOneArchiveName(s, W("data/a/*.*"), true), W("data/a/a.zip"));
    s.SetFullTargetZipName("  " + W("out/Named.ZIP") + " ");
    EXPECT_EQ(Runner.AllInOneArchiveName(s, W("data/f1.txt"), true), W("out/Named.ZIP"));
    s.SetFullTargetZipName(W("out/named.tar"));
    EXPECT_EQ(Runner.ItemArchiveName(s, W("data/f1.txt")), W("out/named.tar.zip"));
    s.SetProcessMod(1);
    EXPECT_EQ(Runner.ItemArchiveName(s, W("data/f1.txt")), W("data/f1.zip"));
    // An appointed folder, with the source folders below the root rebuilt there (created).
    s.SetTargetOption(3);
    s.SetTargetPath(W("out"));
    s.SetFirstItem(W("data"));
    s.SetSourceListOption(4);
    EXPECT_EQ(Runner.ItemArchiveName(s, W("data/a/a1.txt")), W("out/a/a1.zip"));
    EXPECT_TRUE(fs::is_directory(W("out/a")));
}

TEST(RunnerPatterns, SplitAndMatch)
{
    EXPECT_EQ(SplitPatternList(" *.txt, *.doc;"), std::vector<std::string>({ "*.txt", " *.doc" }));
    EXPECT_EQ(SplitPatternList(""), std::vector<std::string>());
    EXPECT_TRUE(ProcessTypesOf("*.*").empty());
    EXPECT_TRUE(ProcessTypesOf(" * ").empty());
    EXPECT_TRUE(ProcessTypesOf("*.").empty());
    EXPECT_EQ(ProcessTypesOf("*.*;*.txt").size(), 2u);
    EXPECT_TRUE(MatchWildcard("*.TXT", "/x/Y/a.txt"));
    EXPECT_FALSE(MatchWildcard("y*", "/x/y/a.txt"));
    EXPECT_TRUE(MatchWildcard("*/y/*", "/x/y/a.txt"));
    EXPECT_TRUE(MatchWildcard("<a-c>?.txt", "/x/b1.txt"));
    EXPECT_FALSE(MatchWildcard("<!a-c>?.txt", "/x/b1.txt"));
}

} // namespace

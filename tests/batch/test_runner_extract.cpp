// The extraction runner on real folder trees: every shell command code, the overwrite and
// password prompts, "Error.log", damaged archives, viewing one entry.
#include "batch/ErrorLog.h"
#include "batch/ExtractRunner.h"
#include "test_runner_support.h"

#include <regex>

namespace {

using namespace rt;

// Shared contents of the test archives: five entries, one of them the data-less folder "docs/", so
// extracting all of them counts 5 while only four files appear on disk.
const std::vector<std::pair<std::string, std::string>> kEntries = {
    { "a.txt", "alpha" },
    { "README", "read me" },
    { "docs/", "" },
    { "docs/LICENSE", "licence" },
    { "docs/guide.doc", "guide" },
};

// Each test gets a scratch area S, a recording view that scripts the answers to prompts and
// records what the runner shows, and a runner bound to that view. Members are built in declaration
// order, so View must stay declared before Runner, which takes it in its initializer.
class ExtractRunnerTest : public ::testing::Test {
protected:
    // Absolute path of rel below the scratch work folder; W("") is the work folder itself, which
    // some tests wipe and refill.
    std::string W(const std::string& rel) const { return S.Work(rel); }
    // Extraction straight into work/rel, without a folder named after the archive.
    void IntoFolder(TDecompressSettings& settings, const std::string& rel) const
    {
        settings.SetTargetOption(3);
        settings.SetTargetPath(W(rel));
        settings.SetMakeDirByFileName(false);
    }
    // Splits Error.log at its newlines so tests can check the number of lines and the text of the
    // last one.
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadText(ErrorLogFile()));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    TScratch S;
    TRecordingExtractView View;
    TExtractRunner Runner { View };
};

// One shell command run: its code, the items passed to it, and the full sorted file list expected
// below work/ afterwards, including the source archives and the stray .rar, which all stay in
// place.
struct TCommandCase {
    uint8_t Code;
    std::vector<std::string> Items; // below work/
    std::vector<std::string> Files; // every file below work/ afterwards
};

TEST_F(ExtractRunnerTest, ShellCommandsExtractIntoTheirFolders)
{
    // Archives at two depths below x and one in y, so the commands that include subfolders (18,
    // 19) can be told apart from those that don't (15 on "x" reaches only x/a.zip).
    const std::vector<std::string> zips = { "x/a.zip", "x/sub/b.zip", "y/c.zip" };
    // Adds the inputs to the extracted files and sorts the result to match the order FilesBelow
    // gives; extra is taken by value so it can be appended to.
    auto all = [&](std::vector<std::string> extra) {
        extra.insert(extra.end(), zips.begin(), zips.end());
        extra.push_back("x/notes.rar");
        return Sorted(extra);
    };
    // Files one extraction of kEntries leaves under folder; "docs/" is absent because the expected
    // listings hold files only, never folders.
    auto content = [](const std::string& folder) {
        std::vector<std::string> v;
        for (const char* f : { "a.txt", "README", "docs/LICENSE", "docs/guide.doc" })
            v.push_back(folder + f);
        return v;
    };
    auto join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> v;
        for (auto& p : parts)
            v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    const std::vector<TCommandCase> cases = {
        // extracthere: into the folder of the first item.
        { 13, { "x/a.zip" }, all(content("x/")) },
        { 13, { "x/notes.rar", "x/a.zip" }, all(content("x/")) },
        // extractsamefolder: each into its own folder.
        { 14, { "x/sub/b.zip", "y/c.zip" }, all(join({ content("x/sub/"), content("y/") })) },
        // extracttofilefolder: a new folder named after each archive.
        { 15, { "x/a.zip", "y/c.zip" }, all(join({ content("x/a/"), content("y/c/") })) },
        // A folder without its subfolders.
        { 15, { "x" }, all(content("x/a/")) },
        // extractallhere: into the folder of the first archive found.
        { 17, { "x" }, all(content("x/")) },
        { 17, { "x/sub" }, all(content("x/sub/")) },
        // extractallsamefolder and extractallfilefolder: subfolders included.
        { 18, { "x" }, all(join({ content("x/"), content("x/sub/") })) },
        { 19, { "x" }, all(join({ content("x/a/"), content("x/sub/b/") })) },
    };
    // Each case rebuilds the work tree from nothing, so no output of an earlier case can satisfy a
    // later one.
    for (const TCommandCase& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.Code) + " on " + c.Items.front());
        fs::remove_all(W(""));
        for (const std::string& z : zips)
            MakeZip(W(z), kEntries);
        // A file the runner must pass over quietly: the second case lists it first, yet the output
        // still lands in x/ and View.Errors stays empty.
        WriteText(W("x/notes.rar"), "not an archive of ours");
        std::vector<std::string> items;
        for (const std::string& i : c.Items)
            items.push_back(W(i));
        Runner.RunExtractCommand(c.Code, false, items);
        EXPECT_EQ(FilesBelow(W("")), c.Files);
        EXPECT_TRUE(View.Errors.empty());
    }
    // The last window state the view recorded is hidden, once every case has run.
    EXPECT_EQ(View.ShownStates.back(), false);
}

// With a folder per archive and the filter "*.txt", the only entry "only.doc" is filtered out; the
// count is 0, the new folder x/a is removed again and the archive itself stays.
TEST_F(ExtractRunnerTest, FolderMadeForAnArchiveGoesWhenNothingCameOut)
{
    MakeZip(W("x/a.zip"), { { "only.doc", "d" } });
    TDecompressSettings settings("", "TempUnZipOptions");
    settings.SetMakeDirByFileName(true);
    settings.SetExtractFileTypeList("*.txt");
    EXPECT_EQ(Runner.ExtractArchive(&settings, W("x/a.zip")), 0);
    EXPECT_FALSE(Exists(W("x/a")));
    EXPECT_TRUE(Exists(W("x/a.zip")));

    // The shell command to a folder named after the archive, whose only entry needs a
    // password nobody gives: the new folder goes again.
    WriteText(W("stage/s.txt"), "secret");
    MakeEncryptedZip(W("y/locked.zip"), W("stage"), "pw");
    // Code 15 makes y/locked; the view has no password answers, so its single prompt is refused,
    // nothing is written and the folder goes.
    Runner.RunExtractCommand(15, false, { W("y/locked.zip") });
    EXPECT_EQ(View.PasswordPrompts.size(), 1u);
    EXPECT_EQ(FilesBelow(W("y")), std::vector<std::string>({ "locked.zip" }));
    EXPECT_FALSE(Exists(W("y/locked")));
}

TEST_F(ExtractRunnerTest, ExtractAllHereGathersInTheFolderOfTheFirstArchiveFound)
{
    MakeZip(W("x/a.zip"), { { "from-a.txt", "a" } });
    MakeZip(W("x/sub/b.zip"), { { "from-b.txt", "b" } });
    // Both archives' contents gather in x, the folder of a.zip; b.zip's output does not stay in
    // x/sub.
    Runner.RunExtractCommand(17, false, { W("x") });
    EXPECT_EQ(FilesBelow(W("x")), Sorted({ "a.zip", "from-a.txt", "from-b.txt", "sub/b.zip" }));

    // No archive directly in y: the first one found below it decides.
    MakeZip(W("y/s1/c.zip"), { { "from-c.txt", "c" } });
    MakeZip(W("y/s2/d.zip"), { { "from-d.txt", "d" } });
    // Neither archive lies directly in y; both outputs end in s1, the folder of c.zip, so the
    // first archive found decides one target for all of them.
    Runner.RunExtractCommand(17, false, { W("y") });
    EXPECT_EQ(FilesBelow(W("y")), Sorted({ "s1/c.zip", "s1/from-c.txt", "s1/from-d.txt", "s2/d.zip" }));
}

TEST_F(ExtractRunnerTest, BlankOrAllPatternsTakeNamesWithoutADot)
{
    MakeZip(W("x/a.zip"), kEntries);
    // An empty list, "*.*" and " * " all act as no filter: README, which has no dot, comes out
    // too, and the count of 5 includes the docs/ folder entry.
    for (const std::string& list : { std::string(), std::string("*.*"), std::string(" * ") }) {
        SCOPED_TRACE("'" + list + "'");
        fs::remove_all(W("out"));
        TDecompressSettings settings("", "TempUnZipOptions");
        IntoFolder(settings, "out");
        settings.SetExtractFileTypeList(list);
        EXPECT_EQ(Runner.ExtractArchive(&settings, W("x/a.zip")), 5);
        EXPECT_EQ(FilesBelow(W("out")), Sorted({ "README", "a.txt", "docs/LICENSE", "docs/guide.doc" }));
    }
    fs::remove_all(W("out"));
    TDecompressSettings settings("", "TempUnZipOptions");
    IntoFolder(settings, "out");
    // With folders not recreated, docs/guide.doc lands as out/guide.doc; README is matched by its
    // plain name in the pattern list.
    settings.SetRecreateDirsWhenExtract(false);
    Runner.ExtractWithTypes(&settings, W("x/a.zip"), { "*.doc", "README" });
    EXPECT_EQ(FilesBelow(W("out")), Sorted({ "README", "guide.doc" }));
}

TEST(ExtractPatterns, ListsSplitAtSemicolonsCommasOrLines)
{
    using V = std::vector<std::string>;
    // An empty list and "*.*" both give no patterns at all, which the extraction treats as taking
    // every entry.
    EXPECT_EQ(TExtractRunner::ExtractPatternsOf(""), V());
    EXPECT_EQ(TExtractRunner::ExtractPatternsOf("*.*"), V());
    // A comma is a ";", and the piece after it keeps its blank.
    EXPECT_EQ(TExtractRunner::ExtractPatternsOf("*.txt, *.doc"), V({ "*.txt", " *.doc" }));
    // A trailing ";" leaves no empty pattern behind.
    EXPECT_EQ(TExtractRunner::ExtractPatternsOf("*.txt;*.doc;"), V({ "*.txt", "*.doc" }));
    // A CR LF pair splits like ";" without an empty piece between the two characters.
    EXPECT_EQ(TExtractRunner::ExtractPatternsOf("*.txt\r\n*.doc"), V({ "*.txt", "*.doc" }));
}

TEST_F(ExtractRunnerTest, OverwritePromptAnswers)
{
    // Five files that all exist already; each case answers the prompts in its own way.
    const std::vector<std::pair<std::string, std::string>> five = { { "1.txt", "new1" }, { "2.txt", "new2" },
        { "3.txt", "new3" }, { "4.txt", "new4" }, { "5.txt", "new5" } };
    // Each entry's content is one character longer than "old", which the prompt sizes checked
    // below rely on.
    MakeZip(W("x/five.zip"), five);
    struct TCase {
        std::string Name;
        std::vector<uint8_t> Answers;
        size_t Prompts;
        std::vector<std::string> Files; // with their contents: name=content
    };
    // Answers are used one per prompt; a "to all" answer ends the prompting, so "yes to all" after
    // one No asks twice for five files. In "rename to all" the three Nos keep 1 to 3 old, and 4
    // and 5 come out as 4(1).txt and 5(1).txt beside the old ones.
    const std::vector<TCase> cases = {
        { "yes asks again", { oaYes, oaYes, oaNo, oaNo, oaYes }, 5,
            { "1.txt=new1", "2.txt=new2", "3.txt=old", "4.txt=old", "5.txt=new5" } },
        { "yes to all", { oaNo, oaYesToAll }, 2,
            { "1.txt=old", "2.txt=new2", "3.txt=new3", "4.txt=new4", "5.txt=new5" } },
        { "no to all", { oaYes, oaNoToAll }, 2,
            { "1.txt=new1", "2.txt=old", "3.txt=old", "4.txt=old", "5.txt=old" } },
        { "rename", { oaRename, oaNo, oaNo, oaNo, oaNo }, 5,
            { "1(1).txt=new1", "1.txt=old", "2.txt=old", "3.txt=old", "4.txt=old", "5.txt=old" } },
        { "rename to all", { oaNo, oaNo, oaNo, oaRenameToAll }, 4,
            { "1.txt=old", "2.txt=old", "3.txt=old", "4(1).txt=new4", "4.txt=old", "5(1).txt=new5",
                "5.txt=old" } },
        // Closing the prompt is "No".
        { "closed", {}, 5, { "1.txt=old", "2.txt=old", "3.txt=old", "4.txt=old", "5.txt=old" } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(W("out"));
        // Every entry already exists as "old" in out, so each one meets the prompt unless an
        // earlier "to all" answer covers it.
        for (const auto& [name, text] : five)
            WriteText(W("out/" + name), "old");
        View.OverwriteAnswers = c.Answers;
        // Prompts from the previous case are cleared here, since the view keeps appending to this
        // list.
        View.OverwritePrompts.clear();
        TDecompressSettings settings("", "TempUnZipOptions");
        IntoFolder(settings, "out");
        Runner.ExtractArchive(&settings, W("x/five.zip"));
        EXPECT_EQ(View.OverwritePrompts.size(), c.Prompts);
        std::vector<std::string> files;
        for (const std::string& f : FilesBelow(W("out")))
            files.push_back(f + "=" + ReadText(W("out/" + f)));
        EXPECT_EQ(files, c.Files);
    }
    // What the prompt is told.
    const TOverwritePrompt& p = View.OverwritePrompts.front();
    // front() is the first prompt of the last case ("closed"): the existing file holds "old" (3
    // bytes), the entry "new1" (4 bytes).
    EXPECT_EQ(p.ExistingFile, W("out/1.txt"));
    EXPECT_EQ(p.ExistingSize, 3);
    EXPECT_EQ(p.EntrySize, 4);
    EXPECT_EQ(p.EntryName, "1.txt");
    // Every "No" is a line in Error.log.
    const std::vector<std::string> log = LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find(W("out/5.txt") + "  skipped [ Overwrite option has been set to No ]"),
        std::string::npos)
        << log.back();
}

TEST_F(ExtractRunnerTest, RenameFindsTheFirstFreeNumber)
{
    WriteText(W("o/f.txt"), "");
    WriteText(W("o/f(1).txt"), "");
    WriteText(W("o/g(3).txt"), "");
    WriteText(W("o/noext"), "");
    // f(1).txt is taken as well, so 2 is the first free number.
    EXPECT_EQ(TExtractRunner::RenamedOutputName(W("o/f.txt")), W("o/f(2).txt"));
    // A numeric "(3)" ending is dropped before counting, so the search restarts at 1.
    EXPECT_EQ(TExtractRunner::RenamedOutputName(W("o/g(3).txt")), W("o/g(1).txt"));
    // Renaming f(1).txt also strips "(1)" and then finds f(1) taken, giving f(2).
    EXPECT_EQ(TExtractRunner::RenamedOutputName(W("o/f(1).txt")), W("o/f(2).txt"));
    EXPECT_EQ(TExtractRunner::RenamedOutputName(W("o/noext")), W("o/noext(1)"));
    // "(x)" is no number, so it stays part of the name and "(1)" is added after it.
    EXPECT_EQ(TExtractRunner::RenamedOutputName(W("o/h(x).txt")), W("o/h(x)(1).txt"));
}

TEST_F(ExtractRunnerTest, ArchiveIsNeverExtractedOverItself)
{
    // The inner entry has the archive's own name and is extracted into the same folder, x.
    MakeZip(W("x/a.zip"), { { "a.zip", "inner archive bytes" }, { "b.txt", "b" } });
    const std::string before = ReadText(W("x/a.zip"));
    View.OverwriteAnswers = { oaYesToAll };
    // Even under Yes to all, the entry named like the source archive is written as a(1).zip
    // without a prompt, and the archive is left byte for byte as before.
    Runner.RunExtractCommand(13, false, { W("x/a.zip") });
    EXPECT_TRUE(View.OverwritePrompts.empty()) << "no question for the archive itself";
    EXPECT_EQ(ReadText(W("x/a.zip")), before);
    EXPECT_EQ(ReadText(W("x/a(1).zip")), "inner archive bytes");
    EXPECT_EQ(ReadText(W("x/b.txt")), "b");
}

TEST_F(ExtractRunnerTest, PasswordPromptAndAlwaysSkip)
{
    WriteText(W("stage/one.txt"), "1");
    WriteText(W("stage/two.txt"), "2");
    WriteText(W("stage/three.txt"), "3");
    MakeEncryptedZip(W("x/secret.zip"), W("stage"), "right");

    // A wrong answer asks again; the right one opens every entry.
    View.PasswordAnswers = { { true, "wrong" }, { true, "right" } };
    TDecompressSettings settings("", "TempUnZipOptions");
    IntoFolder(settings, "out1");
    EXPECT_EQ(Runner.ExtractArchive(&settings, W("x/secret.zip")), 3);
    EXPECT_EQ(View.PasswordPrompts.size(), 2u);

    // "Always Skip": no more questions in this run, every entry logged as skipped.
    View.PasswordPrompts.clear();
    // "Always Skip" is asked once; the run then sets PasswordOption to 0, shows one info message,
    // logs a skip line for each of the three entries and leaves no out2 folder.
    View.PasswordAnswers = { { true, "", pfAlwaysSkip } };
    TDecompressSettings skip("", "TempUnZipOptions");
    IntoFolder(skip, "out2");
    EXPECT_EQ(Runner.ExtractArchive(&skip, W("x/secret.zip")), 0);
    EXPECT_EQ(View.PasswordPrompts.size(), 1u);
    EXPECT_EQ(skip.PasswordOption(), 0);
    ASSERT_EQ(View.Infos.size(), 1u);
    EXPECT_EQ(View.Infos[0].rfind("Invalid Password, cannot open:\n", 0), 0u) << View.Infos[0];
    EXPECT_FALSE(Exists(W("out2")));
    const std::vector<std::string> log = LogLines();
    ASSERT_EQ(log.size(), 3u);
    for (const std::string& line : log)
        EXPECT_NE(line.find("  skipped [ Password is incorrect ]"), std::string::npos) << line;

    // Cancelling the prompt skips that entry only; the next one asks again.
    View.PasswordPrompts.clear();
    View.Infos.clear();
    // The first prompt is cancelled: that entry is skipped with one info message, and the next
    // entry's prompt gets the right password, so 2 of 3 come out.
    View.PasswordAnswers = { { false, "" }, { true, "right" } };
    TDecompressSettings again("", "TempUnZipOptions");
    IntoFolder(again, "out3");
    EXPECT_EQ(Runner.ExtractArchive(&again, W("x/secret.zip")), 2);
    EXPECT_EQ(View.Infos.size(), 1u);

    // PasswordOption 0 never asks.
    View.PasswordPrompts.clear();
    TDecompressSettings never("", "TempUnZipOptions");
    // With PasswordOption 0 no prompt appears and none of the three encrypted entries is
    // extracted.
    never.SetPasswordOption(0);
    IntoFolder(never, "out4");
    EXPECT_EQ(Runner.ExtractArchive(&never, W("x/secret.zip")), 0);
    EXPECT_TRUE(View.PasswordPrompts.empty());
}

TEST_F(ExtractRunnerTest, ErrorLogLinesCarryDateTimeFiveSpacesAndText)
{
    // The newline inside the text becomes a blank, and the text follows the date and time after
    // five spaces.
    const std::string line = ErrorLogLine("some\ntext", 0);
    const std::regex shape(R"(^\S.* \S+     some text$)");
    EXPECT_TRUE(std::regex_match(line, shape)) << line;
    AppendErrorLog("first");
    AppendErrorLog("second");
    // The log lives under the scratch configuration folder, in VLM/tarnwell.
    EXPECT_EQ(ErrorLogFile(), S.Cfg() + "/VLM/tarnwell/Error.log");
    const std::vector<std::string> log = LogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].substr(log[1].size() - 11), "     second");
    // Others get no read permission on the log file.
    EXPECT_EQ(fs::status(ErrorLogFile()).permissions() & fs::perms::others_read, fs::perms::none);
}

TEST_F(ExtractRunnerTest, DamagedArchiveStopsTheRunButNotTheNextOne)
{
    WriteText(W("x/bad.zip"), "this is no zip archive at all, just text that goes on for a while");
    MakeZip(W("x/good.zip"), { { "g.txt", "g" } });
    // The error for bad.zip ends this whole run: good.zip, listed after it, is not extracted.
    Runner.RunExtractCommand(13, false, { W("x/bad.zip"), W("x/good.zip") });
    ASSERT_EQ(View.Errors.size(), 1u);
    EXPECT_EQ(View.Errors[0],
        "Cannot open the file, it is not a valid archive.\r\nIf you downloaded it from the internet, try "
        "to download this file again.");
    EXPECT_FALSE(Exists(W("x/g.txt")));

    // The next run of the same process is not abandoned.
    Runner.RunExtractCommand(13, false, { W("x/good.zip") });
    EXPECT_TRUE(Exists(W("x/g.txt")));

    // With IgnoreError the damaged archive is passed over silently.
    fs::remove(W("x/g.txt"));
    TDecompressSettings settings("", "TempUnZipOptions");
    settings.SetIgnoreError(true);
    settings.SetMakeDirByFileName(false);
    // With IgnoreError the damaged archive adds no error (the count stays 1) and good.zip is
    // extracted.
    Runner.ExtractList(settings, { W("x/bad.zip"), W("x/good.zip") });
    EXPECT_EQ(View.Errors.size(), 1u);
    EXPECT_TRUE(Exists(W("x/g.txt")));
}

TEST_F(ExtractRunnerTest, CancelStopsAtTheCurrentArchive)
{
    MakeZip(W("x/a.zip"), kEntries);
    MakeZip(W("y/c.zip"), kEntries);
    int files = 0;
    // The view sets Cancel at the second file it is told of; only a.txt is kept in x, and y/c.zip
    // is never opened.
    View.OnFile = [&](const std::string&) {
        if (++files == 2)
            View.Cancel = true;
    };
    Runner.RunExtractCommand(14, false, { W("x/a.zip"), W("y/c.zip") });
    EXPECT_EQ(FilesBelow(W("x")), std::vector<std::string>({ "a.txt", "a.zip" }));
    EXPECT_EQ(FilesBelow(W("y")), std::vector<std::string>({ "c.zip" }));
    EXPECT_EQ(View.ProcessingTexts.back(), "User canceled - quitting ...");
}

TEST_F(ExtractRunnerTest, SourceArchiveIsDeletedOnlyAfterACompleteExtraction)
{
    MakeZip(W("x/a.zip"), { { "a.txt", "new" }, { "b.txt", "b" } });
    TDecompressSettings settings("", "TempUnZipOptions");
    settings.SetDeleteSourceFileWhenDone(true);
    settings.SetMakeDirByFileName(false);
    // One output exists and is not overwritten: the archive stays.
    WriteText(W("x/a.txt"), "old");
    // a.txt exists and no overwrite answer is scripted, so it is skipped; b.txt still comes out,
    // but the archive is kept because one entry was not written.
    Runner.ExtractArchive(&settings, W("x/a.zip"));
    EXPECT_TRUE(Exists(W("x/a.zip")));
    EXPECT_EQ(ReadText(W("x/b.txt")), "b");
    // With Yes to all in the settings every entry is written without a prompt, and only then is
    // the source archive deleted.
    settings.SetOverwriteAction(oaYesToAll);
    Runner.ExtractArchive(&settings, W("x/a.zip"));
    EXPECT_FALSE(Exists(W("x/a.zip")));
    EXPECT_EQ(ReadText(W("x/a.txt")), "new");
}

TEST_F(ExtractRunnerTest, ExtractDialogFirstForCode12)
{
    MakeZip(W("x/a.zip"), kEntries);
    // Code 12 with true shows the extract dialog first; the recording view's default dialog is
    // cancelled, so nothing is extracted. One archive opens the "single" kind with its folder.
    Runner.RunExtractCommand(12, true, { W("x/a.zip") });
    EXPECT_EQ(View.DialogKinds, std::vector<std::string>({ "single " + W("x/") }));
    EXPECT_EQ(FilesBelow(W("x")), std::vector<std::string>({ "a.zip" })) << "cancelled: nothing extracted";

    View.ExtractDialog = [&](TDecompressSettings& s) {
        s.SetTargetOption(3);
        s.SetTargetPath(W("chosen"));
        s.SetMakeDirByFileName(true);
        s.SetRebuildSourceStructure(false);
        s.SetExtractFileTypeList("*.txt");
        return true;
    };
    // A folder item opens the "batch" kind; the dialog's choices give chosen/a/a.txt: a folder
    // named after the archive, the "*.txt" filter, and the folders inside the source left out.
    Runner.RunExtractCommand(12, true, { W("x") });
    EXPECT_EQ(View.DialogKinds.back(), "batch");
    EXPECT_EQ(FilesBelow(W("chosen")), std::vector<std::string>({ "a/a.txt" }));
}

TEST_F(ExtractRunnerTest, ViewingOneEntry)
{
    MakeZip(W("x/a.zip"), { { "docs/a, b.txt", "comma" }, { "docs/a.txt", "plain" } });
    // The name with a comma and a blank is taken exactly; the entry is written into view without
    // its docs/ path and opened through the view, giving voShell.
    EXPECT_EQ(
        Runner.ExtractEntryForView(nullptr, W("x/a.zip"), false, true, W("view"), "docs/a, b.txt"), voShell);
    EXPECT_EQ(FilesBelow(W("view")), std::vector<std::string>({ "a, b.txt" }));
    ASSERT_EQ(View.Opened.size(), 1u);
    EXPECT_EQ(View.Opened[0], W("view/a, b.txt"));

    // An entry that does not come out: message, log line, and the folder is gone.
    EXPECT_EQ(Runner.ExtractEntryForView(nullptr, W("x/a.zip"), true, false, W("view2"), "docs/missing.txt"),
        voNotExtracted);
    const std::string text
        = "Cannot open file " + W("view2/missing.txt") + ", it may be corrupted or require a password.";
    ASSERT_EQ(View.Errors.size(), 1u);
    EXPECT_EQ(View.Errors[0], text);
    EXPECT_NE(LogLines().back().find("     " + text), std::string::npos);
    EXPECT_FALSE(Exists(W("view2")));

    // A folder that was there before keeps what it held.
    WriteText(W("mine/keep.txt"), "k");
    // A target folder that existed before the call is not removed when the entry fails, and keeps
    // its files.
    Runner.ExtractEntryForView(nullptr, W("x/a.zip"), false, true, W("mine"), "docs/missing.txt");
    EXPECT_EQ(ReadText(W("mine/keep.txt")), "k");
}

} // namespace

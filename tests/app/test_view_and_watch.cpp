// The archive window's View command (text viewer, desktop opener, failures), the watcher that
// notices another program rewriting the open archive, and edited entries written back.
#include "archive_commands_support.h"

#include "app/AddFilesDLG.h"
#include "app/EntryWriteBack.h"
#include "app/FastFileEdit.h"
#include "app/FileWatch.h"
#include "app/TextViewerDLG.h"
#include "batch/windows/PasswordDlg.h"
#include "platform/core/TempFiles.h"
#include "platform/desktop/ShellOpen.h"

#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

using twtest::HaveTool;
using Names = std::vector<std::string>;

namespace {

const std::string Reload = "Reload the File?";
const std::string UpdateArchive = "Update the archive?";

// How long a change that should not be reported is given to be reported all the same: the
// watcher waits in 500 ms slices.
constexpr int QuietMilliseconds = 1500;

// Runs command with /bin/sh in another process and waits for it (a fake editor, another
// program rewriting the archive).
void RunElsewhere(const std::string& command)
{
    QTest::qWait(20); // a new last-write time even with a coarse clock
    ASSERT_EQ(twtest::Shell(command), 0) << command;
}

std::string FolderOf(const std::string& file)
{
    return file.substr(0, file.find_last_of('/'));
}

} // namespace

class TViewCommandTest : public TArchiveCommandsTest {
protected:
    void SetUp() override
    {
        TArchiveCommandsTest::SetUp();
        TTextViewerDLG::ExecHook = [this](TTextViewerDLG& viewer) {
            ViewerFile = viewer.FileName();
            ViewerText = viewer.FastFileEdit1()->Lines().Text().toStdString();
            ViewerFolderExisted = std::filesystem::exists(FolderOf(ViewerFile));
        };
        SetShellOpenHook([this](const std::string& path) {
            Opened.push_back(path);
            return OpenerWorks;
        });
    }
    void TearDown() override
    {
        TTextViewerDLG::ExecHook = {};
        SetShellOpenHook({});
        TArchiveCommandsTest::TearDown();
    }
    // Double-clicks the row of a stored name as a person does.
    void DoubleClick(const std::string& name)
    {
        Select({ name });
        QTableView* view = Window->ListView();
        const QModelIndex index = view->selectionModel()->selectedRows().first();
        // The press, release, double-click and release a pointer gives.
        const QPoint at = view->visualRect(index).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    }
    // Messages that ask whether to reload the archive.
    int ReloadQuestions() const
    {
        return static_cast<int>(std::count_if(Messages.begin(), Messages.end(),
            [](const std::string& m) { return m.find(Reload) != std::string::npos; }));
    }

    std::string ViewerFile, ViewerText;
    bool ViewerFolderExisted = false;
    std::vector<std::string> Opened;
    bool OpenerWorks = true;
};

// ---- View -------------------------------------------------------------------------------

TEST_F(TViewCommandTest, AltVShowsTheEntryInTheViewerAndClosingItRemovesItsFolder)
{
    OpenBuilt({ { "docs/note.txt", "first line\nsecond line" }, { "b.txt", "bee" } });
    Window->show();
    Select({ "docs/note.txt" });
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    Window->ListView()->setFocus();
    QTest::keyClick(Window->ListView(), Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ViewerFile.empty(); }, 20000));

    EXPECT_EQ(ViewerText, "first line\r\nsecond line\r\n");
    EXPECT_TRUE(ViewerFolderExisted);
    // TW0010 in the process's own folder, which only the user can enter.
    EXPECT_EQ(ViewerFile, PrivateTempFolder() + "TW0010/note.txt");
    struct stat st { };
    ASSERT_EQ(::stat(PrivateTempFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(std::filesystem::exists(FolderOf(ViewerFile)));
    EXPECT_TRUE(Opened.empty()); // the viewer, never the desktop, for the key
    EXPECT_TRUE(Messages.empty());
    EXPECT_FALSE(Window->CommandRunning());
}

TEST_F(TViewCommandTest, WithoutASelectionOnlyTheToolButtonSpeaks)
{
    OpenBuilt({ { "a.txt", "a" } });
    Window->ListView()->clearSelection();
    Window->ListView1DblClick(TForm1::vsMenu);
    EXPECT_TRUE(Messages.empty());
    Window->ListView1DblClick(TForm1::vsToolButton);
    EXPECT_EQ(Messages, std::vector<std::string>({ "Please select an item, then try this." }));
    EXPECT_TRUE(ViewerFile.empty());
    EXPECT_TRUE(Opened.empty());
}

TEST_F(TViewCommandTest, DoubleClickHandsTheFileToTheDesktopUntilTheWindowCloses)
{
    OpenBuilt({ { "docs/note.txt", "for the editor" } });
    Window->show();
    DoubleClick("docs/note.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Opened.empty(); }, 20000));
    const std::string file = Opened.front();
    EXPECT_EQ(file, PrivateTempFolder() + "TW0010/note.txt");
    EXPECT_EQ(ReadTextFile(file), "for the editor");
    EXPECT_TRUE(ViewerFile.empty());

    // Without a program for the type the text viewer shows it (TW0011: TW0010 is still used).
    OpenerWorks = false;
    DoubleClick("docs/note.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ViewerFile.empty(); }, 20000));
    EXPECT_EQ(ViewerFile, PrivateTempFolder() + "TW0011/note.txt");
    EXPECT_EQ(ViewerText, "for the editor\r\n");

    // The desktop's program may still use its copy: it goes only with the window.
    const std::string privateFolder = PrivateTempFolder();
    EXPECT_TRUE(std::filesystem::exists(file));
    Window.reset();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(privateFolder));
    EXPECT_TRUE(Messages.empty());
}

TEST_F(TViewCommandTest, EncryptedEntryWithThePromptCancelledShowsMsg50AndLeavesNoFolder)
{
    OpenFixture("02-zipcrypto/infozip-pw.zip");
    Select({ "plain-stored.txt" });
    WhenModal<TFormPassword>([](TFormPassword* prompt) { Child<QPushButton>(prompt, "CancelBtn")->click(); });
    Window->ListView1DblClick(TForm1::vsMenu);
    // The runner's word on the refused entry comes first; msg50 ends it.
    ASSERT_FALSE(Messages.empty());
    const std::string text = Messages.back();
    const std::string head = "Cannot open file ";
    const std::string tail = "/TW0010/plain-stored.txt, it may be corrupted or require a password.";
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    ASSERT_GT(text.size(), head.size() + tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    const std::string file = text.substr(head.size(), text.size() - head.size() - tail.size() + 24);
    EXPECT_TRUE(ViewerFile.empty());
    EXPECT_FALSE(std::filesystem::exists(FolderOf(file)));
    EXPECT_FALSE(Window->CommandRunning());
}

TEST_F(TViewCommandTest, APlantedLinkInTheSharedTemporaryFolderIsNeverFollowed)
{
    // Another user's link where a shared-folder scheme would put the view folder.
    const std::string planted = TempFolder() + "TW0010";
    std::error_code ec;
    const bool ours = !std::filesystem::exists(std::filesystem::symlink_status(planted, ec));
    if (ours)
        std::filesystem::create_directory_symlink(Folder.Path(), planted);
    OpenBuilt({ { "secret.txt", "private words" } });
    Select({ "secret.txt" });
    Window->ListView1DblClick(TForm1::vsToolButton);
    EXPECT_EQ(ViewerText, "private words\r\n");
    EXPECT_NE(ViewerFile.rfind(PrivateTempFolder(), 0), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Folder / "secret.txt"));
    EXPECT_FALSE(std::filesystem::exists(Folder / "TW0010"));
    if (ours)
        std::filesystem::remove(planted);
}

// ---- the archive watcher ----------------------------------------------------------------

class TArchiveWatchTest : public TViewCommandTest {
protected:
    // Opens an archive and waits until its watch is armed.
    std::string OpenWatched(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        const std::string archive = OpenBuilt(entries);
        EXPECT_NE(Window->FileWatch(), nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Window->FileWatch()->PostedChecks() >= 1; }, 5000));
        QTest::qWait(50);
        return archive;
    }
    // Another program writes an archive of these names over the open one.
    void RewriteElsewhere(const std::string& archive, const std::vector<std::string>& names)
    {
        std::string script = "import zipfile,sys\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n";
        for (const std::string& name : names)
            script += "    z.writestr('" + name + "', 'from elsewhere')\n";
        RunElsewhere("python3 -c " + twtest::Quote(script) + " " + twtest::Quote(archive));
    }
};

TEST_F(TArchiveWatchTest, AnotherProgramsRewriteAsksOnceNoKeepsTheListYesReloads)
{
    if (!HaveTool("python3"))
        GTEST_SKIP() << "needs python3";
    const std::string archive = OpenWatched({ { "a.txt", "a" } });

    Answer = IDNO;
    RewriteElsewhere(archive, { "a.txt", "b.txt" });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReloadQuestions() == 1; }, 5000));
    QTest::qWait(QuietMilliseconds);
    EXPECT_EQ(ReloadQuestions(), 1);
    EXPECT_EQ(Messages.back(),
        "The File \"" + archive + "\" has been changed from an external Program.\n" + Reload);
    EXPECT_EQ(Listed(), Names({ "a.txt" }));

    // A later change asks again; Yes shows the archive as it is now.
    Answer = IDYES;
    RewriteElsewhere(archive, { "a.txt", "b.txt", "c.txt" });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReloadQuestions() == 2; }, 5000));
    EXPECT_EQ(Listed(), Names({ "a.txt", "b.txt", "c.txt" }));
    QTest::qWait(QuietMilliseconds);
    EXPECT_EQ(ReloadQuestions(), 2);
}

TEST_F(TArchiveWatchTest, TheWindowsOwnRewritesAndFilesBesideTheArchiveAskNothing)
{
    const std::string archive = OpenWatched({ { "keep.txt", "kept" }, { "gone.txt", "gone" } });

    // A file written beside the archive.
    RunElsewhere("printf beside > " + twtest::Quote(P("beside.txt")));
    QTest::qWait(QuietMilliseconds);

    // Add through the window.
    MakeFile("src/new.txt", "new");
    QDir::setCurrent(QString::fromStdString(P("src")));
    WhenModal<TvmCustomOpenDialog>(
        [&](TvmCustomOpenDialog* dialog) {
            TypeFileName(dialog, QStringLiteral("\"new.txt\""));
            dialog->accept();
        },
        QStringLiteral("AddFilesDialog"));
    Window->ToolButtonSAddClick();
    EXPECT_EQ(Listed(), Names({ "gone.txt", "keep.txt", "new.txt" }));
    QTest::qWait(QuietMilliseconds);

    // Delete and the comment: the window's own rewrites as well.
    EXPECT_EQ(Window->DeleteEntriesByList(archive, { "gone.txt" }), 1);
    Window->WriteArchiveComment(archive, "ours");
    QTest::qWait(QuietMilliseconds);
    EXPECT_EQ(ReloadQuestions(), 0) << (Messages.empty() ? "" : Messages.back());

    // The watch still works afterwards.
    if (HaveTool("python3")) {
        Answer = IDNO;
        RewriteElsewhere(archive, { "x.txt" });
        EXPECT_TRUE(QTest::qWaitFor([&] { return ReloadQuestions() == 1; }, 5000));
    }
}

// ---- write-back ------------------------------------------------------------------------

TEST_F(TViewCommandTest, AnEntrySavedByItsProgramIsWrittenBackOnlyOnYes)
{
    if (!HaveTool("unzip"))
        GTEST_SKIP() << "needs unzip";
    const std::string archive = OpenBuilt({ { "docs/note.txt", "old words" }, { "b.txt", "bee" } });
    Window->show();
    DoubleClick("docs/note.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Opened.empty(); }, 20000));
    const std::string copy = Opened.front();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->WriteBack()->PostedChecks() >= 1; }, 5000));
    QTest::qWait(50);
    const std::string before = ReadTextFile(archive);

    // No: the archive stays byte for byte.
    Answer = IDNO;
    RunElsewhere("printf 'first edit' > " + twtest::Quote(copy));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Messages.empty(); }, 5000));
    EXPECT_EQ(Messages.back(),
        "The File \"docs/note.txt\" has been changed since it was extracted.\n" + UpdateArchive);
    EXPECT_EQ(ReadTextFile(archive), before);

    // A later save asks again; Yes replaces the entry and the list shows the archive anew,
    // without asking whether to reload it.
    Answer = IDYES;
    Messages.clear();
    RunElsewhere("printf 'second edit' > " + twtest::Quote(copy));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Messages.empty(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Window->CommandRunning(); }, 5000));
    std::string out;
    EXPECT_EQ(twtest::Shell("unzip -p " + twtest::Quote(archive) + " docs/note.txt", &out), 0);
    EXPECT_EQ(out, "second edit");
    EXPECT_EQ(twtest::Shell("unzip -p " + twtest::Quote(archive) + " b.txt", &out), 0);
    EXPECT_EQ(out, "bee");
    EXPECT_EQ(Listed(), Names({ "b.txt", "docs/note.txt" }));
    QTest::qWait(QuietMilliseconds);
    EXPECT_EQ(ReloadQuestions(), 0);
    EXPECT_EQ(Messages.size(), 1u);
}

// The archive window's commands on a copy of an archive, driven through their real dialogs:
// New, Add, Extract, Delete, Comment, Test, the drag of rows, and the keys that start them.
#include "archive_commands_support.h"

#include "app/CommentDLG.h"
#include "app/DeleteComfirmDlg.h"
#include "app/TestReportDlg.h"
#include "batch/windows/AddPasswordDlg.h"
#include "batch/windows/OverwriteDlg.h"
#include "batch/windows/PasswordDlg.h"
#include "batch/windows/SingleExtractToDlg.h"
#include "batch/windows/frmDecompressing.h"
#include "platform/core/TempFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <cstdio>
#include <sys/stat.h>

using twtest::HaveTool;
using twtest::Shell;

namespace {

using Names = std::vector<std::string>;

const QString NewDialog = QStringLiteral("NewZipDialog");
const QString AddDialog = QStringLiteral("AddFilesDialog");

} // namespace

// ---- New --------------------------------------------------------------------------------

TEST_F(TArchiveCommandsTest, NewNamedBackupCreatesBackupZipWhenFilesAreAdded)
{
    MakeFile("src/f1.txt", "first");
    QDir::setCurrent(QString::fromStdString(P("src")));
    WhenModal<TvmCustomOpenDialog>(
        [&](TvmCustomOpenDialog* dialog) {
            WhenModal<TvmCustomOpenDialog>(
                [&](TvmCustomOpenDialog* add) {
                    TypeFileName(add, QString::fromStdString(P("src/f1.txt")));
                    add->accept();
                },
                AddDialog);
            TypeFileName(dialog, QString::fromStdString(P("backup")));
            dialog->accept();
        },
        NewDialog);
    Window->ToolButtonSNewClick();
    EXPECT_TRUE(std::filesystem::exists(P("backup.zip")));
    EXPECT_EQ(CurStatus.ArchiveName, P("backup.zip"));
    EXPECT_EQ(Listed(), Names({ "f1.txt" }));
    EXPECT_EQ(Window->windowTitle(), "Tarnwell: - backup.zip");
    if (HaveTool("python3")) {
        EXPECT_EQ(ZipNames(P("backup.zip")), Names({ "f1.txt" }));
    }
    // No comment unless the user writes one.
    for (const auto& [tool, comment] : twtest::CommentsSeenByPeers(P("backup.zip")))
        EXPECT_EQ(comment, "") << tool;
}

TEST_F(TArchiveCommandsTest, NewWithoutTheAddDialogWritesNothing)
{
    QDir::setCurrent(QString::fromStdString(Folder.Path()));
    WhenModal<TvmCustomOpenDialog>(
        [&](TvmCustomOpenDialog* dialog) {
            dialog->findChild<QCheckBox*>(QStringLiteral("chkAutoShowAddDLG"))->setChecked(false);
            TypeFileName(dialog, QString::fromStdString(P("backup")));
            dialog->accept();
        },
        NewDialog);
    Window->ToolButtonSNewClick();
    EXPECT_FALSE(std::filesystem::exists(P("backup.zip")));
    EXPECT_TRUE(CurStatus.ArchiveName.empty());
    EXPECT_EQ(Window->EntryModel()->rowCount(), 0);
}

TEST_F(TArchiveCommandsTest, NewOnAnExistingArchiveOpensItOnlyWhenAnsweredYes)
{
    std::filesystem::copy_file(Fixture("01-infozip/methods.zip"), P("old.zip"));
    for (const int answer : { IDYES, IDNO }) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        Messages.clear();
        Answer = answer;
        WhenModal<TvmCustomOpenDialog>(
            [&](TvmCustomOpenDialog* dialog) {
                TypeFileName(dialog, QString::fromStdString(P("old")));
                dialog->accept();
            },
            NewDialog);
        Window->ToolButtonSNewClick();
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(
            Messages[0], "Cannot create " + P("old.zip") + " . \nFile already exists. Open existing file?");
        EXPECT_EQ(Window->EntryModel()->rowCount(), answer == IDYES ? 7 : 0);
        EXPECT_EQ(CurStatus.ArchiveName, answer == IDYES ? P("old.zip") : std::string());
    }
}

// ---- Add --------------------------------------------------------------------------------

TEST_F(TArchiveCommandsTest, AddChosenFilesOrAPatternOrNothing)
{
    MakeFile("src/b.txt", "bee");
    MakeFile("src/c.txt", "sea");
    MakeFile("src/x.log", "log x");
    MakeFile("src/y.log", "log y");
    MakeFile("elsewhere/z.log", "not this one");
    // The archive's comment stays: adding files is no reason to lose it.
    const std::string archive = OpenBuilt({ { "keep.txt", "kept" } }, "a.zip", "our comment");

    // Two chosen files.
    QDir::setCurrent(QString::fromStdString(P("src")));
    WhenModal<TvmCustomOpenDialog>(
        [&](TvmCustomOpenDialog* dialog) {
            TypeFileName(dialog, QStringLiteral("\"b.txt\" \"c.txt\""));
            dialog->accept();
        },
        AddDialog);
    Window->ToolButtonSAddClick();
    EXPECT_EQ(Listed(), Names({ "b.txt", "c.txt", "keep.txt" }));

    // A pattern without a folder: the folder the dialog shows, not the program's current one.
    QDir::setCurrent(QString::fromStdString(P("elsewhere")));
    WhenModal<TvmCustomOpenDialog>(
        [&](TvmCustomOpenDialog* dialog) {
            dialog->setDirectory(QString::fromStdString(P("src")));
            TypeFileName(dialog, QStringLiteral("*.log"));
            auto* button = dialog->findChild<QPushButton*>(QStringLiteral("BtnAddAll"));
            EXPECT_TRUE(button->isEnabled());
            button->click();
        },
        AddDialog);
    Window->ToolButtonSAddClick();
    EXPECT_EQ(Listed(), Names({ "b.txt", "c.txt", "keep.txt", "x.log", "y.log" }));
    EXPECT_EQ(CurStatus.Comment, "our comment");

    // Cancelled: the archive is neither written nor reloaded.
    const auto written = std::filesystem::last_write_time(archive);
    const std::string bytes = ReadTextFile(archive);
    WhenModal<TvmCustomOpenDialog>([](TvmCustomOpenDialog* dialog) { dialog->reject(); }, AddDialog);
    Window->ToolButtonSAddClick();
    EXPECT_EQ(Listed(), Names({ "b.txt", "c.txt", "keep.txt", "x.log", "y.log" }));
    EXPECT_EQ(std::filesystem::last_write_time(archive), written);
    EXPECT_EQ(ReadTextFile(archive), bytes);
    if (HaveTool("python3")) {
        EXPECT_EQ(ZipNames(archive), Names({ "b.txt", "c.txt", "keep.txt", "x.log", "y.log" }));
    }
}

// ---- Extract ----------------------------------------------------------------------------

namespace {

struct TExtractChoice {
    const char* Radio; // RDextractSelected, RDextractAll or RDextractFileTypes
    QString Pattern;
};

} // namespace

class TExtractCommandTest : public TArchiveCommandsTest {
protected:
    // Runs Extract into target with the dialog's files choice set as told.
    void Extract(const std::string& target, const TExtractChoice& choice)
    {
        WhenModal<TSingleExtractToDlg>([&](TSingleExtractToDlg* dialog) {
            dialog->SetTargetPath(QString::fromStdString(target));
            Child<QRadioButton>(dialog, choice.Radio)->click();
            if (!choice.Pattern.isEmpty())
                Child<QLineEdit>(dialog, "EdextractFileTypes")->setText(choice.Pattern);
            dialog->UpdateStatus();
            Child<QPushButton>(dialog, "OKBtn")->click();
        });
        Window->ToolButtonSExtractClick();
    }
};

TEST_F(TExtractCommandTest, SelectedAllOrMatchingEntries)
{
    struct Case {
        const char* Name;
        Names Selected;
        TExtractChoice Choice;
        Names Expected;
    };
    const Case cases[] = {
        { "selected", { "level1.txt", "docs/readme.md" }, { "RDextractSelected", {} },
            { "docs/readme.md", "level1.txt" } },
        { "all", { "level1.txt" }, { "RDextractAll", {} },
            { "docs/readme.md", "empty.dat", "level1.txt", "level6.txt", "level9.txt", "random.bin",
                "stored.txt" } },
        { "patterns", {}, { "RDextractFileTypes", QStringLiteral("*.txt;*.md") },
            { "docs/readme.md", "level1.txt", "level6.txt", "level9.txt", "stored.txt" } },
    };
    OpenFixture("01-infozip/methods.zip");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Select(c.Selected);
        const std::string target = P(std::string("out-") + c.Name);
        Extract(target, c.Choice);
        EXPECT_EQ(FilesIn(target), c.Expected);
    }
    EXPECT_EQ(ReadTextFile(P("out-selected/level1.txt")).size(), 70000u);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(TExtractCommandTest, EncryptedRowGoesByItsNameWithoutTheMark)
{
    OpenFixture("02-zipcrypto/infozip-pw.zip");
    Select({ "plain-stored.txt" });
    ASSERT_EQ(Window->ListView()->selectionModel()->selectedRows().size(), 1);
    WhenModal<TFormPassword>([](TFormPassword* prompt) {
        Child<QLineEdit>(prompt, "EditPwd")->setText(QStringLiteral("Fixture-Pw1"));
        Child<QPushButton>(prompt, "OKBtn")->click();
    });
    Extract(P("out"), { "RDextractSelected", {} });
    EXPECT_EQ(FilesIn(P("out")), Names({ "plain-stored.txt" }));
    EXPECT_EQ(ReadTextFile(P("out/plain-stored.txt")).size(), 1200u);
}

TEST_F(TExtractCommandTest, SelectedNamesAreExactNeverSplitOrMatched)
{
    // A "," or ";" splits nothing, "*" matches only itself, and another letter case is
    // another entry.
    OpenBuilt({ { "a,b.txt", "comma" }, { "a", "a" }, { "b.txt", "b" }, { "c;d.txt", "semicolon" },
        { "c", "c" }, { "x*y.txt", "star" }, { "xzy.txt", "xzy" }, { "A,B.txt", "upper" } });
    Select({ "a,b.txt", "c;d.txt", "x*y.txt" });
    Extract(P("out"), { "RDextractSelected", {} });
    EXPECT_EQ(FilesIn(P("out")), Names({ "a,b.txt", "c;d.txt", "x*y.txt" }));
    EXPECT_EQ(ReadTextFile(P("out/a,b.txt")), "comma");
}

// The decoding runs apart from the window: its overwrite question still comes up in the
// window's thread and is answered there, and Cancel in the progress window ends the run while
// it works, the window staying usable.
TEST_F(TExtractCommandTest, OverwriteQuestionAndCancelWhileTheDecodingRuns)
{
    constexpr int Count = 3000;
    std::vector<std::pair<std::string, std::string>> entries;
    char name[32];
    for (int i = 0; i < Count; ++i) {
        std::snprintf(name, sizeof name, "f%04d.txt", i);
        entries.emplace_back(name, std::string("entry ") + name);
    }
    OpenBuilt(entries);
    MakeFile("out/f0000.txt", "old");

    int questions = 0;
    WhenModal<TFormOverwrite>([&](TFormOverwrite* dialog) {
        ++questions;
        Child<QPushButton>(dialog, "Button1")->click(); // Yes
    });
    WhenModal<TSingleExtractToDlg>([&](TSingleExtractToDlg* dialog) {
        dialog->SetTargetPath(QString::fromStdString(P("out")));
        Child<QRadioButton>(dialog, "RDextractAll")->click();
        Child<QRadioButton>(dialog, "RGUnzExtractAsk")->click();
        Child<QPushButton>(dialog, "OKBtn")->click();
    });
    // Cancel once the entries are under way.
    QTimer cancel;
    bool pressed = false;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        TFormDecompressing* progress = Window->FormDecompressing();
        if (pressed || !progress || !progress->isVisible()
            || !Child<QLabel>(progress, "LbFname")->text().endsWith(QLatin1String(".txt")))
            return;
        pressed = true;
        Child<QPushButton>(progress, "BtnCancel")->click();
    });
    cancel.start(1);
    Window->ToolButtonSExtractClick();
    cancel.stop();

    EXPECT_EQ(questions, 1);
    EXPECT_EQ(ReadTextFile(P("out/f0000.txt")), "entry f0000.txt");
    ASSERT_TRUE(pressed);
    const size_t extracted = FilesIn(P("out")).size();
    EXPECT_GE(extracted, 1u);
    EXPECT_LT(extracted, static_cast<size_t>(Count));
    EXPECT_FALSE(Window->CommandRunning());
    EXPECT_FALSE(Window->FormDecompressing()->isVisible());
    EXPECT_TRUE(Messages.empty());
}

// ---- Delete -----------------------------------------------------------------------------

TEST_F(TArchiveCommandsTest, DeleteSelectedPatternsOrEverything)
{
    struct Case {
        const char* Name;
        Names Selected;
        const char* Radio;
        QString Pattern;
        Names Left;
    };
    const Case cases[] = {
        { "selected", { "a.jpg", "d/x*y.txt" }, "RDdeleteSelected", {},
            { "B.GIF", "c.txt", "d/e.JPG", "d/xzy.txt" } },
        { "patterns", {}, "RDdeleteFileTypes", QStringLiteral("*.jpg;*.gif"),
            { "c.txt", "d/x*y.txt", "d/xzy.txt" } },
        { "all", { "c.txt" }, "RDdeleteAll", {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string archive = OpenBuilt({ { "a.jpg", "1" }, { "B.GIF", "2" }, { "c.txt", "3" },
            { "d/e.JPG", "4" }, { "d/x*y.txt", "5" }, { "d/xzy.txt", "6" } });
        Select(c.Selected);
        WhenModal<TDeleteComfirmDlg>([&](TDeleteComfirmDlg* dialog) {
            Child<QRadioButton>(dialog, c.Radio)->click();
            if (!c.Pattern.isEmpty())
                Child<QLineEdit>(dialog, "EddeleteFileTypes")->setText(c.Pattern);
            dialog->UpdateStatus();
            Child<QPushButton>(dialog, "OKBtn")->click();
        });
        Window->DeleteCommand();
        EXPECT_EQ(Listed(), c.Left);
        EXPECT_EQ(CurStatus.FileCount, static_cast<int>(c.Left.size()));
        if (HaveTool("python3")) {
            EXPECT_EQ(ZipNames(archive), c.Left);
        }
    }
}

// ---- Comment ----------------------------------------------------------------------------

namespace {

// The archive comment as Python's zipfile reads it, as hex.
std::string ZipCommentHex(const std::string& archive)
{
    std::string out;
    Shell("python3 -c 'import zipfile,sys; print(zipfile.ZipFile(sys.argv[1]).comment.hex())' "
            + twtest::Quote(archive),
        &out);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

} // namespace

TEST_F(TArchiveCommandsTest, CommentSavedClearedOrAskedAboutAtClosing)
{
    if (!HaveTool("python3"))
        GTEST_SKIP() << "needs python3";
    struct Case {
        const char* Name;
        QString Typed; // replaces the text (empty: Clear)
        bool SaveButton; // else closed with the change pending
        int Answer; // to the question at closing
        std::string ExpectedHex;
        std::string ExpectedComment;
    };
    const Case cases[] = {
        { "saved", QStringLiteral("hello comment"), true, IDOK, "68656c6c6f20636f6d6d656e74",
            "hello comment" },
        // A cleared comment is gone, not a zero byte that readers would show.
        { "cleared", QString(), true, IDOK, "", "" },
        { "closing, Yes", QStringLiteral("yes"), false, IDYES, "796573", "yes" },
        { "closing, No", QStringLiteral("no"), false, IDNO, "6f6c64", "old" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        twtest::ZipBuilder builder;
        builder.entries.push_back(twtest::Entry("a.txt", "a"));
        builder.archiveComment = "old";
        MakeFile("c.zip", builder.Build());
        OpenArchive(P("c.zip"));
        ASSERT_EQ(CurStatus.Comment, "old");
        Messages.clear();
        Answer = c.Answer;
        WhenModal<TCommentDLG>([&](TCommentDLG* dialog) {
            auto* memo = Child<QPlainTextEdit>(dialog, "MemoComment");
            EXPECT_EQ(memo->toPlainText(), "old");
            EXPECT_FALSE(Child<QPushButton>(dialog, "BtnSave")->isEnabled());
            if (c.Typed.isEmpty()) {
                Child<QPushButton>(dialog, "BtnClear")->click();
            } else {
                memo->selectAll();
                memo->insertPlainText(c.Typed);
            }
            EXPECT_TRUE(Child<QPushButton>(dialog, "BtnSave")->isEnabled());
            if (c.SaveButton)
                Child<QPushButton>(dialog, "BtnSave")->click();
            Child<QPushButton>(dialog, "BtnClose")->click();
        });
        Window->ToolButtonScommentClick();
        EXPECT_EQ(Messages.size(), c.SaveButton ? 0u : 1u);
        EXPECT_EQ(ZipCommentHex(P("c.zip")), c.ExpectedHex);
        if (c.ExpectedHex.empty()) {
            for (const auto& [tool, comment] : twtest::CommentsSeenByPeers(P("c.zip")))
                EXPECT_EQ(comment, "") << tool;
        }
        EXPECT_EQ(std::string(CurStatus.Comment.c_str()), c.ExpectedComment);
        EXPECT_EQ(Listed(), Names({ "a.txt" }));
    }
}

// ---- Test -------------------------------------------------------------------------------

TEST_F(TArchiveCommandsTest, TestReportsEntriesFailuresAndTime)
{
    struct Case {
        const char* Fixture;
        const char* Tested;
        std::vector<std::pair<QString, QString>> Failures;
    };
    const Case cases[] = {
        { "01-infozip/methods.zip", "Entries tested without errors: 7", {} },
        { "09-malformed/bad-crc.zip", "Entries tested without errors: 2",
            { { "beta.txt", "CRC error: the data is damaged" } } },
        { "09-malformed/corrupt-deflate.zip", "Entries tested without errors: 2",
            { { "beta.txt", "CRC error: the data is damaged" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fixture);
        OpenFixture(c.Fixture);
        std::vector<std::pair<QString, QString>> failures;
        QString tested, outcome, time;
        WhenModal<TTestReportDlg>([&](TTestReportDlg* dialog) {
            tested = Child<QLabel>(dialog, "LabelTested")->text();
            outcome = Child<QLabel>(dialog, "LabelFailed")->text();
            time = Child<QLabel>(dialog, "LabelTime")->text();
            auto* list = Child<QTreeWidget>(dialog, "ListFailures");
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                failures.emplace_back(list->topLevelItem(i)->text(0), list->topLevelItem(i)->text(1));
            dialog->accept();
        });
        Window->ToolButtonSTestClick();
        EXPECT_EQ(tested, c.Tested);
        EXPECT_EQ(outcome,
            c.Failures.empty() ? QStringLiteral("No errors were found.")
                               : QStringLiteral("Entries that failed: %1").arg(c.Failures.size()));
        EXPECT_TRUE(time.startsWith(QStringLiteral("Time: "))) << time.toStdString();
        EXPECT_EQ(failures, c.Failures);
        EXPECT_TRUE(FilesIn(Folder.Path()) == Names({ "a.zip" })); // nothing written
    }
}

// ---- drag out ---------------------------------------------------------------------------

TEST_F(TArchiveCommandsTest, DraggedRowsBecomeFilesADropTargetCanCopy)
{
    OpenFixture("01-infozip/methods.zip");
    Select({ "level1.txt", "docs/readme.md" });
    std::unique_ptr<QMimeData> data(Window->MakeDragData());
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasUrls());
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 2);

    // What a file manager does with the drop: copy each file into the folder it shows.
    std::filesystem::create_directories(P("target"));
    std::string privateFolder;
    for (const QUrl& url : urls) {
        ASSERT_TRUE(url.isLocalFile());
        const std::filesystem::path file = url.toLocalFile().toStdString();
        std::filesystem::copy_file(file, P("target/" + file.filename().string()));
        privateFolder = file.string().substr(0, file.string().find("/", TempFolder().size()));
    }
    EXPECT_EQ(FilesIn(P("target")), Names({ "level1.txt", "readme.md" }));
    EXPECT_EQ(ReadTextFile(P("target/level1.txt")).size(), 70000u);
    EXPECT_EQ(ReadTextFile(P("target/readme.md")).size(), 1500u);

    // The copies lie in a folder only the user can enter, gone when the window closes.
    struct stat st { };
    ASSERT_EQ(::stat(privateFolder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    Window.reset();
    EXPECT_FALSE(std::filesystem::exists(privateFolder));
}

// ---- keys -------------------------------------------------------------------------------

TEST_F(TArchiveCommandsTest, CommandKeysStartTheirCommandsAlsoWhereAMenuTitleSharesTheLetter)
{
    OpenFixture("01-infozip/methods.zip");
    Window->show();
    Select({ "level1.txt" });
    struct Case {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        const char* Dialog; // class and name of the dialog the key opens
    };
    for (const Case& c : { Case { Qt::Key_A, Qt::AltModifier, "TvmCustomOpenDialog AddFilesDialog" },
             Case { Qt::Key_E, Qt::AltModifier, "TSingleExtractToDlg SingleExtractToDlg" },
             Case { Qt::Key_T, Qt::AltModifier, "TTestReportDlg TestReportDlg" },
             Case { Qt::Key_C, Qt::AltModifier, "TCommentDLG CommentDLG" },
             Case { Qt::Key_Delete, Qt::NoModifier, "TDeleteComfirmDlg DeleteComfirmDlg" },
             Case { Qt::Key_N, Qt::ControlModifier, "TvmCustomOpenDialog NewZipDialog" },
             Case { Qt::Key_O, Qt::ControlModifier, "TvmCustomOpenDialog vmCustomOpenDialog1" } }) {
        SCOPED_TRACE(c.Dialog);
        // A window manager gives the focus back after a dialog; offscreen the test does.
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
        Window->ListView()->setFocus();
        QString opened;
        WhenModal<QDialog>([&](QDialog* dialog) {
            opened = QString::fromLatin1(dialog->metaObject()->className()) + QLatin1Char(' ')
                + dialog->objectName();
            dialog->reject();
        });
        QTest::keyClick(Window->ListView(), c.Key, c.Modifiers);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 20000));
        EXPECT_EQ(opened, c.Dialog);
        QTest::qWait(50);
    }
    EXPECT_FALSE(Window->CommandRunning());
    EXPECT_EQ(Window->EntryModel()->rowCount(), 7); // no dialog was confirmed

    // Close archive, then Exit.
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    QTest::keyClick(Window->ListView(), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Window->EntryModel()->rowCount(), 0);
    EXPECT_TRUE(CurStatus.ArchiveName.empty());
    QTest::keyClick(Window->ListView(), Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(Window->isVisible());
}

TEST_F(TArchiveCommandsTest, ArchiveCommandsAreOffWithoutAnArchive)
{
    auto states = [&] {
        std::vector<bool> on;
        for (const char* name : { "ToolButtonSAdd", "ToolButtonSExtract", "ToolButtonSTest",
                 "ToolButtonSDelete", "ToolButtonScomment", "mnuAdd1", "mnuExtract1", "mnuTest1",
                 "mnuDelete1", "mnuComment1", "mnuPassword1" })
            on.push_back(Window->findChild<QAction*>(QString::fromLatin1(name))->isEnabled());
        return on;
    };
    const std::vector<bool> none(11, false), all(11, true);
    EXPECT_EQ(states(), none);
    EXPECT_TRUE(Window->findChild<QAction*>(QStringLiteral("ToolButtonSnew"))->isEnabled());
    EXPECT_TRUE(Window->findChild<QAction*>(QStringLiteral("ToolButtonSOpen"))->isEnabled());
    OpenFixture("01-infozip/methods.zip");
    EXPECT_EQ(states(), all);
    Window->CloseArchive();
    EXPECT_EQ(states(), none);
    // Del without an archive has nothing to work on.
    Window->DeleteCommand();
    EXPECT_TRUE(Messages.empty());
}

TEST_F(TArchiveCommandsTest, PasswordOfTheOptionsMenuEncryptsWhatAddAdds)
{
    MakeFile("src/secret.txt", "secret");
    OpenBuilt({ { "plain.txt", "plain" } });
    WhenModal<TAddPasswordDlg>([](TAddPasswordDlg* dialog) {
        Child<QLineEdit>(dialog, "EditPWD1")->setText(QStringLiteral("pw-123"));
        Child<QLineEdit>(dialog, "EditPWD2")->setText(QStringLiteral("pw-123"));
        dialog->accept();
    });
    Window->mnuPasswordClick();
    QDir::setCurrent(QString::fromStdString(P("src")));
    WhenModal<TvmCustomOpenDialog>(
        [&](TvmCustomOpenDialog* dialog) {
            TypeFileName(dialog, QStringLiteral("secret.txt"));
            dialog->accept();
        },
        AddDialog);
    Window->ToolButtonSAddClick();
    std::vector<std::string> shown;
    for (const TShellItem& item : Window->EntryModel()->Entries())
        shown.push_back(item.DisplayName);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, Names({ "plain.txt", "secret.txt  *" }));
    if (HaveTool("unzip")) {
        std::string out;
        EXPECT_EQ(
            Shell("unzip -p -P pw-123 " + twtest::Quote(CurStatus.ArchiveName) + " secret.txt", &out), 0);
        EXPECT_EQ(out, "secret");
    }
}

TEST_F(TArchiveCommandsTest, OwnRewritesAreAnnouncedBeforeAndAfterAlsoWhenTheyFail)
{
    // What a watcher of the archive sees: each rewrite between one start and one finish, the
    // archive unchanged at the start (no dialog is open any more) and changed at the finish.
    MakeFile("src/new.txt", "new");
    const std::string archive = OpenBuilt({ { "a.txt", "a" }, { "b.txt", "b" } });
    std::vector<std::string> events;
    std::string before;
    QObject::connect(Window.get(), &TForm1::ArchiveRewriteStarting, [&](const QString& name) {
        EXPECT_EQ(name.toStdString(), archive);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        before = ReadTextFile(archive);
        events.push_back("start");
    });
    QObject::connect(Window.get(), &TForm1::ArchiveRewriteFinished, [&](const QString& name) {
        EXPECT_EQ(name.toStdString(), archive);
        events.push_back(ReadTextFile(archive) == before ? "finish unchanged" : "finish changed");
    });

    QDir::setCurrent(QString::fromStdString(P("src")));
    WhenModal<TvmCustomOpenDialog>(
        [&](TvmCustomOpenDialog* dialog) {
            TypeFileName(dialog, QStringLiteral("new.txt"));
            dialog->accept();
        },
        AddDialog);
    Window->ToolButtonSAddClick();
    Window->DeleteEntriesByList(archive, { "a.txt" });
    Window->WriteArchiveComment(archive, "note");
    EXPECT_EQ(
        events, Names({ "start", "finish changed", "start", "finish changed", "start", "finish changed" }));

    // A rewrite that fails (the archive was damaged meanwhile) still ends with a finish.
    events.clear();
    WriteTextFile(archive, "no longer an archive");
    EXPECT_ANY_THROW(Window->DeleteEntriesByList(archive, { "b.txt" }));
    EXPECT_EQ(events, Names({ "start", "finish unchanged" }));
}

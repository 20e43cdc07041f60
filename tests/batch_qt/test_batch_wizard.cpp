// The batch wizard driven page by page: what it proposes, where Next and Back lead, and what
// each kind of run leaves on disk, read back entry by entry and byte by byte.
#include "BatchQtTestSupport.h"

#include "batch/UCompressOption.h"
#include "batch/UDecompressOption.h"
#include "batch/test_runner_support.h"
#include "batch/windows/AddFolderByDepthDlg.h"
#include "batch/windows/ZipOptionPages.h"
#include "batch/windows/frmBatchWizard.h"
#include "batch/windows/frmCompressing.h"
#include "common/ExternalTools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>
#include <map>
#include <set>

namespace {

using TFiles = std::map<std::string, std::string>;
using W = TFormBatchWizard;

// Stands in for the desktop: records what the wizard and the runners open.
class TOpenedRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<std::string> Paths;
public slots:
    void Open(const QUrl& url) { Paths.push_back(QDir::cleanPath(url.toLocalFile()).toStdString()); }
};

// Every regular file below folder, relative to it, with its bytes.
TFiles FilesIn(const std::string& folder)
{
    TFiles files;
    for (const std::string& name : rt::FilesBelow(folder))
        files[name] = rt::ReadText(folder + "/" + name);
    return files;
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

class BatchWizard : public BatchQtTest {
protected:
    void SetUp() override
    {
        BatchQtTest::SetUp();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &Opened, "Open");
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        BatchQtTest::TearDown();
    }

    // src/x/a.txt, b.bin (every byte value), sub/c.txt below root.
    void MakeSources(const std::string& root = "src")
    {
        rt::WriteText(Path(root + "/x/a.txt"), "alpha\n");
        std::string bytes;
        for (int i = 0; i < 256; ++i)
            bytes += static_cast<char>(i);
        rt::WriteText(Path(root + "/x/b.bin"), bytes);
        rt::WriteText(Path(root + "/x/sub/c.txt"), "gamma");
    }

    // What an archive gives back, extracted by the engine with its folders into a folder
    // of its own.
    TFiles ZipFiles(const std::string& archive, const std::string& password = std::string())
    {
        const std::string dest = Path("check/" + std::to_string(++FChecks));
        TvmDeCompressEx reader;
        reader.SetZipName(archive);
        reader.ReadArchive();
        reader.SetPassword(password);
        reader.SetDoAll(true);
        reader.SetRecreateDirs(true);
        reader.SetDestDir(dest);
        reader.ExtractEntries();
        return FilesIn(dest);
    }

    void Click(W& wizard, const char* name)
    {
        auto* button = Child<QAbstractButton>(&wizard, name);
        ASSERT_TRUE(button->isEnabled() && !button->isHidden())
            << name << " on page " << wizard.CurrentPage();
        button->click();
    }
    bool NextEnabled(W& wizard) { return Child<QPushButton>(&wizard, "NextButton")->isEnabled(); }
    QString Shown(W& wizard, const char* combo) { return Child<QComboBox>(&wizard, combo)->currentText(); }
    void Type(W& wizard, const char* combo, const std::string& text)
    {
        Child<QComboBox>(&wizard, combo)->setEditText(Q(text));
    }

    // "Process one folder" with folder as the start folder, up to the options page.
    void ChooseStartFolder(W& wizard, const std::string& folder)
    {
        Child<QRadioButton>(&wizard, "RadioProcessOneFolder")->click();
        Click(wizard, "NextButton");
        ASSERT_EQ(wizard.CurrentPage(), W::wpAddStartPath);
        EXPECT_FALSE(NextEnabled(wizard)) << "no start folder yet";
        wizard.TakeStartFolder(Q(folder));
        Click(wizard, "NextButton");
    }

    TOpenedRecorder Opened;
    int FChecks = 0;
};

} // namespace

TEST_F(BatchWizard, OneFileGoesToAnArchiveNamedAfterItAndTheNextTaskStartsEmpty)
{
    MakeSources();
    W wizard;
    wizard.SetWizardMode(W::wmZip);
    for (const char* expected : { "src/x/a.zip", "src/x/a(1).zip" }) {
        SCOPED_TRACE(expected);
        ASSERT_EQ(wizard.CurrentPage(), W::wpProcessMode);
        Click(wizard, "NextButton");
        ASSERT_EQ(wizard.CurrentPage(), W::wpAddFiles);
        EXPECT_FALSE(NextEnabled(wizard)) << "nothing to process yet";
        wizard.AddSourceFiles({ Q(Path("src/x/a.txt")) });
        Click(wizard, "NextButton");
        ASSERT_EQ(wizard.CurrentPage(), W::wpZipOptions);
        // The one file's own name, or the first free variant once that is taken.
        EXPECT_EQ(Shown(wizard, "ComboAddToArchive").toStdString(), Path(expected));
        EXPECT_FALSE(Child<QComboBox>(&wizard, "ComboZipProcessMod")->isEnabled());
        Click(wizard, "NextButton");
        ASSERT_EQ(wizard.CurrentPage(), W::wpStartNow) << "one archive needs no target page";
        EXPECT_TRUE(Child<QPushButton>(&wizard, "NextButton")->isHidden());
        Click(wizard, "StartButton");
        ASSERT_EQ(wizard.CurrentPage(), W::wpComplete);

        EXPECT_EQ(rt::ReadZip(Path(expected)).Names, std::vector<std::string> { "a.txt" });
        EXPECT_EQ(ZipFiles(Path(expected)), (TFiles { { "a.txt", "alpha\n" } }));
        // The comment page was left empty: the archive has no comment at all.
        for (const auto& [tool, comment] : twtest::CommentsSeenByPeers(Path(expected)))
            EXPECT_EQ(comment, "") << tool;
        ASSERT_FALSE(Opened.Paths.empty());
        EXPECT_EQ(Opened.Paths.back(), Path("src/x"));
        EXPECT_TRUE(wizard.isEnabled());

        Click(wizard, "NextButton");
        EXPECT_EQ(Child<QListWidget>(&wizard, "ListBoxDirSRCzip")->count(), 0);
        EXPECT_TRUE(wizard.ArchiveName().isEmpty());
        EXPECT_FALSE(Child<QPushButton>(&wizard, "BackButton")->isEnabled());
    }
}

TEST_F(BatchWizard, SeveralItemsGoToOneArchiveAndUntickedOnesAreLeftAlone)
{
    MakeSources();
    rt::WriteText(Path("src/x/skip.txt"), "not ticked");
    const TFiles before = FilesIn(Path("src/x"));
    W wizard;
    wizard.SetWizardMode(W::wmZip);
    Click(wizard, "NextButton");
    wizard.AddSourceFiles({ Q(Path("src/x/a.txt")), Q(Path("src/x/skip.txt")), Q(Path("src/x/b.bin")) });
    wizard.AddSourceFolder(Q(Path("src/x/sub")));
    // Listed twice, or a folder holding a listed entry: not added again.
    wizard.AddSourceFiles({ Q(Path("src/x/a.txt")), Q(Path("src/x")) });
    auto* list = Child<QListWidget>(&wizard, "ListBoxDirSRCzip");
    ASSERT_EQ(list->count(), 4);

    Child<QAction>(&wizard, "DeselectAll1")->trigger();
    EXPECT_FALSE(NextEnabled(wizard)) << "nothing ticked, nothing to run";
    Child<QAction>(&wizard, "SelectAll1")->trigger();
    EXPECT_TRUE(NextEnabled(wizard));
    list->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(NextEnabled(wizard));

    Click(wizard, "NextButton");
    // Several items: the parent of their folder, named after that parent.
    EXPECT_EQ(Shown(wizard, "ComboAddToArchive").toStdString(), Path("src/src.zip"));
    // "Move": the ticked sources go into the archive and leave the disk.
    Child<QComboBox>(&wizard, "ComboBoxAction")->setCurrentIndex(2);
    Click(wizard, "NextButton");
    Click(wizard, "StartButton");

    const std::string archive = Path("src/src.zip");
    // A listed folder is stored by its contents: its own name, not an entry of its own.
    EXPECT_EQ(rt::ReadZip(archive).Names, rt::Sorted({ "a.txt", "b.bin", "sub/c.txt" }));
    TFiles expected = before;
    expected.erase("skip.txt");
    EXPECT_EQ(ZipFiles(archive), expected);
    EXPECT_FALSE(rt::Exists(Path("src/x/a.txt")));
    EXPECT_FALSE(rt::Exists(Path("src/x/sub/c.txt")));
    EXPECT_EQ(rt::ReadText(Path("src/x/skip.txt")), "not ticked") << "an unticked entry is never moved";
    EXPECT_EQ(Opened.Paths.back(), Path("src"));

    // The next task keeps the options but "Add" no longer moves anything.
    Click(wizard, "NextButton");
    Click(wizard, "NextButton");
    wizard.AddSourceFiles({ Q(Path("src/x/skip.txt")) });
    Click(wizard, "NextButton");
    Child<QComboBox>(&wizard, "ComboBoxAction")->setCurrentIndex(0);
    Click(wizard, "NextButton");
    Click(wizard, "StartButton");
    EXPECT_EQ(rt::ReadZip(Path("src/x/skip.zip")).Names, std::vector<std::string> { "skip.txt" });
    EXPECT_TRUE(rt::Exists(Path("src/x/skip.txt")));
}

TEST_F(BatchWizard, EveryRunTellsItsOwnResultAlsoAfterAFailedOne)
{
    MakeSources();
    W wizard;
    wizard.SetWizardMode(W::wmZip);
    auto* heading = Child<QLabel>(&wizard, "LabelComplete");
    // An archive in a folder that does not exist: the run fails and the page says so.
    Click(wizard, "NextButton");
    wizard.AddSourceFiles({ Q(Path("src/x/a.txt")) });
    Click(wizard, "NextButton");
    Type(wizard, "ComboAddToArchive", Path("gone/out.zip"));
    Click(wizard, "NextButton");
    Click(wizard, "StartButton");
    ASSERT_EQ(wizard.CurrentPage(), W::wpComplete);
    EXPECT_EQ(heading->text().toStdString(), "The operation failed:");
    const std::string told = Child<QLabel>(&wizard, "LabelResult")->text().toStdString();
    EXPECT_NE(told.find(Path("gone/out.zip")), std::string::npos) << told;
    EXPECT_FALSE(rt::Exists(Path("gone")));

    // Start again from the page before: the same failure, told again.
    Click(wizard, "BackButton");
    Click(wizard, "StartButton");
    EXPECT_EQ(heading->text().toStdString(), "The operation failed:");

    // A new task that can work: it writes its archive and says it is complete.
    Click(wizard, "NextButton");
    Click(wizard, "NextButton");
    wizard.AddSourceFiles({ Q(Path("src/x/a.txt")) });
    Click(wizard, "NextButton");
    EXPECT_EQ(Shown(wizard, "ComboAddToArchive").toStdString(), Path("src/x/a.zip"));
    Click(wizard, "NextButton");
    Click(wizard, "StartButton");
    EXPECT_EQ(rt::ReadZip(Path("src/x/a.zip")).Names, std::vector<std::string> { "a.txt" });
    EXPECT_EQ(heading->text().toStdString(), "The operation is complete:");
    EXPECT_TRUE(Messages.empty()) << Messages.front();
}

TEST_F(BatchWizard, OneFolderGoesToAnArchiveBesideIt)
{
    MakeSources();
    const TFiles tree = FilesIn(Path("src/x"));
    W wizard;
    wizard.SetWizardMode(W::wmZip);
    ChooseStartFolder(wizard, Path("src/x"));
    EXPECT_EQ(Shown(wizard, "ComboAddToArchive").toStdString(), Path("src/x.zip"));
    Click(wizard, "NextButton");
    Click(wizard, "StartButton");

    EXPECT_EQ(rt::ReadZip(Path("src/x.zip")).Names, rt::Sorted({ "a.txt", "b.bin", "sub/", "sub/c.txt" }));
    EXPECT_EQ(ZipFiles(Path("src/x.zip")), tree);
    EXPECT_EQ(Opened.Paths.back(), Path("src/x"));
}

namespace {

struct TFoldersCase {
    const char* Name;
    bool Appointed;
    bool KeepStructure;
    const char* ArchiveP; // below the case's folder
    const char* ArchiveQ;
};
const TFoldersCase kFoldersCases[] = {
    { "beside", false, true, "src/p/p.zip", "src/q/q.zip" },
    { "kept", true, true, "out/p/p.zip", "out/q/q.zip" },
    { "flat", true, false, "out/p.zip", "out/q.zip" },
};

} // namespace

TEST_F(BatchWizard, EachFolderGoesToItsOwnArchiveBesideItOrBelowTheAppointedPath)
{
    for (const TFoldersCase& c : kFoldersCases) {
        SCOPED_TRACE(c.Name);
        const std::string root = Path(c.Name);
        rt::WriteText(root + "/src/p/f.txt", "p file");
        rt::WriteText(root + "/src/p/deep/d.txt", "deep file");
        rt::WriteText(root + "/src/q/g.txt", "q file");
        W wizard;
        wizard.SetWizardMode(W::wmZip);
        Child<QRadioButton>(&wizard, "RadioProcessFolders")->click();
        Click(wizard, "NextButton");
        EXPECT_EQ(Child<QLabel>(&wizard, "LabelAddFiles")->text(), "Add folder(s):");
        EXPECT_TRUE(Child<QPushButton>(&wizard, "ButtonAddFile")->isHidden());
        WhenModal<TformAddFolderByDepthDlg>([&](TformAddFolderByDepthDlg* dialog) {
            dialog->SetRootPath(Q(root + "/src"));
            dialog->SetDepth(2);
            dialog->accept();
        });
        Click(wizard, "ButtonAddFolder");
        EXPECT_EQ(wizard.TickedSources(), QStringList({ Q(root + "/src/p"), Q(root + "/src/q") }));
        Click(wizard, "NextButton");
        EXPECT_TRUE(Child<QComboBox>(&wizard, "ComboZipProcessMod")->isHidden());
        EXPECT_FALSE(Child<QComboBox>(&wizard, "ComboProcessFolderByDepth")->isHidden());
        EXPECT_TRUE(Child<QGroupBox>(&wizard, "GroupAddToArchive")->isHidden());
        Click(wizard, "NextButton");
        ASSERT_EQ(wizard.CurrentPage(), W::wpTargetPath);
        if (c.Appointed) {
            Child<QRadioButton>(&wizard, "RDapponitedPath")->click();
            Type(wizard, "ComboExtractPath", "out");
            EXPECT_FALSE(NextEnabled(wizard)) << "a relative folder is no target";
            Type(wizard, "ComboExtractPath", root + "/out");
            Child<QCheckBox>(&wizard, "chkKeepOriFolderStructure")->setChecked(c.KeepStructure);
        }
        Click(wizard, "NextButton");
        Click(wizard, "StartButton");

        EXPECT_EQ(rt::ReadZip(root + "/" + c.ArchiveP).Names, rt::Sorted({ "deep/", "deep/d.txt", "f.txt" }));
        EXPECT_EQ(ZipFiles(root + "/" + c.ArchiveP),
            (TFiles { { "deep/d.txt", "deep file" }, { "f.txt", "p file" } }));
        EXPECT_EQ(ZipFiles(root + "/" + c.ArchiveQ), (TFiles { { "g.txt", "q file" } }));
        if (c.Appointed)
            EXPECT_EQ(Opened.Paths.back(), root + "/out");
        else
            EXPECT_TRUE(Opened.Paths.empty()) << "archives in many places: no folder to open";
        Opened.Paths.clear();
    }
}

TEST_F(BatchWizard, RandomPasswordsAreReportedOnePerArchive)
{
    MakeSources();
    const TFiles tree = FilesIn(Path("src/x"));
    W wizard;
    wizard.SetWizardMode(W::wmZip);
    ChooseStartFolder(wizard, Path("src/x"));
    Child<QComboBox>(&wizard, "ComboZipProcessMod")->setCurrentIndex(1);
    EXPECT_TRUE(Child<QGroupBox>(&wizard, "GroupAddToArchive")->isHidden());
    Child<QRadioButton>(&wizard, "rdbRandomPWD")->click();
    Click(wizard, "NextButton");
    ASSERT_EQ(wizard.CurrentPage(), W::wpTargetPath);
    Click(wizard, "NextButton");
    Click(wizard, "StartButton");

    ASSERT_EQ(Opened.Paths.size(), 2u) << "the report, then the start folder";
    EXPECT_EQ(Opened.Paths[1], Path("src/x"));
    const auto rows = rt::ReportRows(Opened.Paths[0]);
    ASSERT_EQ(rows.size(), 3u);
    std::set<std::string> passwords;
    TFiles unpacked;
    for (const auto& [archive, password] : rows) {
        SCOPED_TRACE(archive);
        passwords.insert(password);
        const auto view = rt::ReadZip(archive);
        ASSERT_EQ(view.Names.size(), 1u);
        EXPECT_TRUE(view.Encrypted.at(view.Names[0]));
        EXPECT_TRUE(ZipFiles(archive, "wrong password").empty());
        const TFiles files = ZipFiles(archive, password);
        ASSERT_EQ(files.size(), 1u);
        const std::string folder = std::filesystem::path(archive).parent_path().string();
        const std::string relative
            = std::filesystem::relative(folder + "/" + files.begin()->first, Path("src/x"));
        unpacked[relative] = files.begin()->second;
    }
    EXPECT_EQ(passwords.size(), 3u) << "every archive has its own password";
    EXPECT_EQ(unpacked, tree);
    EXPECT_EQ(
        rt::Sorted(rt::FilesBelow(Path("src/x"), ".zip")), rt::Sorted({ "a.zip", "b.zip", "sub/c.zip" }));
}

TEST_F(BatchWizard, ReplaceAnswerDecidesWhetherTheChosenArchiveStartsAfresh)
{
    struct TCase {
        int Answer;
        std::vector<std::string> Names;
    };
    for (const TCase& c : { TCase { IDYES, { "a.txt" } }, TCase { IDNO, { "a.txt", "old.txt" } } }) {
        SCOPED_TRACE(c.Answer);
        MakeSources();
        rt::MakeZip(Path("out/old.zip"), { { "old.txt", "kept or not" } });
        W wizard;
        wizard.SetWizardMode(W::wmZip);
        Click(wizard, "NextButton");
        wizard.AddSourceFiles({ Q(Path("src/x/a.txt")) });
        Click(wizard, "NextButton");
        MessageAnswer = c.Answer;
        Messages.clear();
        wizard.ZipOptions().TakeChosenArchiveName(Q(Path("out/old")));
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_NE(Messages[0].find("Cannot create " + Path("out/old.zip") + " . "), std::string::npos);
        EXPECT_NE(Messages[0].find("Replace existing file?"), std::string::npos);
        EXPECT_EQ(Shown(wizard, "ComboAddToArchive").toStdString(), Path("out/old.zip"));
        Click(wizard, "NextButton");
        Click(wizard, "StartButton");
        EXPECT_EQ(rt::ReadZip(Path("out/old.zip")).Names, rt::Sorted(c.Names));
    }
}

TEST_F(BatchWizard, ExtractsListedArchivesIntoTheAppointedFolder)
{
    rt::MakeZip(Path("arch/a.zip"), { { "a.txt", "from a" }, { "d/e.txt", "deeper" } });
    rt::MakeZip(Path("arch/b.zip"), { { "b.txt", "from b" } });
    rt::MakeZip(Path("arch/c.zip"), { { "c.txt", "from c" } });
    W wizard;
    wizard.SetWizardMode(W::wmExtract);
    Click(wizard, "NextButton");
    wizard.AddSourceFiles({ Q(Path("arch/a.zip")), Q(Path("arch/b.zip")), Q(Path("arch/c.zip")) });
    Click(wizard, "NextButton");
    ASSERT_EQ(wizard.CurrentPage(), W::wpExtractOptions);
    Child<QRadioButton>(&wizard, "RDextractFileTypes")->click();
    EXPECT_FALSE(NextEnabled(wizard)) << "\"Files:\" needs a pattern";
    Child<QRadioButton>(&wizard, "RDextractAll")->click();
    Click(wizard, "NextButton");
    Child<QRadioButton>(&wizard, "RDapponitedPath")->click();
    Type(wizard, "ComboExtractPath", Path("out"));
    Click(wizard, "NextButton");
    Click(wizard, "StartButton");

    EXPECT_EQ(FilesIn(Path("out")),
        (TFiles { { "a/a.txt", "from a" }, { "a/d/e.txt", "deeper" }, { "b/b.txt", "from b" },
            { "c/c.txt", "from c" } }));
    EXPECT_EQ(Opened.Paths.back(), Path("out"));
    std::vector<std::string> remembered;
    StringListSection::Load("LastSavePath", remembered);
    EXPECT_TRUE(remembered.empty()) << "only browsed folders are remembered";
}

TEST_F(BatchWizard, ExtractsEveryArchiveOfAFolderAndItsSubfoldersBesideThem)
{
    rt::MakeZip(Path("arch/a.zip"), { { "a.txt", "from a" } });
    rt::MakeZip(Path("arch/sub/b.zip"), { { "b.txt", "from b" }, { "e/f.txt", "deeper" } });
    rt::WriteText(Path("arch/notes.txt"), "not an archive");
    W wizard;
    wizard.SetWizardMode(W::wmExtract);
    EXPECT_TRUE(Child<QCheckBox>(&wizard, "ChkAllSubFolders")->isChecked());
    ChooseStartFolder(wizard, Path("arch"));
    Click(wizard, "NextButton");
    Click(wizard, "NextButton");
    Click(wizard, "StartButton");

    EXPECT_EQ(FilesIn(Path("arch")),
        (TFiles { { "a.zip", rt::ReadText(Path("arch/a.zip")) }, { "a/a.txt", "from a" },
            { "notes.txt", "not an archive" }, { "sub/b.zip", rt::ReadText(Path("arch/sub/b.zip")) },
            { "sub/b/b.txt", "from b" }, { "sub/b/e/f.txt", "deeper" } }));
    EXPECT_EQ(Opened.Paths.back(), Path("arch"));
}

TEST_F(BatchWizard, ProposedNamesFollowTheSourceAndTheRootGivesRoot)
{
    MakeSources();
    rt::WriteText(Path("src/x/.profile"), "dot file");
    rt::WriteText(Path("src/x/a.tar.gz"), "packed");
    const struct {
        std::string Source;
        bool Single;
        std::string Expected;
    } cases[] = {
        { Path("src/x/a.txt"), true, Path("src/x/a.zip") },
        { Path("src/x/a.tar.gz"), true, Path("src/x/a.tar.zip") },
        { Path("src/x/.profile"), true, Path("src/x/.profile.zip") },
        { Path("src/x/sub"), true, Path("src/x/sub.zip") },
        { Path("src/x/sub/"), true, Path("src/x/sub/sub.zip") },
        { Path("src/x/a.txt"), false, Path("src/src.zip") },
        { "/x/a.txt", false, "/root.zip" },
        { "/", true, "/root.zip" },
    };
    W wizard;
    for (const auto& c : cases)
        EXPECT_EQ(wizard.GetAllToOneDesFullName(Q(c.Source), c.Single).toStdString(), c.Expected) << c.Source;
}

namespace {

// A compression window that presses its own Cancel as soon as it shows the first file.
class TCancellingWindow : public TFormCompressing {
public:
    void SetFileText(const std::string& path) override
    {
        TFormCompressing::SetFileText(path);
        SetCancelPressed(true);
    }
};

} // namespace

TEST_F(BatchWizard, CancelEndsTheWholeBatchOfFolders)
{
    for (const char* folder : { "p", "q", "r" })
        rt::WriteText(Path(std::string("src/") + folder + "/f.txt"), folder);
    TCancellingWindow window;
    W wizard;
    wizard.SetRunnerWindows(nullptr, &window);
    wizard.SetWizardMode(W::wmZip);
    Child<QRadioButton>(&wizard, "RadioProcessFolders")->click();
    Click(wizard, "NextButton");
    for (const char* folder : { "p", "q", "r" })
        wizard.AddUniqueToCheckList(Q(Path(std::string("src/") + folder)));
    Click(wizard, "NextButton");
    Click(wizard, "NextButton");
    Click(wizard, "NextButton");
    Click(wizard, "StartButton");
    EXPECT_EQ(wizard.CurrentPage(), W::wpComplete);
    // The file being packed when Cancel came is finished; no later folder is packed.
    EXPECT_EQ(rt::FilesBelow(Path("src"), ".zip"), std::vector<std::string> { "p/p.zip" });
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(wizard.isEnabled());
}

namespace {

struct TRouteCase {
    const char* Name;
    uint8_t Mode;
    int ProcessMode;
    int ZipProcessMod;
    std::vector<int> Pages; // the pages Next leads through, up to the start page
};
const TRouteCase kRoutes[] = {
    { "zip files", W::wmZip, W::pmFilesAndFolders, 0, { 0, 1, 3, 6 } },
    { "zip one folder", W::wmZip, W::pmOneFolder, 0, { 0, 2, 3, 6 } },
    { "zip one folder, each file", W::wmZip, W::pmOneFolder, 1, { 0, 2, 3, 5, 6 } },
    { "zip folders", W::wmZip, W::pmFolders, 0, { 0, 1, 3, 5, 6 } },
    { "extract files", W::wmExtract, W::pmFilesAndFolders, 0, { 0, 1, 4, 5, 6 } },
    { "extract one folder", W::wmExtract, W::pmOneFolder, 0, { 0, 2, 4, 5, 6 } },
};

} // namespace

TEST_F(BatchWizard, BackLeadsToThePageNextCameFrom)
{
    std::filesystem::create_directories(Path("src/x"));
    const char* radios[] = { "RadioProcessFilesAndFolders", "RadioProcessOneFolder", "RadioProcessFolders" };
    for (const TRouteCase& c : kRoutes) {
        SCOPED_TRACE(c.Name);
        W wizard;
        wizard.SetWizardMode(c.Mode);
        Child<QRadioButton>(&wizard, radios[c.ProcessMode])->click();
        for (size_t i = 1; i < c.Pages.size(); ++i) {
            if (wizard.CurrentPage() == W::wpAddFiles)
                wizard.AddUniqueToCheckList(Q(Path("src/x")));
            if (wizard.CurrentPage() == W::wpAddStartPath)
                wizard.TakeStartFolder(Q(Path("src/x")));
            if (wizard.CurrentPage() == W::wpZipOptions)
                Child<QComboBox>(&wizard, "ComboZipProcessMod")->setCurrentIndex(c.ZipProcessMod);
            Click(wizard, "NextButton");
            ASSERT_EQ(wizard.CurrentPage(), c.Pages[i]);
        }
        for (size_t i = c.Pages.size() - 1; i > 0; --i) {
            Click(wizard, "BackButton");
            ASSERT_EQ(wizard.CurrentPage(), c.Pages[i - 1]);
        }
        EXPECT_FALSE(Child<QPushButton>(&wizard, "BackButton")->isEnabled());
        Child<QStackedWidget>(&wizard, "PageControl1")->setCurrentIndex(W::wpComplete);
        EXPECT_EQ(wizard.GetPreviousPageIndex(), W::wpStartNow);
        EXPECT_EQ(wizard.GetNextPageIndex(), W::wpProcessMode);
    }
}

TEST_F(BatchWizard, CaptionNamesTheModeAndExtractionHasNoFolderProcessing)
{
    W zip;
    zip.SetWizardMode(W::wmZip);
    EXPECT_EQ(zip.windowTitle(), "Tarnwell: Batch Zip");
    EXPECT_FALSE(Child<QRadioButton>(&zip, "RadioProcessFolders")->isHidden());

    W extract;
    extract.SetWizardMode(W::wmExtract);
    EXPECT_EQ(extract.windowTitle(), "Tarnwell: Batch UnZip");
    EXPECT_TRUE(Child<QRadioButton>(&extract, "RadioProcessFolders")->isHidden());
    EXPECT_EQ(extract.ProcessMode(), W::pmFilesAndFolders);
}

TEST_F(BatchWizard, EnterGoesOnEscapeClosesAndTheSizeIsKept)
{
    MakeSources();
    {
        W wizard;
        wizard.SetWizardMode(W::wmZip);
        wizard.show();
        QTest::keyClick(&wizard, Qt::Key_Return);
        ASSERT_EQ(wizard.CurrentPage(), W::wpAddFiles);
        QTest::keyClick(&wizard, Qt::Key_Return);
        EXPECT_EQ(wizard.CurrentPage(), W::wpAddFiles) << "Next is off without sources";
        wizard.AddSourceFiles({ Q(Path("src/x/a.txt")) });
        QTest::keyClick(&wizard, Qt::Key_Return);
        QTest::keyClick(&wizard, Qt::Key_Return);
        ASSERT_EQ(wizard.CurrentPage(), W::wpStartNow);
        EXPECT_TRUE(Child<QPushButton>(&wizard, "StartButton")->isDefault());
        QTest::keyClick(&wizard, Qt::Key_Return);
        EXPECT_EQ(wizard.CurrentPage(), W::wpComplete);
        EXPECT_EQ(ZipFiles(Path("src/x/a.zip")), (TFiles { { "a.txt", "alpha\n" } }));
        wizard.resize(720, 540);
        QTest::keyClick(&wizard, Qt::Key_Escape);
        EXPECT_FALSE(wizard.isVisible());
        EXPECT_EQ(wizard.result(), QDialog::Rejected);
    }
    W next;
    EXPECT_EQ(next.size(), QSize(720, 540));
}

#include "test_batch_wizard.moc"

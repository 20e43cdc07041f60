// The batch and extract option dialogs: when Start/Extract may be pressed, and what the
// dialogs write into the option records.
#include "BatchQtTestSupport.h"

#include "batch/UCompressOption.h"
#include "batch/UConvertorOption.h"
#include "batch/UDecompressOption.h"
#include "batch/windows/AddToArchiveDlg.h"
#include "batch/windows/BatchExtractToDlg.h"
#include "batch/windows/SingleExtractToDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

struct TPathCase {
    const char* Text;
    bool Enabled;
};
// An absolute folder is a usable target; anything else is not, whatever it looks like.
const TPathCase kPathCases[] = {
    { "/tmp/out", true },
    { "  /srv/data  ", true },
    { "/", true },
    { "out", false },
    { "./out", false },
    { "~/out", false },
    { "C:", false },
    { "", false },
    { "   ", false },
};

void TypeInto(QComboBox* combo, const QString& text)
{
    combo->lineEdit()->clear();
    combo->setEditText(text);
}

} // namespace

using OptionDialogs = BatchQtTest;

TEST_F(OptionDialogs, TargetPathDecidesWhetherTheDialogsCanStart)
{
    TSingleExtractToDlg single;
    TBatchExtractToDlg batch;
    TCompressSettings settings("", "DllZipOptions");
    TAddToArchiveDlg add(settings);
    Child<QRadioButton>(&batch, "RDapponitedPath")->click();
    Child<QComboBox>(&add, "ComboZipProcessMod")->setCurrentIndex(1);
    Child<QRadioButton>(&add, "RDapponitedPath")->click();

    for (const TPathCase& c : kPathCases) {
        SCOPED_TRACE(c.Text);
        TypeInto(Child<QComboBox>(&single, "ComboExtractPath"), c.Text);
        TypeInto(Child<QComboBox>(&batch, "ComboExtractPath"), c.Text);
        TypeInto(Child<QComboBox>(&add, "ComboExtractPath"), c.Text);
        EXPECT_EQ(Child<QPushButton>(&single, "OKBtn")->isEnabled(), c.Enabled);
        EXPECT_EQ(Child<QPushButton>(&batch, "OKBtn")->isEnabled(), c.Enabled);
        EXPECT_EQ(Child<QPushButton>(&add, "OKBtn")->isEnabled(), c.Enabled);
    }

    // Beside the sources no path is needed, and the path box is off.
    Child<QRadioButton>(&batch, "RDsavetosameDir")->click();
    Child<QRadioButton>(&add, "RDsavetosameDir")->click();
    EXPECT_TRUE(Child<QPushButton>(&batch, "OKBtn")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(&add, "OKBtn")->isEnabled());
    EXPECT_FALSE(Child<QComboBox>(&batch, "ComboExtractPath")->isEnabled());
    EXPECT_FALSE(Child<QComboBox>(&add, "ComboExtractPath")->isEnabled());
}

TEST_F(OptionDialogs, FilesChoiceWithBlankPatternDisablesExtract)
{
    TSingleExtractToDlg single;
    TBatchExtractToDlg batch;
    TypeInto(Child<QComboBox>(&single, "ComboExtractPath"), "/tmp/out");
    for (QDialog* dialog : { static_cast<QDialog*>(&single), static_cast<QDialog*>(&batch) }) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        auto* ok = Child<QPushButton>(dialog, "OKBtn");
        auto* files = Child<QRadioButton>(dialog, "RDextractFileTypes");
        auto* pattern = Child<QLineEdit>(dialog, "EdextractFileTypes");
        EXPECT_TRUE(ok->isEnabled());
        files->click();
        EXPECT_FALSE(ok->isEnabled());
        QTest::keyClicks(pattern, "   ");
        EXPECT_FALSE(ok->isEnabled());
        QTest::keyClicks(pattern, "*.txt");
        EXPECT_TRUE(ok->isEnabled());
        // Typing a pattern chooses "Files:" by itself.
        Child<QRadioButton>(dialog, "RDextractAll")->click();
        pattern->clear();
        EXPECT_TRUE(ok->isEnabled());
        QTest::keyClick(pattern, Qt::Key_Space);
        EXPECT_TRUE(files->isChecked());
        EXPECT_FALSE(ok->isEnabled());
    }
}

TEST_F(OptionDialogs, BatchExtractFillsTheRecord)
{
    TBatchExtractToDlg dialog;
    TDecompressSettings settings("", "DllUnZipOptions");
    settings.SetTargetPath("/old");

    // A relative folder is never handed to the runner.
    Child<QRadioButton>(&dialog, "RDapponitedPath")->click();
    TypeInto(Child<QComboBox>(&dialog, "ComboExtractPath"), "out");
    dialog.SetUnzipOptions(settings);
    EXPECT_EQ(settings.TargetOption(), 0);
    EXPECT_EQ(settings.TargetPath(), "");

    TypeInto(Child<QComboBox>(&dialog, "ComboExtractPath"), " /srv/x ");
    Child<QRadioButton>(&dialog, "RGUnzExtractRename")->click();
    Child<QRadioButton>(&dialog, "RDextractFileTypes")->click();
    Child<QLineEdit>(&dialog, "EdextractFileTypes")->setText(" *.txt,*.doc");
    Child<QCheckBox>(&dialog, "chkMakeFolderWhenUnz")->setChecked(false);
    dialog.SetUnzipOptions(settings);
    EXPECT_EQ(settings.TargetOption(), 3);
    EXPECT_EQ(settings.TargetPath(), "/srv/x");
    EXPECT_EQ(settings.OverwriteAction(), 5);
    EXPECT_EQ(settings.ExtractFileTypeList(), " *.txt,*.doc");
    EXPECT_EQ(settings.PasswordOption(), 2);
    EXPECT_TRUE(settings.IgnoreError());
    EXPECT_TRUE(settings.IncludeAllSubFolders());
    EXPECT_FALSE(settings.MakeDirByFileName());
    EXPECT_TRUE(settings.RecreateDirsWhenExtract());
}

TEST_F(OptionDialogs, DeleteSourceAsksAndKeepsTheTickOnlyOnYes)
{
    TBatchExtractToDlg dialog;
    dialog.SetStartedFromCommandLine(true);
    auto* box = Child<QCheckBox>(&dialog, "chkunzDelSRC");
    ASSERT_TRUE(box->isEnabled());
    MessageAnswer = IDNO;
    box->click();
    EXPECT_FALSE(box->isChecked());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "Do you really want to delete the source files when done?");
    MessageAnswer = IDYES;
    box->click();
    EXPECT_TRUE(box->isChecked());

    TBatchExtractToDlg fromWindow;
    fromWindow.SetStartedFromCommandLine(false);
    EXPECT_FALSE(Child<QCheckBox>(&fromWindow, "chkunzDelSRC")->isEnabled());
}

TEST_F(OptionDialogs, SingleExtractFromShellCommandFillsRecordAndRemembersPath)
{
    const std::string target = Path("out/sub");
    TDecompressSettings settings("", "DllUnZipOptions");
    WhenModal<TSingleExtractToDlg>([](TSingleExtractToDlg* dialog) {
        EXPECT_FALSE(Child<QRadioButton>(dialog, "RDextractSelected")->isEnabled());
        EXPECT_TRUE(Child<QRadioButton>(dialog, "RDextractAll")->isChecked());
        EXPECT_FALSE(Child<QCheckBox>(dialog, "chkunzDelSRC")->isHidden());
        EXPECT_TRUE(Child<QPushButton>(dialog, "OKBtn")->isEnabled());
        Child<QRadioButton>(dialog, "RGUnzExtractSkip")->click();
        Child<QPushButton>(dialog, "OKBtn")->click();
    });
    ASSERT_TRUE(ShowSingleExtractDialog(settings, true, QString::fromStdString(target), false));
    EXPECT_EQ(settings.TargetOption(), 3);
    EXPECT_EQ(settings.TargetPath(), target);
    EXPECT_EQ(settings.OverwriteAction(), 6);
    EXPECT_EQ(settings.ExtractFileTypeList(), "");
    EXPECT_FALSE(settings.IgnoreError());
    EXPECT_TRUE(std::filesystem::is_directory(target));

    // Browsing adds the folder to the remembered paths, which the next dialog offers.
    SetSelectFolderHandler([&](const QString&, QWidget*) { return QString::fromStdString(Path("picked")); });
    WhenModal<TSingleExtractToDlg>([](TSingleExtractToDlg* dialog) {
        Child<QPushButton>(dialog, "btnBrowse")->click();
        dialog->accept();
    });
    ASSERT_TRUE(ShowSingleExtractDialog(settings, false, QString(), true));
    EXPECT_EQ(settings.TargetPath(), Path("picked"));
    std::vector<std::string> stored;
    StringListSection::Load("LastSavePath", stored);
    EXPECT_EQ(stored, std::vector<std::string> { Path("picked") });

    TSingleExtractToDlg next;
    EXPECT_EQ(Child<QComboBox>(&next, "ComboExtractPath")->currentText().toStdString(), Path("picked"));

    WhenModal<TSingleExtractToDlg>([](TSingleExtractToDlg* dialog) { dialog->reject(); });
    EXPECT_FALSE(ShowSingleExtractDialog(settings, true, QString::fromStdString(target), false));
}

TEST_F(OptionDialogs, SingleExtractFromWindowOffersSelectedFiles)
{
    TSingleExtractToDlg dialog;
    dialog.SetDeleteSourceAvailable(false);
    dialog.SetFilesChoice(TSingleExtractToDlg::fcSelected, true);
    EXPECT_TRUE(Child<QRadioButton>(&dialog, "RDextractSelected")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(&dialog, "chkunzDelSRC")->isHidden());
    dialog.SetFilesChoice(TSingleExtractToDlg::fcSelected, false);
    EXPECT_TRUE(Child<QRadioButton>(&dialog, "RDextractAll")->isChecked());
    EXPECT_FALSE(Child<QRadioButton>(&dialog, "RDextractSelected")->isEnabled());
}

TEST_F(OptionDialogs, BrowsingKeepsTheTenMostRecentFolders)
{
    TSingleExtractToDlg dialog;
    int n = 0;
    SetSelectFolderHandler([&](const QString&, QWidget*) { return QString("/tmp/f%1").arg(++n); });
    for (int i = 0; i < 11; ++i)
        Child<QPushButton>(&dialog, "btnBrowse")->click();
    auto* combo = Child<QComboBox>(&dialog, "ComboExtractPath");
    ASSERT_EQ(combo->count(), 10);
    EXPECT_EQ(combo->itemText(0), "/tmp/f2");
    EXPECT_EQ(combo->itemText(9), "/tmp/f11");
    EXPECT_EQ(combo->currentText(), "/tmp/f11");
}

TEST_F(OptionDialogs, AddToArchivePresetsForCommandCodes)
{
    TCompressSettings settings("", "DllZipOptions");
    TAddToArchiveDlg eachFile(settings);
    eachFile.ApplyCommandCode(9);
    EXPECT_EQ(Child<QComboBox>(&eachFile, "ComboZipProcessMod")->currentIndex(), 1);
    EXPECT_FALSE(Child<QCheckBox>(&eachFile, "ChkAllSubFolders")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(&eachFile, "ChkAllSubFolders")->isChecked());
    EXPECT_FALSE(Child<QGroupBox>(&eachFile, "GroupTargetPath")->isHidden());
    EXPECT_TRUE(Child<QGroupBox>(&eachFile, "GroupAddToArchive")->isHidden());
    EXPECT_FALSE(Child<QComboBox>(&eachFile, "ComboFilePath")->isEnabled());

    TAddToArchiveDlg allInOne(settings);
    allInOne.ApplyCommandCode(1);
    allInOne.SetProposedName(QString::fromStdString(Path("a.zip")));
    EXPECT_TRUE(Child<QGroupBox>(&allInOne, "GroupTargetPath")->isHidden());
    // A cleared name comes back when the mode returns to all-in-one.
    Child<QComboBox>(&allInOne, "ComboAddToArchive")->setEditText("");
    Child<QComboBox>(&allInOne, "ComboZipProcessMod")->setCurrentIndex(2);
    Child<QComboBox>(&allInOne, "ComboZipProcessMod")->setCurrentIndex(0);
    EXPECT_EQ(Child<QComboBox>(&allInOne, "ComboAddToArchive")->currentText().toStdString(), Path("a.zip"));
}

TEST_F(OptionDialogs, AddToArchiveFillsTheRecord)
{
    TCompressSettings settings("", "DllZipOptions");
    settings.SetPassword("earlier");
    std::filesystem::create_directories(Path("x"));
    TAddToArchiveDlg dialog(settings);
    dialog.SetProposedName(QString::fromStdString(Path("x/packed")));
    Child<QComboBox>(&dialog, "ComboBoxAction")->setCurrentIndex(2);
    Child<QComboBox>(&dialog, "ComboBoxCompression")->setCurrentIndex(3);
    Child<QComboBox>(&dialog, "ComboProcessThese")->setEditText(" *.txt ");
    Child<QComboBox>(&dialog, "ComboExclusion")->setEditText("*.bak");
    dialog.SetZipOptions(settings);
    EXPECT_EQ(settings.FullTargetZipName(), Path("x/packed.zip"));
    EXPECT_TRUE(settings.DeleteSourceFileWhenDone());
    EXPECT_EQ(settings.CompressRate(), 3);
    EXPECT_EQ(settings.ProcessFileTypeList(), "*.txt");
    EXPECT_EQ(settings.ExclusionList(), "*.bak");
    EXPECT_EQ(settings.ProcessMod(), 0);
    EXPECT_EQ(settings.TargetOption(), 0);
    EXPECT_EQ(settings.SourceListOption(), 4);
    EXPECT_FALSE(settings.IgnoreError());
    // "No password" leaves none, whatever was given before.
    EXPECT_EQ(settings.PasswordOption(), 0);
    EXPECT_EQ(settings.Password(), "");

    Child<QRadioButton>(&dialog, "rdbRandomPWD")->click();
    EXPECT_FALSE(Child<QPushButton>(&dialog, "BtnUserPWD")->isEnabled());
    dialog.SetZipOptions(settings);
    EXPECT_EQ(settings.PasswordOption(), 4);
    Child<QRadioButton>(&dialog, "rdbUserPWD")->click();
    EXPECT_TRUE(Child<QPushButton>(&dialog, "BtnUserPWD")->isEnabled());

    // A name without a folder lands in the current folder, with ".zip" added.
    Child<QComboBox>(&dialog, "ComboAddToArchive")->setEditText(" b.ZIP ");
    EXPECT_EQ(dialog.GetFinalFullTargetZipName().toStdString(), Path("x") + "/b.ZIP");
}

TEST_F(OptionDialogs, ReplaceAnswerAppliesOnlyToTheArchiveItWasGivenFor)
{
    std::filesystem::create_directories(Path("x"));
    WriteTextFile(Path("x/old.zip"), "PK");
    TCompressSettings settings("", "DllZipOptions");
    TAddToArchiveDlg dialog(settings);
    dialog.SetProposedName(QString::fromStdString(Path("x/new.zip")));

    MessageAnswer = IDYES;
    dialog.TakeChosenArchiveName(QString::fromStdString(Path("x/old")));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find("Cannot create " + Path("x/old.zip") + " . "), std::string::npos);
    EXPECT_NE(Messages[0].find("Select 'No' to add files to the existing archive."), std::string::npos);
    dialog.SetZipOptions(settings);
    EXPECT_EQ(settings.FullTargetZipName(), Path("x/old.zip"));
    EXPECT_TRUE(settings.IsForcedCreateNewZip());

    // Typed over afterwards: the other archive must not be deleted on the strength of it.
    Child<QComboBox>(&dialog, "ComboAddToArchive")->setEditText(QString::fromStdString(Path("x/other.zip")));
    dialog.SetZipOptions(settings);
    EXPECT_FALSE(settings.IsForcedCreateNewZip());

    MessageAnswer = IDNO;
    dialog.TakeChosenArchiveName(QString::fromStdString(Path("x/old.zip")));
    dialog.SetZipOptions(settings);
    EXPECT_FALSE(settings.IsForcedCreateNewZip());
}

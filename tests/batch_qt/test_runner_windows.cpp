// The runners' progress windows: Cancel and closing act at once, labels show paths that
// fit, and the runners reach the user through the windows' prompts.
#include "BatchQtTestSupport.h"

#include "batch/CompressRunner.h"
#include "batch/ExtractRunner.h"
#include "batch/UCompressOption.h"
#include "batch/UDecompressOption.h"
#include "batch/windows/OverwriteDlg.h"
#include "batch/windows/PasswordDlg.h"
#include "batch/windows/frmCompressing.h"
#include "batch/windows/frmDecompressing.h"
#include "common/ZipBuilder.h"
#include "engine/vmZipExceptions.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

using RunnerWindows = BatchQtTest;

TEST_F(RunnerWindows, CompressCancelSetsTheFlagAtOnceAndHides)
{
    QWidget mainWindow;
    mainWindow.setEnabled(false);
    TFormCompressing window;
    window.SetMainWindow(&mainWindow);
    EXPECT_EQ(window.windowTitle(), "Compress");
    EXPECT_EQ(Child<QLabel>(&window, "LbProcessing")->text(), "Preparing ...");
    window.ShowRunnerWindow(true);
    ASSERT_TRUE(window.isVisible());

    Child<QPushButton>(&window, "BtnCancel")->click();
    // No question is asked: the flag is up before anything else runs.
    EXPECT_TRUE(window.CancelPressed());
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Child<QLabel>(&window, "LbProcessing")->text(), "User canceled - quitting ...");
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());

    // Closing the window cancels the same way.
    window.SetCancelPressed(false);
    window.ShowRunnerWindow(true);
    window.close();
    EXPECT_TRUE(window.CancelPressed());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(RunnerWindows, DecompressCancelKeepsTheWindowAndClosingHidesIt)
{
    QWidget mainWindow;
    mainWindow.setEnabled(false);
    TFormDecompressing window;
    window.SetMainWindow(&mainWindow);
    EXPECT_EQ(window.windowTitle(), "Decompress");
    window.ShowRunnerWindow(true);

    Child<QPushButton>(&window, "BtnCancel")->click();
    EXPECT_TRUE(window.CancelPressed());
    EXPECT_EQ(Child<QLabel>(&window, "LbProcessing")->text(), "User canceled - quitting ...");
    EXPECT_TRUE(window.isVisible());

    window.SetCancelPressed(false);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.CancelPressed());
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
}

TEST_F(RunnerWindows, PathLabelsFitTheirWidthAndKeepTheFullPathAsHint)
{
    TFormCompressing window;
    window.ShowRunnerWindow(true);
    auto* label = Child<QLabel>(&window, "LbFname");
    const std::string longPath = "/home/ann/" + std::string(300, 'd') + "/more/report.txt";
    window.SetFileText(longPath);
    EXPECT_EQ(label->toolTip().toStdString(), longPath);
    EXPECT_TRUE(label->text().endsWith("report.txt"));
    EXPECT_TRUE(label->text().startsWith("/.../") || label->text().startsWith(".../"));
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());

    window.SetFileText("/tmp/a.txt");
    EXPECT_EQ(label->text(), "/tmp/a.txt");
    window.SetProcessingText("Adding ...");
    window.SetToText("To:");
    window.SetTargetText("/tmp/a.zip");
    EXPECT_EQ(Child<QLabel>(&window, "LbTo")->text(), "To:");
    EXPECT_EQ(Child<QLabel>(&window, "LbTarget")->text(), "/tmp/a.zip");
    window.ShowRunnerWindow(false);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(RunnerWindows, RunnersAskThroughTheWindowsPrompts)
{
    std::filesystem::create_directories(Path("src"));
    WriteTextFile(Path("src/a.txt"), "first");
    const std::string archive = Path("a.zip");
    TFormCompressing packer;
    TCompressSettings zipSettings("", "TempZipOptions");
    zipSettings.SetPasswordOption(1);
    zipSettings.SetPassword("right");
    packer.Runner().CompressListToArchive(zipSettings, { Path("src/a.txt") }, archive);
    ASSERT_TRUE(std::filesystem::exists(archive));
    EXPECT_EQ(Child<QLabel>(&packer, "LbTarget")->toolTip().toStdString(), archive);

    // Extracting over the source: the overwrite prompt, then the password prompt for the
    // wrong password the record carries.
    WriteTextFile(Path("src/a.txt"), "changed");
    TFormDecompressing unpacker;
    TDecompressSettings settings("", "TempUnZipOptions");
    settings.SetPassword("wrong");
    settings.SetPasswordOption(2);
    settings.SetOverwriteAction(3);
    settings.SetTargetOption(3);
    settings.SetTargetPath(Path("src"));
    settings.SetMakeDirByFileName(false);
    settings.SetRecreateDirsWhenExtract(false);
    int prompts = 0;
    WhenModal<TFormPassword>([&](TFormPassword* dialog) {
        ++prompts;
        // Above the box: the password tried was wrong for this entry.
        auto* wrong = Child<QLabel>(dialog, "LbWrongPassword");
        EXPECT_FALSE(wrong->isHidden());
        EXPECT_EQ(wrong->text().toStdString(), "The password entered last is wrong for \"a.txt\".");
        Child<QLineEdit>(dialog, "EditPwd")->setText("right");
        Child<QPushButton>(dialog, "OKBtn")->click();
        WhenModal<TFormOverwrite>([&](TFormOverwrite* prompt) {
            ++prompts;
            Child<QPushButton>(prompt, "Button1")->click();
        });
    });
    EXPECT_EQ(unpacker.Runner().ExtractArchive(&settings, archive), 1);
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(ReadTextFile(Path("src/a.txt")), "first");
}

namespace {

// An extraction window whose Cancel is pressed while a large entry is a fifth done.
class TCancelInsideAnEntry : public TFormDecompressing {
public:
    void SetProgress(int filePercent, int totalPercent) override
    {
        TFormDecompressing::SetProgress(filePercent, totalPercent);
        if (totalPercent >= 20 && totalPercent < 100 && !CancelPressed())
            Child<QPushButton>(this, "BtnCancel")->click();
    }
};

} // namespace

// Cancel need not wait for a large entry to end: the extraction stops inside it, its file
// never appears and nothing after it is extracted; a test run reports itself cancelled.
TEST_F(RunnerWindows, DecompressCancelStopsInsideALargeEntry)
{
    twtest::ZipBuilder builder;
    builder.entries.push_back(twtest::Entry("big.bin", std::string(8 << 20, 'x')));
    builder.entries.push_back(twtest::Entry("after.txt", "after"));
    const std::string archive = Path("a.zip");
    WriteTextFile(archive, builder.Build());
    std::filesystem::create_directories(Path("out"));

    TCancelInsideAnEntry window;
    TDecompressSettings settings("", "TempUnZipOptions");
    settings.SetTargetOption(3);
    settings.SetTargetPath(Path("out"));
    settings.SetMakeDirByFileName(false);
    EXPECT_THROW(window.Runner().ExtractArchive(&settings, archive), EUserCanceled);
    EXPECT_TRUE(window.CancelPressed());
    EXPECT_TRUE(std::filesystem::is_empty(Path("out"))) << "no part of big.bin, no after.txt";

    const TArchiveTestReport report = window.Runner().TestArchive(&settings, archive, {});
    EXPECT_TRUE(report.Cancelled);
    EXPECT_EQ(report.Tested, 0);
    EXPECT_TRUE(Messages.empty());
}

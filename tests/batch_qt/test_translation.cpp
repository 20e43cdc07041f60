// The windows take their texts from the current language: every translated property names a
// control the window has, and a language chosen later shows in the next window made.
#include "BatchQtTestSupport.h"

#include "batch/UCompressOption.h"
#include "batch/windows/AddFolderByDepthDlg.h"
#include "batch/windows/AddPasswordDlg.h"
#include "batch/windows/AddToArchiveDlg.h"
#include "batch/windows/BatchExtractToDlg.h"
#include "batch/windows/OverwriteDlg.h"
#include "batch/windows/PasswordDlg.h"
#include "batch/windows/SingleExtractToDlg.h"
#include "batch/windows/frmBatchWizard.h"
#include "batch/windows/frmDecompressing.h"
#include "lang/widgets/vmLang.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <memory>

using Translation = BatchQtTest;

namespace {

std::vector<std::unique_ptr<QWidget>> AllDialogs()
{
    static TCompressSettings settings("", "DllZipOptions");
    std::vector<std::unique_ptr<QWidget>> dialogs;
    dialogs.push_back(std::make_unique<TAddToArchiveDlg>(settings));
    dialogs.push_back(std::make_unique<TBatchExtractToDlg>());
    dialogs.push_back(std::make_unique<TAddPasswordDlg>());
    dialogs.push_back(std::make_unique<TformAddFolderByDepthDlg>());
    dialogs.push_back(std::make_unique<TSingleExtractToDlg>());
    dialogs.push_back(std::make_unique<TFormPassword>());
    dialogs.push_back(std::make_unique<TFormOverwrite>());
    dialogs.push_back(std::make_unique<TFormBatchWizard>());
    return dialogs;
}

} // namespace

TEST_F(Translation, EveryTranslatedPropertyNamesAControlOfItsWindow)
{
    for (const auto& dialog : AllDialogs()) {
        const std::string form = dialog->objectName().toStdString();
        SCOPED_TRACE(form);
        const std::vector<std::string> paths = BuiltinPropertyList(form);
        EXPECT_FALSE(paths.empty());
        ASSERT_NE(TvmLang::Of(dialog.get()), nullptr);
        for (const std::string& path : paths) {
            const std::string component = path.substr(0, path.find_first_of(".["));
            EXPECT_TRUE(component == form || dialog->findChild<QObject*>(QString::fromStdString(component)))
                << path;
        }
    }
}

TEST_F(Translation, LanguageChosenLaterShowsInTheNextDialog)
{
    TBatchExtractToDlg english;
    EXPECT_EQ(english.windowTitle(), "Batch extract to ...");
    EXPECT_EQ(Child<QPushButton>(&english, "OKBtn")->text(), "E&xtract");

    WriteDefaultLanguage("Simplified Chinese");
    TBatchExtractToDlg chinese;
    EXPECT_EQ(chinese.windowTitle(), QString::fromUtf8("批量解压到..."));
    EXPECT_EQ(Child<QPushButton>(&chinese, "OKBtn")->text(), QString::fromUtf8("解压(&X)"));
    EXPECT_EQ(Child<QRadioButton>(&chinese, "RGUnzExtractSkip")->text(), QString::fromUtf8("跳过"));
    TCompressSettings settings("", "DllZipOptions");
    TAddToArchiveDlg add(settings);
    EXPECT_EQ(Child<QTabWidget>(&add, "PageControl3")->tabText(1), QString::fromUtf8("密码"));
    EXPECT_EQ(
        Child<QComboBox>(&add, "ComboBoxCompression")->itemText(4), QString::fromUtf8("不压缩（仅存储）"));
    // The prompts and the progress windows read the numbered texts of the language.
    TFormPassword prompt;
    EXPECT_EQ(Child<QGroupBox>(&prompt, "RGunzPWD")->title(), QString::fromUtf8("如果上面的密码错误："));
    TFormDecompressing progress;
    EXPECT_EQ(progress.windowTitle(), QString::fromUtf8("解压"));

    WriteDefaultLanguage("Traditional Chinese");
    TSingleExtractToDlg traditional;
    EXPECT_EQ(traditional.windowTitle(), QString::fromUtf8("解壓縮到..."));
    // The wizard's caption is built from numbered messages, its source label read by number.
    TFormBatchWizard wizard;
    wizard.SetWizardMode(TFormBatchWizard::wmExtract);
    EXPECT_EQ(wizard.windowTitle(), QString::fromUtf8("Tarnwell: 批次解壓縮"));
    EXPECT_EQ(Child<QPushButton>(&wizard, "NextButton")->text(), QString::fromUtf8("下一步(&N) >"));
    wizard.SetWizardMode(TFormBatchWizard::wmZip);
    Child<QRadioButton>(&wizard, "RadioProcessFolders")->click();
    wizard.NextButtonClick();
    EXPECT_EQ(Child<QLabel>(&wizard, "LabelAddFiles")->text(), QString::fromUtf8("新增資料夾："));

    // The window made in English keeps its texts.
    EXPECT_EQ(english.windowTitle(), "Batch extract to ...");
}

#include "batch/windows/frmDecompressing.h"
#include "ui_frmDecompressing.h"

#include "batch/CommandLine.h"
#include "batch/ExtractRunner.h"
#include "batch/windows/BatchExtractToDlg.h"
#include "batch/windows/DialogHelpers.h"
#include "batch/windows/OverwriteDlg.h"
#include "batch/windows/PasswordDlg.h"
#include "batch/windows/RunnerWindowSupport.h"
#include "batch/windows/SingleExtractToDlg.h"
#include "lang/MessageTexts.h"
#include "lang/widgets/vmLang.h"

#include <QApplication>
#include <QCloseEvent>

TFormDecompressing::TFormDecompressing(QWidget* parent)
    : TRunnerWindow(parent)
    , ui(std::make_unique<Ui::FormDecompressing>())
{
    ui->setupUi(this);
    BindRunnerControls(ui->LbProcessing, ui->LbTo, ui->LbFname, ui->LbTarget, ui->ProgressBar1);
    new TvmLang(this);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &TFormDecompressing::BtnCancelClick);
    FormCreate();
    FRunner = std::make_unique<TExtractRunner>(*this);
}

TFormDecompressing::~TFormDecompressing() = default;

void TFormDecompressing::FormCreate()
{
    ApplyRunnerBorder(this, CmdLineMode);
    setWindowTitle(ToQ(ReadProcessText(10)));
    ui->LbProcessing->setText(ToQ(ReadProcessText(0)));
    ui->LbFname->setText(ToQ(ReadProcessText(4)));
    ui->BtnCancel->setText(ToQ(ReadProcessText(5)));
}

void TFormDecompressing::BtnCancelClick()
{
    FCancelPressed = true;
    ui->LbProcessing->setText(ToQ(ReadProcessText(1)));
}

void TFormDecompressing::closeEvent(QCloseEvent* event)
{
    event->ignore();
    BtnCancelClick();
    if (!CmdLineMode && FMainWindow)
        FMainWindow->setEnabled(true);
    hide();
}

void TFormDecompressing::reject()
{
    // Esc closes the window.
    close();
}

QWidget* TFormDecompressing::PromptOwner()
{
    if (isVisible())
        return this;
    return FMainWindow.data();
}

uint8_t TFormDecompressing::AskOverwrite(const TOverwritePrompt& prompt)
{
    // Unanswered, the prompt is "No": an existing file is never replaced unasked.
    if (NobodyCanAnswer())
        return oaNo;
    return AskOverwriteQuestion(prompt, PromptOwner());
}

bool TFormDecompressing::AskPassword(
    const std::string& entryName, std::string& password, TPasswordFailChoice& failChoice)
{
    if (NobodyCanAnswer())
        return false;
    QApplication::beep();
    QString text = ToQ(password);
    if (!AskEntryPassword(ToQ(entryName), text, failChoice, PromptOwner()))
        return false;
    password = ToStd(text);
    return true;
}

bool TFormDecompressing::ShowSingleExtractDialog(
    TDecompressSettings& settings, bool commandLine, const std::string& folder, bool allowSelected)
{
    if (NobodyCanAnswer()) {
        WriteToStandardError("the extract dialog cannot be shown on this display; nothing extracted");
        return false;
    }
    return ::ShowSingleExtractDialog(settings, commandLine, ToQ(folder), allowSelected, PromptOwner());
}

bool TFormDecompressing::ShowBatchExtractDialog(TDecompressSettings& settings, bool commandLine)
{
    if (NobodyCanAnswer()) {
        WriteToStandardError("the extract dialog cannot be shown on this display; nothing extracted");
        return false;
    }
    return ::ShowBatchExtractDialog(settings, commandLine, PromptOwner());
}

bool TFormDecompressing::OpenInTextViewer(const std::string& path)
{
    return OnOpenInTextViewer ? OnOpenInTextViewer(path) : false;
}

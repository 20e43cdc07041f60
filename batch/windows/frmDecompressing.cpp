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
#include "lang/widgets/MessageBoxes.h"
#include "lang/widgets/vmLang.h"

#include <QApplication>
#include <QCloseEvent>
#include <algorithm>

TFormDecompressing::TFormDecompressing(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::FormDecompressing>())
{
    ui->setupUi(this);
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
    ui->ProgressBar1->setVisible(false);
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

void TFormDecompressing::ShowRunnerWindow(bool show)
{
    if (show) {
        this->show();
        raise();
        repaint();
    } else {
        hide();
    }
}

void TFormDecompressing::SetProcessingText(const std::string& text)
{
    ui->LbProcessing->setText(ToQ(text));
}

void TFormDecompressing::SetToText(const std::string& text)
{
    ui->LbTo->setText(ToQ(text));
}

void TFormDecompressing::SetFileText(const std::string& path)
{
    SetPathLabel(ui->LbFname, path);
}

void TFormDecompressing::SetTargetText(const std::string& path)
{
    SetPathLabel(ui->LbTarget, path);
}

void TFormDecompressing::SetProgress(int filePercent, int totalPercent)
{
    // The bar follows the whole archive; a negative value leaves it as it is.
    if (totalPercent < 0)
        return;
    ui->ProgressBar1->setVisible(true);
    ui->ProgressBar1->setValue(std::min(totalPercent, 100));
}

void TFormDecompressing::RestoreCursor()
{
    RestoreDefaultCursor();
}

void TFormDecompressing::ShowInformation(const std::string& text)
{
    if (NobodyCanAnswer())
        WriteToStandardError(text);
    else
        ::ShowInformation(text);
}

void TFormDecompressing::ShowError(const std::string& text)
{
    if (NobodyCanAnswer())
        WriteToStandardError(text);
    else
        ::ShowError(text);
}

bool TFormDecompressing::OpenWithShell(const std::string& path, std::string& errorText)
{
    return OpenPathWithDesktop(path, errorText);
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

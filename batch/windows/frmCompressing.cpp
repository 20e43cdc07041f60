#include "batch/windows/frmCompressing.h"
#include "ui_frmCompressing.h"

#include "batch/CommandLine.h"
#include "batch/CompressRunner.h"
#include "batch/windows/AddToArchiveDlg.h"
#include "batch/windows/DialogHelpers.h"
#include "batch/windows/RunnerWindowSupport.h"
#include "lang/MessageTexts.h"
#include "lang/widgets/MessageBoxes.h"
#include "lang/widgets/vmLang.h"
#include "platform/desktop/MailHandOff.h"

#include <QCloseEvent>
#include <algorithm>

TFormCompressing::TFormCompressing(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::FormCompressing>())
{
    ui->setupUi(this);
    new TvmLang(this);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &TFormCompressing::BtnCancelClick);
    FormCreate();
    FRunner = std::make_unique<TCompressRunner>(*this);
}

TFormCompressing::~TFormCompressing() = default;

void TFormCompressing::FormCreate()
{
    ApplyRunnerBorder(this, CmdLineMode);
    setWindowTitle(ToQ(ReadProcessText(9)));
    ui->LbProcessing->setText(ToQ(ReadProcessText(0)));
    ui->LbFname->setText(ToQ(ReadProcessText(4)));
    ui->BtnCancel->setText(ToQ(ReadProcessText(5)));
    ui->ProgressBar1->setVisible(false);
}

void TFormCompressing::BtnCancelClick()
{
    FCancelPressed = true;
    ui->LbProcessing->setText(ToQ(ReadProcessText(1)));
    if (!CmdLineMode && FMainWindow)
        FMainWindow->setEnabled(true);
    hide();
}

void TFormCompressing::closeEvent(QCloseEvent* event)
{
    event->ignore();
    BtnCancelClick();
}

void TFormCompressing::reject()
{
    // Esc closes the window, which cancels like the button.
    BtnCancelClick();
}

void TFormCompressing::ShowRunnerWindow(bool show)
{
    if (show) {
        this->show();
        raise();
        repaint();
    } else {
        hide();
    }
}

void TFormCompressing::SetProcessingText(const std::string& text)
{
    ui->LbProcessing->setText(ToQ(text));
}

void TFormCompressing::SetToText(const std::string& text)
{
    ui->LbTo->setText(ToQ(text));
}

void TFormCompressing::SetFileText(const std::string& path)
{
    SetPathLabel(ui->LbFname, path);
}

void TFormCompressing::SetTargetText(const std::string& path)
{
    SetPathLabel(ui->LbTarget, path);
}

void TFormCompressing::SetProgress(int filePercent, int totalPercent)
{
    // The bar follows the whole archive; a negative value leaves it as it is.
    if (totalPercent < 0)
        return;
    ui->ProgressBar1->setVisible(true);
    ui->ProgressBar1->setValue(std::min(totalPercent, 100));
}

void TFormCompressing::RestoreCursor()
{
    RestoreDefaultCursor();
}

void TFormCompressing::ShowInformation(const std::string& text)
{
    if (NobodyCanAnswer())
        WriteToStandardError(text);
    else
        ::ShowInformation(text);
}

void TFormCompressing::ShowError(const std::string& text)
{
    if (NobodyCanAnswer())
        WriteToStandardError(text);
    else
        ::ShowError(text);
}

bool TFormCompressing::OpenWithShell(const std::string& path, std::string& errorText)
{
    return OpenPathWithDesktop(path, errorText);
}

bool TFormCompressing::ShowAddToArchiveDialog(
    TCompressSettings& settings, uint8_t code, const std::string& proposedName)
{
    if (NobodyCanAnswer()) {
        WriteToStandardError("the Add-to-archive dialog cannot be shown on this display; nothing packed");
        return false;
    }
    return ::ShowAddToArchiveDialog(settings, code, ToQ(proposedName), FMainWindow.data());
}

bool TFormCompressing::HandArchiveToMail(const std::string& archivePath)
{
    return ::HandArchiveToMail(archivePath);
}

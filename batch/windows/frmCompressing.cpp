#include "batch/windows/frmCompressing.h"
#include "ui_frmCompressing.h"

#include "batch/CommandLine.h"
#include "batch/CompressRunner.h"
#include "batch/windows/AddToArchiveDlg.h"
#include "batch/windows/DialogHelpers.h"
#include "batch/windows/RunnerWindowSupport.h"
#include "lang/MessageTexts.h"
#include "lang/widgets/vmLang.h"
#include "platform/desktop/MailHandOff.h"

#include <QCloseEvent>

TFormCompressing::TFormCompressing(QWidget* parent)
    : TRunnerWindow(parent)
    , ui(std::make_unique<Ui::FormCompressing>())
{
    ui->setupUi(this);
    BindRunnerControls(ui->LbProcessing, ui->LbTo, ui->LbFname, ui->LbTarget, ui->ProgressBar1);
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

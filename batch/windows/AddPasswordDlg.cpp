#include "batch/windows/AddPasswordDlg.h"
#include "ui_AddPasswordDlg.h"

#include "batch/UCompressOption.h"
#include "batch/windows/DialogHelpers.h"
#include "lang/MessageTexts.h"
#include "lang/widgets/vmLang.h"

TAddPasswordDlg::TAddPasswordDlg(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::AddPasswordDlg>())
{
    ui->setupUi(this);
    new TvmLang(this);
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->ChkMask, &QCheckBox::toggled, this, &TAddPasswordDlg::ChkMaskClick);
    FormCreate();
}

TAddPasswordDlg::~TAddPasswordDlg() = default;

QString TAddPasswordDlg::Password1() const
{
    return ui->EditPWD1->text();
}

QString TAddPasswordDlg::Password2() const
{
    return ui->EditPWD2->text();
}

void TAddPasswordDlg::ClearPasswords()
{
    ui->EditPWD1->clear();
    ui->EditPWD2->clear();
}

void TAddPasswordDlg::FormCreate()
{
    MaskWithStars(ui->EditPWD1, true);
    MaskWithStars(ui->EditPWD2, true);
}

void TAddPasswordDlg::FormShow()
{
    ui->EditPWD1->setFocus();
}

void TAddPasswordDlg::ChkMaskClick()
{
    const bool masked = ui->ChkMask->isChecked();
    MaskWithStars(ui->EditPWD1, masked);
    MaskWithStars(ui->EditPWD2, masked);
}

void TAddPasswordDlg::done(int result)
{
    if (result == QDialog::Accepted && Password1() != Password2()) {
        ui->LbMismatch->setText(ToQ(ReadSectionText(
            1, "AddPasswordDlg", "The password is mismatched: type the same password in both boxes.")));
        ui->LbMismatch->show();
        ClearPasswords();
        ui->EditPWD1->setFocus();
        return;
    }
    QDialog::done(result);
}

void TAddPasswordDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void ShowAddPasswordDialog(TCompressSettings& settings, QWidget* parent)
{
    TAddPasswordDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog closes with OK only on two equal texts; two empty ones mean no password.
    if (!dialog.Password1().isEmpty()) {
        settings.SetPasswordOption(1);
        settings.SetPassword(ToStd(dialog.Password1()));
        return;
    }
    settings.SetPasswordOption(0);
    settings.SetPassword(std::string());
}

#include "batch/windows/PasswordDlg.h"
#include "ui_PasswordDlg.h"

#include "batch/windows/DialogHelpers.h"
#include "lang/MessageTexts.h"
#include "lang/widgets/vmLang.h"

TFormPassword::TFormPassword(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::PasswordDLG>())
{
    ui->setupUi(this);
    new TvmLang(this);
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->ChkMask, &QCheckBox::toggled, this, &TFormPassword::ChkMaskClick);
    FormCreate();
}

TFormPassword::~TFormPassword() = default;

void TFormPassword::FormCreate()
{
    setWindowTitle(ToQ(ReadProcessText(33)));
    ui->StQuery->setText(ToQ(ReadProcessText(12)));
    ui->ChkMask->setText(ToQ(ReadProcessText(14)));
    ui->RGunzPWD->setTitle(ToQ(ReadProcessText(30)));
    ui->RGunzPWDAsk->setText(ToQ(ReadProcessText(31)));
    ui->RGunzPWDSkip->setText(ToQ(ReadProcessText(32)));
    ui->OKBtn->setText(ToQ(ReadProcessText(6)));
    ui->CancelBtn->setText(ToQ(ReadProcessText(5)));
    ChkMaskClick();
}

void TFormPassword::ChkMaskClick()
{
    MaskWithStars(ui->EditPwd, ui->ChkMask->isChecked());
}

void TFormPassword::SetEntryName(const QString& name)
{
    ui->st1->setText(name);
}

void TFormPassword::ShowLastPasswordWrong(const QString& entryName)
{
    QString text = ToQ(ReadSectionText(1, "PasswordDLG", "The password entered last is wrong for \"%s\"."));
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    if (at >= 0)
        text.replace(at, 2, entryName);
    ui->LbWrongPassword->setText(text);
    ui->LbWrongPassword->show();
}

QString TFormPassword::Password() const
{
    return ui->EditPwd->text();
}

void TFormPassword::SetPassword(const QString& password)
{
    ui->EditPwd->setText(password);
    ui->EditPwd->selectAll();
}

TPasswordFailChoice TFormPassword::FailChoice() const
{
    return ui->RGunzPWDSkip->isChecked() ? pfAlwaysSkip : pfAlwaysAsk;
}

void TFormPassword::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ui->EditPwd->setFocus();
}

bool AskEntryPassword(
    const QString& entryName, QString& password, TPasswordFailChoice& failChoice, QWidget* parent)
{
    TFormPassword dialog(parent);
    dialog.SetEntryName(entryName);
    if (!password.isEmpty())
        dialog.ShowLastPasswordWrong(entryName);
    dialog.SetPassword(password);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    password = dialog.Password();
    failChoice = dialog.FailChoice();
    return true;
}

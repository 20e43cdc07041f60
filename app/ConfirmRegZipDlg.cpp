#include "app/ConfirmRegZipDlg.h"

#include "lang/MessageTexts.h"
#include "lang/widgets/vmLang.h"
#include "ui_ConfirmRegZipDlg.h"

#include <QApplication>
#include <QStyle>

std::function<bool(bool& never)> TConfirmRegZipDlg::ExecHook;

TConfirmRegZipDlg::TConfirmRegZipDlg(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ConfirmRegZipDlg>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("ConfirmRegZipDlg"));
    FLang = new TvmLang(this);
    ui->Label1->setText(
        QString::fromStdString(ReadMessage(27, "Tarnwell is not associated with supported archive files.")
            + "\n" + ReadMessage(28, "Associate Tarnwell with supported archive files now?")));
    ui->ChkNeverPrompt->setText(QString::fromStdString(ReadMessage(29, "Never show this message again")));
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_MessageBoxQuestion);
    ui->Image1->setPixmap(icon.pixmap(32, 32));
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TConfirmRegZipDlg::~TConfirmRegZipDlg() = default;

bool TConfirmRegZipDlg::NeverPrompt() const
{
    return ui->ChkNeverPrompt->isChecked();
}

void TConfirmRegZipDlg::SetNeverPrompt(bool value)
{
    ui->ChkNeverPrompt->setChecked(value);
}

bool TConfirmRegZipDlg::Ask(QWidget* parent, bool& never)
{
    never = false;
    if (ExecHook)
        return ExecHook(never);
    TConfirmRegZipDlg dialog(parent);
    bool ok = dialog.exec() == QDialog::Accepted;
    never = dialog.NeverPrompt();
    return ok;
}

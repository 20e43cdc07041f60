#include "app/DeleteComfirmDlg.h"
#include "ui_DeleteComfirmDlg.h"

#include "lang/MessageTexts.h"
#include "lang/widgets/vmLang.h"

namespace {

QString Message(int n, const char* def)
{
    return QString::fromStdString(ReadMessage(n, def));
}

} // namespace

TDeleteComfirmDlg::TDeleteComfirmDlg(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::DeleteComfirmDlg>())
{
    ui->setupUi(this);
    new TvmLang(this);
    setWindowTitle(Message(35, "Delete files:"));
    ui->RDdeleteSelected->setText(Message(32, "Selected files"));
    ui->RDdeleteAll->setText(Message(33, "All files"));
    ui->RDdeleteFileTypes->setText(Message(34, "Files:"));
    ui->OKBtn->setText(Message(30, "&Delete"));
    ui->CancelBtn->setText(Message(31, "&Cancel"));
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->RDdeleteFileTypes, &QRadioButton::clicked, this, &TDeleteComfirmDlg::RDdeleteFileTypesClick);
    connect(ui->EddeleteFileTypes, &QLineEdit::textEdited, this, &TDeleteComfirmDlg::EddeleteFileTypesChange);
    for (QRadioButton* radio : { ui->RDdeleteSelected, ui->RDdeleteAll, ui->RDdeleteFileTypes })
        connect(radio, &QRadioButton::toggled, this, &TDeleteComfirmDlg::UpdateStatus);
    SetSelectionAvailable(false);
}

TDeleteComfirmDlg::~TDeleteComfirmDlg() = default;

void TDeleteComfirmDlg::SetSelectionAvailable(bool available)
{
    ui->RDdeleteSelected->setEnabled(available);
    if (available)
        ui->RDdeleteSelected->setChecked(true);
    else
        ui->RDdeleteFileTypes->setChecked(true);
    UpdateStatus();
}

TDeleteComfirmDlg::TFilesChoice TDeleteComfirmDlg::FilesChoice() const
{
    if (ui->RDdeleteSelected->isChecked())
        return fcSelected;
    if (ui->RDdeleteAll->isChecked())
        return fcAll;
    return fcPatterns;
}

QString TDeleteComfirmDlg::PatternText() const
{
    return ui->EddeleteFileTypes->text();
}

QStringList TDeleteComfirmDlg::Patterns() const
{
    QStringList patterns;
    for (const QString& piece : PatternText().split(QLatin1Char(';')))
        if (!piece.trimmed().isEmpty())
            patterns.append(piece.trimmed());
    return patterns;
}

void TDeleteComfirmDlg::UpdateStatus()
{
    ui->OKBtn->setEnabled(FilesChoice() != fcPatterns || !PatternText().trimmed().isEmpty());
}

void TDeleteComfirmDlg::RDdeleteFileTypesClick()
{
    ui->EddeleteFileTypes->setFocus();
    UpdateStatus();
}

void TDeleteComfirmDlg::EddeleteFileTypesChange()
{
    ui->RDdeleteFileTypes->setChecked(true);
    UpdateStatus();
}

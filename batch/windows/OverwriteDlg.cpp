#include "batch/windows/OverwriteDlg.h"
#include "ui_OverwriteDlg.h"

#include "batch/RunnerView.h"
#include "batch/windows/DialogHelpers.h"
#include "lang/MessageTexts.h"
#include "lang/widgets/vmLang.h"

#include <QDateTime>
#include <QLocale>

namespace {

// Tag of each button (its position in the original button row) and the answer it gives.
struct TButtonAnswer {
    const char* Name;
    int TextKey;
    int Tag;
    uint8_t Answer;
};
constexpr TButtonAnswer kButtons[] = {
    { "Button1", 16, 1, oaYes },
    { "Button2", 17, 5, oaYesToAll },
    { "Button3", 18, 3, oaRename },
    { "Button4", 19, 2, oaNo },
    { "Button5", 20, 6, oaNoToAll },
    { "Button6", 21, 4, oaRenameToAll },
};

QString ShortDateTime(time_t t)
{
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t)), QLocale::ShortFormat);
}

} // namespace

TFormOverwrite::TFormOverwrite(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::OverwriteDLG>())
{
    ui->setupUi(this);
    new TvmLang(this);
    for (const TButtonAnswer& b : kButtons) {
        auto* button = findChild<QPushButton*>(QLatin1String(b.Name));
        button->setProperty("Tag", b.Tag);
        connect(button, &QPushButton::clicked, this, [this, button] { ButtonClick(button); });
    }
    FormCreate();
}

TFormOverwrite::~TFormOverwrite() = default;

void TFormOverwrite::FormCreate()
{
    setWindowTitle(ToQ(ReadProcessText(22)));
    ui->LbInfo->setText(ToQ(ReadProcessText(23)));
    ui->LbReplaceIt->setText(ToQ(ReadProcessText(24)));
    ui->LbReplaceWith->setText(ToQ(ReadProcessText(25)));
    ui->LbOriTime->setText(ToQ(ReadProcessText(26)));
    ui->LbZipTime->setText(ToQ(ReadProcessText(26)));
    ui->LbOriSize->setText(ToQ(ReadProcessText(27)));
    ui->LbZipSize->setText(ToQ(ReadProcessText(27)));
    for (const TButtonAnswer& b : kButtons)
        findChild<QPushButton*>(QLatin1String(b.Name))->setText(ToQ(ReadProcessText(b.TextKey)));
    ui->Button3->setDefault(true);
    ui->Button3->setFocus();
}

void TFormOverwrite::SetPrompt(const TOverwritePrompt& prompt)
{
    ui->stFname->setText(ToQ(prompt.ExistingFile));
    ui->stFname->setToolTip(ToQ(prompt.ExistingFile));
    ui->LbOriTime->setText(ToQ(ReadProcessText(26)) + ' ' + ShortDateTime(prompt.ExistingTime));
    ui->LbOriSize->setText(ToQ(ReadProcessText(27)) + ' ' + ToQ(FormatGroupedSize(prompt.ExistingSize)));
    ui->LbZipTime->setText(ToQ(ReadProcessText(26)) + ' ' + ShortDateTime(prompt.EntryTime));
    ui->LbZipSize->setText(ToQ(ReadProcessText(27)) + ' ' + ToQ(FormatGroupedSize(prompt.EntrySize)));
}

void TFormOverwrite::ButtonClick(QAbstractButton* button)
{
    const int tag = button->property("Tag").toInt();
    for (const TButtonAnswer& b : kButtons)
        if (b.Tag == tag)
            FAnswer = b.Answer;
    QDialog::done(Accepted);
}

void TFormOverwrite::done(int result)
{
    // Closing the window or pressing Esc answers "No" for this file.
    if (result != Accepted)
        FAnswer = oaNo;
    QDialog::done(result);
}

uint8_t AskOverwriteQuestion(const TOverwritePrompt& prompt, QWidget* parent)
{
    TFormOverwrite dialog(parent);
    dialog.SetPrompt(prompt);
    dialog.exec();
    return dialog.Answer();
}

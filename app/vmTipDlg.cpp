#include "app/vmTipDlg.h"

#include "lang/LanguageFiles.h"
#include "lang/MessageTexts.h"
#include "lang/SettingsLocation.h"
#include "platform/core/AppFolders.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QString SectionText(int n, const char* def)
{
    return QString::fromStdString(ReadSectionText(n, "TipsDLG", def));
}

} // namespace

TvmTipForm::TvmTipForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("vmTipForm"));
    setFixedSize(481, 259);
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        setFont(QFont(QStringLiteral("Tahoma"), font().pointSize()));
    auto* layout = new QVBoxLayout(this);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("TipPanel"));
    panel->setAutoFillBackground(true);
    QPalette colours = panel->palette();
    colours.setColor(QPalette::Window, QApplication::palette().color(QPalette::ToolTipBase));
    colours.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::ToolTipText));
    panel->setPalette(colours);
    auto* panelLayout = new QHBoxLayout(panel);
    auto* picture = new QLabel(panel);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    picture->setAlignment(Qt::AlignTop);
    panelLayout->addWidget(picture);
    auto* texts = new QVBoxLayout();
    TipTitleLbl = new QLabel(panel);
    TipTitleLbl->setObjectName(QStringLiteral("TipTitleLbl"));
    QFont bold = TipTitleLbl->font();
    bold.setBold(true);
    TipTitleLbl->setFont(bold);
    TipLbl = new QLabel(panel);
    TipLbl->setObjectName(QStringLiteral("TipLbl"));
    TipLbl->setWordWrap(true);
    TipLbl->setTextFormat(Qt::PlainText);
    TipLbl->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    texts->addWidget(TipTitleLbl);
    texts->addWidget(TipLbl, 1);
    panelLayout->addLayout(texts, 1);
    layout->addWidget(panel, 1);

    auto* bottom = new QHBoxLayout();
    ShowChk = new QCheckBox(this);
    ShowChk->setObjectName(QStringLiteral("ShowChk"));
    bottom->addWidget(ShowChk, 1);
    Button_Prev = new QPushButton(this);
    Button_Prev->setObjectName(QStringLiteral("Button_Prev"));
    Button_Next = new QPushButton(this);
    Button_Next->setObjectName(QStringLiteral("Button_Next"));
    Button_OK = new QPushButton(this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setDefault(true);
    bottom->addWidget(Button_Prev);
    bottom->addWidget(Button_Next);
    bottom->addWidget(Button_OK);
    layout->addLayout(bottom);

    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button_Next, &QPushButton::clicked, this, &TvmTipForm::NextTip);
    connect(Button_Prev, &QPushButton::clicked, this, &TvmTipForm::PrevTip);
}

void TvmTipForm::Setup(const QStringList& tips, bool random, const QString& caption, int index)
{
    FTips = tips;
    FRandom = random;
    FCaption = caption;
    setWindowTitle(caption);
    Button_Prev->setVisible(!random);
    if (FTips.isEmpty()) {
        TipLbl->setText(SectionText(5, "(Tips not found.)"));
        Button_Next->setEnabled(false);
        Button_Prev->setEnabled(false);
        FIndex = -1;
        return;
    }
    FIndex = index;
    NextTip();
}

void TvmTipForm::ShowCurrent()
{
    if (FIndex < 0 || FIndex >= FTips.size())
        return;
    TipLbl->setText(FTips[FIndex]);
    setWindowTitle(QStringLiteral("%1 - %2 [ %3 ]").arg(FCaption).arg(FTips.size()).arg(FIndex + 1));
}

void TvmTipForm::NextTip()
{
    const int count = FTips.size();
    if (count == 0)
        return;
    if (FRandom) {
        int pick = count > 1 ? static_cast<int>(QRandomGenerator::global()->bounded(count - 1)) : 0;
        if (pick == FIndex && count > 1)
            ++pick;
        FIndex = pick;
    } else {
        FIndex = FIndex + 1 >= count || FIndex < -1 ? 0 : FIndex + 1;
    }
    ShowCurrent();
}

void TvmTipForm::PrevTip()
{
    const int count = FTips.size();
    if (count == 0)
        return;
    FIndex = FIndex - 1 < 0 || FIndex > count ? count - 1 : FIndex - 1;
    ShowCurrent();
}

TvmTipDlg::TvmTipDlg(QObject* parent)
    : QObject(parent)
{
}

bool TvmTipDlg::Execute(bool force)
{
    ShowAtStartup = TipsAtStartup();
    if (!ShowAtStartup && !force)
        return false;
    TvmTipForm form(QApplication::activeWindow());
    const QString caption = DlgCaption.isEmpty() ? SectionText(4, "Tip of the day") : DlgCaption;
    Tips.clear();
    QFile file(TipFile);
    if (!TipFile.isEmpty() && file.open(QIODevice::ReadOnly)) {
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            QString tip = line;
            tip.remove(QLatin1Char('\r'));
            if (!tip.trimmed().isEmpty())
                Tips.append(tip);
        }
    }
    form.Button_OK->setText(SectionText(0, "&Ok"));
    form.Button_Next->setText(SectionText(1, "&Next Tip"));
    form.Button_Prev->setText(SectionText(2, "&Previous Tip"));
    form.ShowChk->setText(SectionText(3, "&Show tips at startup"));
    form.TipTitleLbl->setText(SectionText(6, "Did you know..."));
    form.ShowChk->setChecked(ShowAtStartup);
    if (RandomTips && Tips.size() > 1)
        SelectedTip = static_cast<int>(QRandomGenerator::global()->bounded(Tips.size() - 1));
    form.Setup(Tips, RandomTips, caption, SelectedTip);
    if (Position == 1 && form.parentWidget())
        form.move(form.parentWidget()->geometry().center() - form.rect().center());
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    form.exec();
    ShowAtStartup = form.ShowChk->isChecked();
    SetTipsAtStartup(ShowAtStartup);
    SelectedTip = form.TipIndex();
    return ShowAtStartup;
}

bool TipsAtStartup()
{
    return ReadSettingBool(std::string(), "default", "ShowTipsAtStartup", true);
}

void SetTipsAtStartup(bool value)
{
    WriteSettingBool(std::string(), "default", "ShowTipsAtStartup", value);
}

QString CurrentTipsFile()
{
    const QString folder = QString::fromStdString(DataFolder()) + QStringLiteral("Tips/");
    const QString language = QString::fromStdString(ReadDefaultLanguage());
    if (IsPlainLanguageName(language.toStdString())) {
        // Language names are compared without regard to case, file names are not.
        const QStringList files = QDir(folder).entryList({ QStringLiteral("*.txt") }, QDir::Files);
        for (const QString& name : files)
            if (name.compare(language + QStringLiteral(".txt"), Qt::CaseInsensitive) == 0)
                return folder + name;
    }
    return folder + QStringLiteral("English.txt");
}

void ShowTipOfTheDay(bool fromMenu)
{
    TvmTipDlg dialog;
    dialog.TipFile = CurrentTipsFile();
    dialog.Execute(fromMenu);
}

#include "batch/windows/ZipOptionPages.h"

#include "batch/UCompressOption.h"
#include "batch/windows/AddPasswordDlg.h"
#include "batch/windows/DialogHelpers.h"
#include "lang/MessageTexts.h"
#include "lang/SettingsLocation.h"
#include "lang/widgets/MessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <iterator>

namespace {

template <class T> T* Control(QWidget* window, const char* name)
{
    return window->findChild<T*>(QString::fromLatin1(name));
}

QString ReadTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

bool HasZipExtension(const QString& name)
{
    return name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

// The question asked when the chosen archive exists: msg15 with the name, then msg13,
// msg22, msg23 and msg24, one a line.
QString ReplaceQuestion(const QString& name)
{
    QString question = ToQ(ReadMessage(15, "Cannot create %s . "));
    const qsizetype at = question.indexOf(QLatin1String("%s"));
    if (at >= 0)
        question.replace(at, 2, name);
    for (int n : { 13, 22, 23, 24 })
        question += QLatin1Char('\n') + ToQ(ReadMessage(n));
    return question;
}

} // namespace

QString FullZipNameOf(const QString& typed)
{
    QString name = typed.trimmed();
    // A blank name leaves the choice to the runner instead of making a file called ".zip".
    if (name.isEmpty())
        return name;
    if (!HasZipExtension(name))
        name += QLatin1String(".zip");
    if (!name.contains(QLatin1Char('/')))
        name = QDir(QDir::currentPath()).filePath(name);
    return name;
}

TZipOptionPages::TZipOptionPages(QWidget* window, const TCompressSettings& settings)
    : QObject(window)
    , FWindow(window)
    , FArchiveName(Control<QComboBox>(window, "ComboAddToArchive"))
    , FAction(Control<QComboBox>(window, "ComboBoxAction"))
    , FCompression(Control<QComboBox>(window, "ComboBoxCompression"))
    , FFilePath(Control<QComboBox>(window, "ComboFilePath"))
    , FStore83(Control<QCheckBox>(window, "Chkstore83"))
    , FNoPassword(Control<QRadioButton>(window, "rdbNoPWD"))
    , FRandomPassword(Control<QRadioButton>(window, "rdbRandomPWD"))
    , FUserPassword(Control<QRadioButton>(window, "rdbUserPWD"))
    , FUserPasswordButton(Control<QPushButton>(window, "BtnUserPWD"))
    , FExclusionChoice(Control<QRadioButton>(window, "RBExclusion"))
    , FExclusion(Control<QComboBox>(window, "ComboExclusion"))
    , FProcessTheseChoice(Control<QRadioButton>(window, "RBProcessThese"))
    , FProcessThese(Control<QComboBox>(window, "ComboProcessThese"))
    , FAttachedFiles(Control<QListWidget>(window, "chklADfiles"))
    , FAutoLoadAttachedFiles(Control<QCheckBox>(window, "ChkAutoLoadAttachedFile"))
    , FComment(Control<QPlainTextEdit>(window, "Memo1"))
    , FAutoLoadComment(Control<QCheckBox>(window, "ChkAutoLoadComment"))
    , FPasswordRecord(std::make_unique<TCompressSettings>(settings))
    , FCommentFile(ToQ(settings.CommentFileFullName()))
{
    if (FCommentFile.trimmed().isEmpty())
        FCommentFile = ToQ(DefaultCommentFileFullName());

    connect(Control<QPushButton>(window, "ButtonAddToArchive"), &QPushButton::clicked, this,
        &TZipOptionPages::ButtonAddToArchiveClick);
    for (QRadioButton* radio : { FNoPassword, FRandomPassword, FUserPassword })
        connect(radio, &QRadioButton::toggled, this, &TZipOptionPages::rdbNoPWDClick);
    connect(FUserPasswordButton, &QPushButton::clicked, this, &TZipOptionPages::BtnUserPWDClick);
    connect(Control<QPushButton>(window, "btnAddIncludeFile"), &QPushButton::clicked, this,
        &TZipOptionPages::btnAddIncludeFileClick);
    connect(Control<QPushButton>(window, "btnIncRemoveSel"), &QPushButton::clicked, this,
        &TZipOptionPages::btnIncRemoveSelClick);
    // Only the user's own typing or choosing selects the pattern's radio button.
    connect(
        FProcessThese->lineEdit(), &QLineEdit::textEdited, this, &TZipOptionPages::ComboProcessTheseChange);
    connect(FProcessThese, &QComboBox::activated, this, &TZipOptionPages::ComboProcessTheseChange);
    connect(FExclusion->lineEdit(), &QLineEdit::textEdited, this, &TZipOptionPages::ComboExclusionChange);
    connect(FExclusion, &QComboBox::activated, this, &TZipOptionPages::ComboExclusionChange);
    connect(Control<QPushButton>(window, "ButtonLoadComment"), &QPushButton::clicked, this,
        &TZipOptionPages::ButtonLoadCommentClick);
}

TZipOptionPages::~TZipOptionPages() = default;

void TZipOptionPages::FormCreate()
{
    for (QComboBox* combo : { FFilePath, FAction, FCompression, FProcessThese })
        combo->setCurrentIndex(0);
    // The exclusion box starts empty: a preset there would exclude files unasked.
    FExclusion->setEditText(QString());
    AutoLoadComment();
    AutoLoadAttachedFile();
    PWDstatus();
}

QString TZipOptionPages::GetFinalFullTargetZipName() const
{
    return FullZipNameOf(FArchiveName->currentText());
}

void TZipOptionPages::ButtonAddToArchiveClick()
{
    const QString current = FArchiveName->currentText().trimmed();
    QString start = current.isEmpty() ? QDir::currentPath() : QFileInfo(current).absolutePath();
    if (!QFileInfo(start).isDir())
        start = QDir::currentPath();
    QFileDialog dialog(FWindow, QString(), start, QStringLiteral("*.zip"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The replace question below is the program's own; the dialog must not ask first.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    TakeChosenArchiveName(dialog.selectedFiles().first());
}

void TZipOptionPages::TakeChosenArchiveName(const QString& chosen)
{
    if (chosen.trimmed().isEmpty())
        return;
    QString name = chosen.trimmed();
    if (!HasZipExtension(name))
        name += QLatin1String(".zip");
    FReplaceExisting = false;
    FReplaceName.clear();
    if (QFileInfo::exists(name)) {
        FReplaceExisting = AskYesNo(ToStd(ReplaceQuestion(name))) == IDYES;
        FReplaceName = QFileInfo(name).absoluteFilePath();
    }
    RememberInCombo(FArchiveName, name, 10);
    FArchiveName->setEditText(name);
}

bool TZipOptionPages::ReplaceExistingFor(const QString& finalName) const
{
    return FReplaceExisting && !finalName.isEmpty()
        && QFileInfo(finalName).absoluteFilePath() == FReplaceName;
}

void TZipOptionPages::PWDstatus()
{
    FUserPasswordButton->setEnabled(FUserPassword->isChecked());
}

void TZipOptionPages::rdbNoPWDClick()
{
    PWDstatus();
}

void TZipOptionPages::BtnUserPWDClick()
{
    ShowAddPasswordDialog(*FPasswordRecord, FWindow);
}

void TZipOptionPages::AddAttachedFile(const QString& path, bool ticked)
{
    if (path.trimmed().isEmpty())
        return;
    for (int i = 0; i < FAttachedFiles->count(); ++i)
        if (FAttachedFiles->item(i)->text() == path)
            return;
    auto* item = new QListWidgetItem(path, FAttachedFiles);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void TZipOptionPages::btnAddIncludeFileClick()
{
    const QStringList files = QFileDialog::getOpenFileNames(FWindow, QString(), QDir::currentPath());
    for (const QString& file : files)
        AddAttachedFile(file, true);
}

void TZipOptionPages::btnIncRemoveSelClick()
{
    qDeleteAll(FAttachedFiles->selectedItems());
}

void TZipOptionPages::ComboProcessTheseChange()
{
    FProcessTheseChoice->setChecked(true);
}

void TZipOptionPages::ComboExclusionChange()
{
    FExclusionChoice->setChecked(true);
}

void TZipOptionPages::ButtonLoadCommentClick()
{
    const QString file
        = QFileDialog::getOpenFileName(FWindow, QString(), QDir::currentPath(), QStringLiteral("*.txt"));
    if (file.isEmpty())
        return;
    QFile in(file);
    if (in.open(QIODevice::ReadOnly))
        FComment->setPlainText(QString::fromUtf8(in.readAll()));
}

void TZipOptionPages::AutoLoadComment()
{
    FAutoLoadComment->setChecked(ReadSettingBool(std::string(), "Default", "AutoLoadComment", true));
    if (FAutoLoadComment->isChecked() && QFileInfo(FCommentFile).isFile())
        FComment->setPlainText(ReadTextFile(FCommentFile));
}

void TZipOptionPages::AutoLoadAttachedFile()
{
    const bool tick = ReadSettingBool(std::string(), "Default", "AutoLoadAttachedFiles", true);
    FAutoLoadAttachedFiles->setChecked(tick);
    std::vector<std::string> files;
    StringListSection::Load("AttachedFiles", files);
    for (const std::string& file : files)
        AddAttachedFile(ToQ(file), tick);
}

void TZipOptionPages::SaveComment()
{
    QFile out(FCommentFile);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(FComment->toPlainText().toUtf8());
}

void TZipOptionPages::ApplyTo(TCompressSettings& settings)
{
    // "Move" adds and replaces like the first choice and then deletes the sources. Every
    // choice sets both fields: a record kept for the next task must not go on moving.
    constexpr int kMove = 2;
    static const uint8_t kZipActionOfChoice[] = { 1, 2, 1, 0 };
    const int action = FAction->currentIndex();
    if (action >= 0 && action < static_cast<int>(std::size(kZipActionOfChoice)))
        settings.SetZipAction(kZipActionOfChoice[action]);
    settings.SetDeleteSourceFileWhenDone(action == kMove);

    if (FNoPassword->isChecked()) {
        // "No password" means none, also when one was typed before.
        settings.SetPasswordOption(0);
        settings.SetPassword(std::string());
    } else if (FRandomPassword->isChecked()) {
        settings.SetPasswordOption(4);
    } else {
        settings.SetPasswordOption(FPasswordRecord->PasswordOption());
        settings.SetPassword(FPasswordRecord->Password());
    }

    settings.SetPathStore(static_cast<uint8_t>(std::max(0, FFilePath->currentIndex())));
    settings.SetCompressRate(static_cast<uint8_t>(std::max(0, FCompression->currentIndex())));
    settings.SetStore83(FStore83->isChecked());
    settings.SetAutoLoadComment(FAutoLoadComment->isChecked());
    const QString finalName = GetFinalFullTargetZipName();
    settings.SetIsForcedCreateNewZip(ReplaceExistingFor(finalName));
    settings.SetFullTargetZipName(ToStd(finalName));
    int ticked = 0;
    std::vector<std::string> attached;
    for (int i = 0; i < FAttachedFiles->count(); ++i) {
        attached.push_back(ToStd(FAttachedFiles->item(i)->text()));
        if (FAttachedFiles->item(i)->checkState() == Qt::Checked)
            ++ticked;
    }
    settings.SetAttachedFileCount(ticked);

    SaveComment();
    WriteSettingBool(std::string(), "Default", "AutoLoadComment", FAutoLoadComment->isChecked());
    WriteSettingBool(std::string(), "Default", "AutoLoadAttachedFiles", FAutoLoadAttachedFiles->isChecked());
    StringListSection::Save("AttachedFiles", attached);
}

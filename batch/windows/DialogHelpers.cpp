#include "batch/windows/DialogHelpers.h"

#include "batch/UConvertorOption.h"
#include "batch/windows/SelectFolder.h"
#include "lang/SettingsLocation.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QWidget>
#include <filesystem>
#include <system_error>

bool IsAppointedPath(const QString& text)
{
    return text.trimmed().startsWith(QLatin1Char('/'));
}

void RememberInCombo(QComboBox* combo, const QString& text, int limit)
{
    if (text.trimmed().isEmpty())
        return;
    if (combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        return;
    // Adding to an editable combo must not replace what the user sees in its edit box.
    const QString shown = combo->currentText();
    combo->addItem(text);
    while (combo->count() > limit && combo->count() > 0)
        combo->removeItem(0);
    if (combo->isEditable())
        combo->setEditText(shown);
}

std::vector<std::string> ComboItems(const QComboBox* combo)
{
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i)
        items.push_back(ToStd(combo->itemText(i)));
    return items;
}

void LoadStoredListIntoCombo(const std::string& listName, QComboBox* combo)
{
    std::vector<std::string> items;
    StringListSection::Load(listName, items);
    const QString shown = combo->currentText();
    for (const std::string& item : items)
        combo->addItem(ToQ(item));
    if (combo->isEditable())
        combo->setEditText(shown);
}

void SaveComboAsStoredList(const std::string& listName, const QComboBox* combo)
{
    StringListSection::Save(listName, ComboItems(combo));
}

void ApplyShowHintSetting(QWidget* window)
{
    if (ReadSettingBool(std::string(), "Default", "ShowHint", true))
        return;
    window->setToolTip(QString());
    for (QWidget* child : window->findChildren<QWidget*>())
        child->setToolTip(QString());
}

void MaskWithStars(QLineEdit* edit, bool masked)
{
    // The style's own mask character may be a dot; the program shows "*".
    edit->setStyleSheet(
        masked ? QStringLiteral("QLineEdit { lineedit-password-character: 42; }") : QString());
    edit->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

void ForceFolder(const QString& path)
{
    if (path.trimmed().isEmpty())
        return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(ToStd(path.trimmed())), ec);
}

QString WithTrailingSeparator(const QString& folder)
{
    if (folder.isEmpty())
        return folder;
    QString result = folder;
    while (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result == QLatin1String("/") ? result : result + QLatin1Char('/');
}

bool BrowseTargetFolderInto(QComboBox* combo, QString& lastBrowsed, QWidget* owner)
{
    QString start;
    const QString typed = combo->currentText().trimmed();
    if (!typed.isEmpty() && QFileInfo(typed).isDir())
        start = typed;
    else if (!lastBrowsed.isEmpty() && QFileInfo(lastBrowsed).isDir())
        start = lastBrowsed;
    const QString chosen = SelectFolder(start, owner);
    if (chosen.isEmpty())
        return false;
    RememberInCombo(combo, chosen, 10);
    combo->setEditText(chosen);
    lastBrowsed = chosen;
    return true;
}

int OverwriteActionOf(
    const QAbstractButton* overwrite, const QAbstractButton* rename, const QAbstractButton* skip)
{
    if (overwrite->isChecked())
        return 4;
    if (rename->isChecked())
        return 5;
    if (skip->isChecked())
        return 6;
    return 3;
}

// Rules the batch and extract dialogs share: what counts as a usable target folder, the
// remembered entries of path combo boxes, hints switched off by the settings, and the
// conversions between the dialogs' Qt texts and the option records' UTF-8 strings.
#pragma once

#include <QString>
#include <string>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QWidget;

// A target folder typed by the user is usable when, trimmed, it is an absolute path.
bool IsAppointedPath(const QString& text);

// Adds text to the combo's items unless an item equals it; when the combo then holds more
// than limit items its first item goes. Blank texts are ignored.
void RememberInCombo(QComboBox* combo, const QString& text, int limit = 10);

// The target-folder "Browse": SelectFolder starts at the folder typed in combo when it
// exists, else at lastBrowsed when that exists. A chosen folder is remembered in combo
// (limit 10), shown there and kept in lastBrowsed; false when the browse was cancelled.
bool BrowseTargetFolderInto(QComboBox* combo, QString& lastBrowsed, QWidget* owner);

// The items of a combo box, and loading a stored list into one (appended).
std::vector<std::string> ComboItems(const QComboBox* combo);
void LoadStoredListIntoCombo(const std::string& listName, QComboBox* combo);
void SaveComboAsStoredList(const std::string& listName, const QComboBox* combo);

// "Default"/"ShowHint" of the settings file (default true): when off, every hint of the
// window is removed.
void ApplyShowHintSetting(QWidget* window);

// The overwrite action of the extract dialogs' choice: 4 overwrite, 5 rename, 6 skip,
// otherwise 3 (ask).
int OverwriteActionOf(
    const QAbstractButton* overwrite, const QAbstractButton* rename, const QAbstractButton* skip);

// Masks (every character shown as "*") or unmasks a password edit.
void MaskWithStars(QLineEdit* edit, bool masked);

// Creates a folder with its parents; failures are ignored.
void ForceFolder(const QString& path);

inline QString ToQ(const std::string& s)
{
    return QString::fromStdString(s);
}
inline std::string ToStd(const QString& s)
{
    return s.toStdString();
}

// A folder with exactly one trailing "/" (an empty text stays empty).
QString WithTrailingSeparator(const QString& folder);

// The packing choices the Add-to-archive dialog and the batch wizard share: the archive name
// with its "..." and replace question, action, compression, path info and 8.3 names, the
// password choice, the file-type patterns, the attached files and the comment. Each window
// has these controls under the same objectNames; one TZipOptionPages serves them.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class TCompressSettings;

// The trimmed name with ".zip" added unless it ends so (any case), placed in the current
// folder when it has no folder part; a blank name stays blank.
QString FullZipNameOf(const QString& typed);

class TZipOptionPages : public QObject {
public:
    // window holds the controls; settings gives the comment file and the password the
    // window starts from. Connects the controls' handlers.
    TZipOptionPages(QWidget* window, const TCompressSettings& settings);
    ~TZipOptionPages() override;

    // The creation state: combo boxes on their first item, exclusions empty, comment and
    // attached files preloaded as the [Default] flags say.
    void FormCreate();

    // FullZipNameOf the archive name box.
    QString GetFinalFullTargetZipName() const;
    // Takes a chosen archive name as "..." does: ".zip" added, the replace question asked
    // when the file exists, the name remembered (limit 10) and shown.
    void TakeChosenArchiveName(const QString& chosen);
    // The replace answer, for the archive name it was given for only.
    bool ReplaceExistingFor(const QString& finalName) const;
    bool ReplaceExisting() const { return FReplaceExisting; }

    void AutoLoadComment();
    void AutoLoadAttachedFile();
    void SaveComment();
    // Adds a file to the attached files unless it is listed already.
    void AddAttachedFile(const QString& path, bool ticked);
    void PWDstatus();

    // Writes the shared choices into settings: action, password, path info, compression,
    // 8.3 names, the comment flag, the ticked attached files and the archive name with its
    // replace answer. Then keeps the comment, the two [Default] flags and the attached
    // files in the settings file.
    void ApplyTo(TCompressSettings& settings);

    void ButtonAddToArchiveClick();
    void rdbNoPWDClick();
    void BtnUserPWDClick();
    void btnAddIncludeFileClick();
    void btnIncRemoveSelClick();
    void ComboProcessTheseChange();
    void ComboExclusionChange();
    void ButtonLoadCommentClick();

private:
    QWidget* FWindow;
    QComboBox* FArchiveName;
    QComboBox* FAction;
    QComboBox* FCompression;
    QComboBox* FFilePath;
    QCheckBox* FStore83;
    QRadioButton* FNoPassword;
    QRadioButton* FRandomPassword;
    QRadioButton* FUserPassword;
    QPushButton* FUserPasswordButton;
    QRadioButton* FExclusionChoice;
    QComboBox* FExclusion;
    QRadioButton* FProcessTheseChoice;
    QComboBox* FProcessThese;
    QListWidget* FAttachedFiles;
    QCheckBox* FAutoLoadAttachedFiles;
    QPlainTextEdit* FComment;
    QCheckBox* FAutoLoadComment;

    // The password button's record: what the password dialog leaves reaches the window's
    // record only through ApplyTo.
    std::unique_ptr<TCompressSettings> FPasswordRecord;
    QString FCommentFile;
    bool FReplaceExisting = false;
    // The archive the replace answer was given for; it does not carry over to another name.
    QString FReplaceName;
};

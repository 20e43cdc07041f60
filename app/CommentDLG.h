// The editor of the archive comment: Save writes it into the archive at once, Clear empties
// it, and closing with unsaved changes asks whether to save them.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

namespace Ui {
class CommentDLG;
}

class TCommentDLG : public QDialog {
    Q_OBJECT
public:
    explicit TCommentDLG(QWidget* parent = nullptr);
    ~TCommentDLG() override;

    // The comment as stored: a text ends at its first zero byte (other programs have stored
    // an empty comment as a single zero byte). Sets the text unmodified.
    void SetComment(const std::string& comment);
    std::string Comment() const;
    bool Modified() const;
    void SetArchiveName(const std::string& name) { FArchiveName = name; }
    const std::string& ArchiveName() const { return FArchiveName; }

    // Stores text as the comment of archive (WriteArchiveComment); an exception leaves the
    // text marked modified and is shown.
    std::function<void(const std::string& archive, const std::string& text)> OnSave;

    void BtnSaveClick();
    void BtnClearClick();
    void MemoCommentChange();

    // Enter and Esc close; unsaved changes are asked about first (msg56).
    void done(int result) override;

private:
    bool Save();

    std::unique_ptr<Ui::CommentDLG> ui;
    std::string FArchiveName;
};

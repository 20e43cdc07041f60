// The question which entries Delete removes from the archive: the selected rows, all, or
// those matching typed patterns.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class DeleteComfirmDlg;
}

class TDeleteComfirmDlg : public QDialog {
    Q_OBJECT
public:
    enum TFilesChoice { fcSelected = 0, fcAll = 1, fcPatterns = 2 };

    explicit TDeleteComfirmDlg(QWidget* parent = nullptr);
    ~TDeleteComfirmDlg() override;

    // With a selection "Selected files" is offered and chosen, else "Files:" is chosen.
    void SetSelectionAvailable(bool available);
    TFilesChoice FilesChoice() const;
    QString PatternText() const;
    // The patterns of "Files:", split at each ";" (a blank piece is dropped).
    QStringList Patterns() const;

    // OK is enabled unless "Files:" is chosen with a blank pattern.
    void UpdateStatus();
    void RDdeleteFileTypesClick();
    void EddeleteFileTypesChange();

private:
    std::unique_ptr<Ui::DeleteComfirmDlg> ui;
};

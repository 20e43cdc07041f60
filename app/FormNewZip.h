// The New command's question for the name of a new archive: a save-style file dialog with
// the box "Auto show Add dialog" below it. The form itself is never shown.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

class TvmCustomOpenDialog;
namespace Ui {
class FormNewZip;
}

class TFormNewZip : public QDialog {
    Q_OBJECT
public:
    explicit TFormNewZip(QWidget* parent = nullptr);
    ~TFormNewZip() override;

    // Runs the file dialog (starting in the current folder); false when it was cancelled.
    bool Execute();
    // The chosen path (empty when cancelled) and the box.
    const std::string& FileName() const { return FFileName; }
    bool AutoShowAddDialog() const;

    void MyOnInitial(TvmCustomOpenDialog* sender, const QRect& staticRect);

private:
    std::unique_ptr<Ui::FormNewZip> ui;
    std::string FFileName;
};

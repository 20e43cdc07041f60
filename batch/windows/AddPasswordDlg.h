// The dialog that takes a user-defined password for packing, typed twice.
#pragma once

#include <QDialog>
#include <memory>

class TCompressSettings;
namespace Ui {
class AddPasswordDlg;
}

class TAddPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit TAddPasswordDlg(QWidget* parent = nullptr);
    ~TAddPasswordDlg() override;

    QString Password1() const;
    QString Password2() const;
    void ClearPasswords();

    void FormCreate();
    void FormShow();
    void ChkMaskClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::AddPasswordDlg> ui;
};

// Shows the dialog. OK with a non-empty password typed the same twice sets PasswordOption 1
// and Password; OK otherwise clears both edits, sets PasswordOption 0, removes any password
// of the record and reports the mismatch (msg57). Cancel changes nothing.
void ShowAddPasswordDialog(TCompressSettings& settings, QWidget* parent = nullptr);

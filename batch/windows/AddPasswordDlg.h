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

    // OK with two different texts does not close: the dialog says so (LbMismatch), empties
    // both edits and waits for the password again.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::AddPasswordDlg> ui;
};

// Shows the dialog. OK with a non-empty password typed the same twice sets PasswordOption 1
// and Password; OK with both edits empty sets PasswordOption 0 and removes any password of
// the record (a mismatch keeps the dialog open). Cancel changes nothing.
void ShowAddPasswordDialog(TCompressSettings& settings, QWidget* parent = nullptr);

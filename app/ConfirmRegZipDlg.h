// The question whether Tarnwell should become the desktop's opener of ZIP archives, with a
// box to stop asking.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class ConfirmRegZipDlg;
}

class TvmLang;

class TConfirmRegZipDlg : public QDialog {
    Q_OBJECT
public:
    explicit TConfirmRegZipDlg(QWidget* parent = nullptr);
    ~TConfirmRegZipDlg() override;

    bool NeverPrompt() const;
    void SetNeverPrompt(bool value);

    // Shows the dialog modally; true for Yes. never gets the state of the box. Tests replace
    // the dialog through ExecHook.
    static bool Ask(QWidget* parent, bool& never);
    static std::function<bool(bool& never)> ExecHook;

private:
    std::unique_ptr<Ui::ConfirmRegZipDlg> ui;
    TvmLang* FLang = nullptr;
};

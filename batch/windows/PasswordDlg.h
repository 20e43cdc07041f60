// The extraction's prompt for the password of an encrypted entry.
#pragma once

#include "batch/ExtractRunnerView.h"

#include <QDialog>
#include <memory>

namespace Ui {
class PasswordDLG;
}

class TFormPassword : public QDialog {
    Q_OBJECT
public:
    explicit TFormPassword(QWidget* parent = nullptr);
    ~TFormPassword() override;

    // The entry the password is for (st1).
    void SetEntryName(const QString& name);
    // Says above the password box that the password tried last was wrong for the entry.
    void ShowLastPasswordWrong(const QString& entryName);
    QString Password() const;
    void SetPassword(const QString& password);
    // The "If password above wrong then:" choice.
    TPasswordFailChoice FailChoice() const;

    void FormCreate();
    void ChkMaskClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::PasswordDLG> ui;
};

// Shows the prompt for entryName with password preset. The reader asks only after a password
// failed, so a preset (non-empty) password is the one just found wrong for the entry, and the
// prompt says so. True for OK: password then holds the text (untrimmed) and failChoice the
// choice. False for Cancel or closing; the arguments then stay as they were.
bool AskEntryPassword(
    const QString& entryName, QString& password, TPasswordFailChoice& failChoice, QWidget* parent = nullptr);

// The extraction's question whether an existing file may be replaced by an archive entry.
#pragma once

#include "batch/ExtractRunnerView.h"

#include <QDialog>
#include <memory>

class QAbstractButton;
namespace Ui {
class OverwriteDLG;
}

class TFormOverwrite : public QDialog {
    Q_OBJECT
public:
    explicit TFormOverwrite(QWidget* parent = nullptr);
    ~TFormOverwrite() override;

    // Fills the labels: the existing file's path (also as hint), then after each label's
    // text a blank and the date-time or size of the existing file and of the entry.
    void SetPrompt(const TOverwritePrompt& prompt);

    // 0..6 (TOverwriteAnswer); oaNo until a button was pressed, and when the prompt was
    // closed without one.
    uint8_t Answer() const { return FAnswer; }

    void FormCreate();
    void ButtonClick(QAbstractButton* button);

protected:
    void done(int result) override;

private:
    std::unique_ptr<Ui::OverwriteDLG> ui;
    uint8_t FAnswer = oaNo;
};

// Shows the prompt modally and returns its answer.
uint8_t AskOverwriteQuestion(const TOverwritePrompt& prompt, QWidget* parent = nullptr);

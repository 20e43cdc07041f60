// The window that reports what the Test command found: how many entries were tested, which
// failed and why, and how long it took.
#pragma once

#include "batch/ExtractRunner.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TestReportDlg;
}

class TTestReportDlg : public QDialog {
    Q_OBJECT
public:
    explicit TTestReportDlg(QWidget* parent = nullptr);
    ~TTestReportDlg() override;

    void ShowReport(const TArchiveTestReport& report);
    // The text of a failure's reason in the current language.
    static QString ReasonText(const TArchiveTestFailure& failure);

private:
    std::unique_ptr<Ui::TestReportDlg> ui;
};

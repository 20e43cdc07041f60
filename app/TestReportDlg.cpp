#include "app/TestReportDlg.h"
#include "ui_TestReportDlg.h"

#include "app/EntryTexts.h"
#include "lang/MessageTexts.h"
#include "lang/widgets/vmLang.h"

#include <cstdio>

namespace {

constexpr const char* Section = "TestReportDlg";

QString SectionText(int n, const char* def)
{
    return QString::fromStdString(ReadSectionText(n, Section, def));
}

QString CountText(int n, const char* def, int count)
{
    return QString::fromStdString(FormatInt(ReadSectionText(n, Section, def), count));
}

} // namespace

TTestReportDlg::TTestReportDlg(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TestReportDlg>())
{
    ui->setupUi(this);
    new TvmLang(this);
    connect(ui->BtnClose, &QPushButton::clicked, this, &QDialog::accept);
}

TTestReportDlg::~TTestReportDlg() = default;

QString TTestReportDlg::ReasonText(const TArchiveTestFailure& failure)
{
    switch (failure.Fault) {
    case tfBadCrc:
        return SectionText(5, "CRC error: the data is damaged");
    case tfBadPassword:
        return SectionText(6, "Wrong password, or no password given");
    case tfUnknownMethod:
        return SectionText(7, "Unknown compression method");
    case tfError:
        break;
    }
    return QString::fromStdString(failure.Message);
}

void TTestReportDlg::ShowReport(const TArchiveTestReport& report)
{
    ui->LabelTested->setText(CountText(1, "Entries tested without errors: %d", report.Tested));
    const int failed = static_cast<int>(report.Failures.size());
    QString outcome = failed == 0 ? SectionText(4, "No errors were found.")
                                  : CountText(2, "Entries that failed: %d", failed);
    if (report.Cancelled)
        outcome += QLatin1Char('\n') + SectionText(8, "The test was cancelled.");
    ui->LabelFailed->setText(outcome);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", report.Seconds);
    ui->LabelTime->setText(
        QString::fromStdString(FormatStr(ReadSectionText(3, Section, "Time: %s seconds"), seconds)));
    ui->ListFailures->clear();
    for (const TArchiveTestFailure& failure : report.Failures)
        new QTreeWidgetItem(ui->ListFailures, { QString::fromStdString(failure.Entry), ReasonText(failure) });
    ui->ListFailures->setVisible(failed > 0);
    ui->ListFailures->resizeColumnToContents(0);
}

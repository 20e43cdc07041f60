// Batch extraction through the batch wizard, for bench/batch_extract.sh: "Process one folder"
// on FOLDER (its subfolders left out), every archive extracted beside itself without a
// folder of its own, driven page by page as a person would and timed from Start to the
// completion page. Prints "seconds <wall time>" on success.
//
// Usage: batch_extract_run FOLDER
#include "batch/windows/frmBatchWizard.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <chrono>
#include <cstdio>

namespace {

// The wizard opens the folder it extracted to; a benchmark has no desktop to show it on.
class TOpenSink : public QObject {
    Q_OBJECT
public:
    TOpenSink() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~TOpenSink() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
public slots:
    void Open(const QUrl&) { }
};

template <typename T> T& Control(QWidget& form, const char* name)
{
    auto* control = form.findChild<T*>(QLatin1String(name));
    if (!control) {
        std::fprintf(stderr, "batch_extract_run: the wizard has no %s\n", name);
        std::exit(2);
    }
    return *control;
}

bool Next(TFormBatchWizard& wizard, int expectedPage)
{
    auto& next = Control<QPushButton>(wizard, "NextButton");
    if (!next.isEnabled())
        return false;
    next.click();
    return wizard.CurrentPage() == expectedPage;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: batch_extract_run FOLDER\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    TOpenSink sink;

    TFormBatchWizard wizard;
    wizard.SetWizardMode(TFormBatchWizard::wmExtract);
    wizard.show();
    Control<QRadioButton>(wizard, "RadioProcessOneFolder").click();
    bool ready = Next(wizard, TFormBatchWizard::wpAddStartPath);
    wizard.TakeStartFolder(folder);
    Control<QCheckBox>(wizard, "ChkAllSubFolders").setChecked(false);
    ready = ready && Next(wizard, TFormBatchWizard::wpExtractOptions);
    Control<QCheckBox>(wizard, "chkMakeFolderWhenUnz").setChecked(false);
    Control<QRadioButton>(wizard, "RGUnzExtractOverwrite").click();
    ready
        = ready && Next(wizard, TFormBatchWizard::wpTargetPath) && Next(wizard, TFormBatchWizard::wpStartNow);
    if (!ready) {
        std::fprintf(stderr, "batch_extract_run: the wizard stopped on page %d\n", wizard.CurrentPage());
        return 1;
    }

    const auto start = std::chrono::steady_clock::now();
    Control<QPushButton>(wizard, "StartButton").click();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (wizard.CurrentPage() != TFormBatchWizard::wpComplete) {
        std::fprintf(stderr, "batch_extract_run: the run did not reach the completion page\n");
        return 1;
    }
    std::printf("seconds %.3f\n", took.count());
    return 0;
}

#include "batch_extract_run.moc"

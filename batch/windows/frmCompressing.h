// The compression runner's progress window: what is being packed into which archive, and
// the Cancel that stops the run.
#pragma once

#include "batch/CompressRunnerView.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class TCompressRunner;
namespace Ui {
class FormCompressing;
}

class TFormCompressing : public QDialog, public ICompressView {
    Q_OBJECT
public:
    explicit TFormCompressing(QWidget* parent = nullptr);
    ~TFormCompressing() override;

    // The window that a cancelled interactive run enables again (the main window).
    void SetMainWindow(QWidget* mainWindow) { FMainWindow = mainWindow; }

    // The runner that reports to this window; it lives as long as the window.
    TCompressRunner& Runner() { return *FRunner; }

    // ICompressView
    void ShowRunnerWindow(bool show) override;
    void SetProcessingText(const std::string& text) override;
    void SetToText(const std::string& text) override;
    void SetFileText(const std::string& path) override;
    void SetTargetText(const std::string& path) override;
    void SetProgress(int filePercent, int totalPercent) override;
    void RestoreCursor() override;
    bool CancelPressed() const override { return FCancelPressed; }
    void SetCancelPressed(bool value) override { FCancelPressed = value; }
    void ShowInformation(const std::string& text) override;
    void ShowError(const std::string& text) override;
    bool OpenWithShell(const std::string& path, std::string& errorText) override;
    bool ShowAddToArchiveDialog(
        TCompressSettings& settings, uint8_t code, const std::string& proposedName) override;
    bool HandArchiveToMail(const std::string& archivePath) override;

    void FormCreate();
    // Cancel and closing act at once, without a question.
    void BtnCancelClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    std::unique_ptr<Ui::FormCompressing> ui;
    QPointer<QWidget> FMainWindow;
    bool FCancelPressed = false;
    std::unique_ptr<TCompressRunner> FRunner;
};

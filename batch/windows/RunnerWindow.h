// What the two runner progress windows have in common: the labels and the progress bar the
// runner writes, the cancel flag, the message boxes and the desktop hand-off. Each window
// adds its own caption, Cancel behaviour and dialogs.
#pragma once

#include "batch/windows/RunnerWindowSupport.h"
#include "lang/widgets/MessageBoxes.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <algorithm>
#include <string>

// TView is the runner's view interface (ICompressView or IExtractView).
template <class TView> class TRunnerWindow : public QDialog, public TView {
public:
    // The window that closing or cancelling enables again (the main window).
    void SetMainWindow(QWidget* mainWindow) { FMainWindow = mainWindow; }

    void ShowRunnerWindow(bool show) override
    {
        if (show) {
            this->show();
            raise();
            repaint();
        } else {
            hide();
        }
    }
    void SetProcessingText(const std::string& text) override
    {
        FProcessing->setText(QString::fromStdString(text));
    }
    void SetToText(const std::string& text) override { FTo->setText(QString::fromStdString(text)); }
    void SetFileText(const std::string& path) override { SetPathLabel(FFile, path); }
    void SetTargetText(const std::string& path) override { SetPathLabel(FTarget, path); }
    void SetProgress(int /*filePercent*/, int totalPercent) override
    {
        // The bar follows the whole archive; a negative value leaves it as it is.
        if (totalPercent < 0)
            return;
        FBar->setVisible(true);
        FBar->setValue(std::min(totalPercent, 100));
    }
    void RestoreCursor() override { RestoreDefaultCursor(); }
    bool CancelPressed() const override { return FCancelPressed; }
    void SetCancelPressed(bool value) override { FCancelPressed = value; }
    void ShowInformation(const std::string& text) override
    {
        if (NobodyCanAnswer())
            WriteToStandardError(text);
        else
            ::ShowInformation(text);
    }
    void ShowError(const std::string& text) override
    {
        if (NobodyCanAnswer())
            WriteToStandardError(text);
        else
            ::ShowError(text);
    }
    bool OpenWithShell(const std::string& path, std::string& errorText) override
    {
        return OpenPathWithDesktop(path, errorText);
    }

protected:
    explicit TRunnerWindow(QWidget* parent)
        : QDialog(parent)
    {
    }
    // Called once the form is set up: the controls the runner writes to.
    void BindRunnerControls(QLabel* processing, QLabel* to, QLabel* file, QLabel* target, QProgressBar* bar)
    {
        FProcessing = processing;
        FTo = to;
        FFile = file;
        FTarget = target;
        FBar = bar;
        FBar->setVisible(false);
    }

    QPointer<QWidget> FMainWindow;
    bool FCancelPressed = false;

private:
    QLabel* FProcessing = nullptr;
    QLabel* FTo = nullptr;
    QLabel* FFile = nullptr;
    QLabel* FTarget = nullptr;
    QProgressBar* FBar = nullptr;
};

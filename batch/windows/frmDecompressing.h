// The extraction runner's progress window: which entry goes to which folder, Cancel, and
// the prompts and option dialogs the runner asks through it.
#pragma once

#include "batch/ExtractRunnerView.h"
#include "batch/windows/RunnerWindow.h"

#include <functional>
#include <memory>

class TExtractRunner;
namespace Ui {
class FormDecompressing;
}

class TFormDecompressing : public TRunnerWindow<IExtractView> {
    Q_OBJECT
public:
    explicit TFormDecompressing(QWidget* parent = nullptr);
    ~TFormDecompressing() override;

    // Where OpenInTextViewer sends a file (the archive window's text viewer); without it
    // OpenInTextViewer answers false.
    std::function<bool(const std::string& path)> OnOpenInTextViewer;

    // The runner that reports to this window; it lives as long as the window.
    TExtractRunner& Runner() { return *FRunner; }

    // IExtractView (the rest comes from TRunnerWindow)
    uint8_t AskOverwrite(const TOverwritePrompt& prompt) override;
    bool AskPassword(
        const std::string& entryName, std::string& password, TPasswordFailChoice& failChoice) override;
    bool ShowSingleExtractDialog(TDecompressSettings& settings, bool commandLine, const std::string& folder,
        bool allowSelected) override;
    bool ShowBatchExtractDialog(TDecompressSettings& settings, bool commandLine) override;
    bool OpenInTextViewer(const std::string& path) override;

    void FormCreate();
    // Cancel stops the run at once; closing the window also hides it.
    void BtnCancelClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // The owner of the prompts: the progress window while it shows, else the main window.
    QWidget* PromptOwner();

    std::unique_ptr<Ui::FormDecompressing> ui;
    std::unique_ptr<TExtractRunner> FRunner;
};

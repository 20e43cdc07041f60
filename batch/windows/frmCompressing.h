// The compression runner's progress window: what is being packed into which archive, and
// the Cancel that stops the run.
#pragma once

#include "batch/CompressRunnerView.h"
#include "batch/windows/RunnerWindow.h"

#include <memory>

class TCompressRunner;
namespace Ui {
class FormCompressing;
}

class TFormCompressing : public TRunnerWindow<ICompressView> {
    Q_OBJECT
public:
    explicit TFormCompressing(QWidget* parent = nullptr);
    ~TFormCompressing() override;

    // The runner that reports to this window; it lives as long as the window.
    TCompressRunner& Runner() { return *FRunner; }

    // ICompressView (the rest comes from TRunnerWindow)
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
    std::unique_ptr<TCompressRunner> FRunner;
};

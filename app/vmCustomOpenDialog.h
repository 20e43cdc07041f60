// The program's open-file dialog: Qt's own (non-native) file dialog, extended by panels of the
// caller's controls placed below it, with hooks for its notifications and access to its controls.
#pragma once

#include <QFileDialog>
#include <QList>
#include <QPointer>

#include <functional>

class QLineEdit;
class QPushButton;

class TvmCustomOpenDialog : public QFileDialog {
    Q_OBJECT
public:
    // Identifiers of HideControl.
    static constexpr int FileTypeLabelId = 1089;
    static constexpr int FileTypeListId = 1136;

    explicit TvmCustomOpenDialog(QWidget* parent = nullptr);

    // The panel is shown below the dialog's own controls while it runs and goes back to its
    // parent afterwards. False for no panel.
    bool AddPanel(QWidget* panel);
    // Runs the dialog; true when a file was chosen.
    bool Execute();
    bool Running() const { return FRunning; }
    // Negative values are ignored; applied at once while the dialog runs.
    void SetDialogSize(int width, int height);
    QString GetFolderPath() const;
    QString GetSpec() const;
    // Sets each text that is not blank.
    void SetControlTexts(const QString& ok, const QString& cancel, const QString& typeLabel,
        const QString& nameLabel, const QString& folderLabel);
    void HideControl(int id);
    void DoClose();

    std::function<void(TvmCustomOpenDialog* sender)> OnResize;
    std::function<void(TvmCustomOpenDialog* sender)> OnPaint;
    // Once, when the dialog is about to show, with the panels in place; staticRect is the
    // dialog's client rectangle.
    std::function<void(TvmCustomOpenDialog* sender, const QRect& staticRect)> OnInitial;
    // The selection changed or a file name was typed (the file-name box has a new text).
    std::function<void(TvmCustomOpenDialog* sender)> OnTypeChange;
    std::function<void(TvmCustomOpenDialog* sender)> OnFolderChange;
    // The user confirmed files; clearing canClose keeps the dialog open.
    std::function<void(TvmCustomOpenDialog* sender, bool& canClose)> OnFileOK;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct TPanelHome {
        QPointer<QWidget> Panel;
        QPointer<QWidget> Parent;
    };
    void RestorePanels();
    QWidget* FindControl(const char* name) const;
    void ConnectNameEdit();

    QList<TPanelHome> FPanels;
    QPointer<QLineEdit> FNameEdit;
    int FWidth = 0;
    int FHeight = 0;
    bool FRunning = false;
    bool FInitialised = false;
};

// Asks for an archive to open (filter "*.zip", starting in the current folder); the chosen
// path, or empty when cancelled.
std::string SelectArchiveToOpen(QWidget* parent);

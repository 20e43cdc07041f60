// The text viewer window: shows a file read-only in FastFileEdit (a binary file as text with
// dots for its control and non-ASCII bytes), and removes the file's temporary folder when it
// closes.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class FastFileEdit;

class TTextViewerDLG : public QDialog {
    Q_OBJECT
public:
    // Bytes examined by the binary test, and the highest byte value that marks a binary.
    static constexpr size_t BinaryProbeSize = 8192;
    static constexpr unsigned char BinaryByteLimit = 6;

    explicit TTextViewerDLG(QWidget* parent = nullptr);
    ~TTextViewerDLG() override;

    FastFileEdit* FastFileEdit1() const { return FEdit; }
    // The file to show; the caption becomes [Message] msg65 + " - " + its name.
    void SetFileName(const std::string& path);
    const std::string& FileName() const { return FFileName; }
    // Deletes the folder that holds the file, with its contents, when the window closes.
    void SetDeleteFolderOnClose(bool value) { FDeleteFolderOnClose = value; }

    // Loads the file with the busy cursor: a binary file with its control and non-ASCII
    // bytes as dots (DotControlBytes), any other as text lines. The first FirstSliceBytes
    // come at once, so the first screen shows; the rest follows in slices from the event
    // loop (FinishLoading takes it all now). A missing file shows msg50 and gives false.
    bool OpenFile();
    void FinishLoading();
    static constexpr size_t FirstSliceBytes = 1 << 20;
    static constexpr size_t SliceBytes = 4 << 20;

    // True when any of the first BinaryProbeSize bytes of the file is below BinaryByteLimit.
    static bool IsBinaryFile(const std::string& path);

    // The view hand-off: shows path modally over owner, then deletes its folder. Tests
    // replace the modal run through ExecHook (it gets the window once the file is loaded).
    static void ShowFile(QWidget* owner, const std::string& path);
    static std::function<void(TTextViewerDLG& viewer)> ExecHook;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FormActivate();
    void ContinueLoading(size_t bytes);
    void EndBusy();

    FastFileEdit* FEdit = nullptr;
    std::string FFileName;
    bool FLoaded = false;
    bool FDeleteFolderOnClose = false;
    bool FBusy = false; // the busy cursor is on for the load
};

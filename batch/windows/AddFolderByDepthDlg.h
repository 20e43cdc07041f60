// The dialog that picks every folder at one level below a root folder.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class formAddFolderByDepthDlg;
}

class TformAddFolderByDepthDlg : public QDialog {
    Q_OBJECT
public:
    explicit TformAddFolderByDepthDlg(QWidget* parent = nullptr);
    ~TformAddFolderByDepthDlg() override;

    QString RootPath() const;
    void SetRootPath(const QString& path);
    int Depth() const;
    void SetDepth(int depth);

    void FormCreate();
    void BrowseClick();

private:
    void UpdateOkState();
    std::unique_ptr<Ui::formAddFolderByDepthDlg> ui;
};

// The folders at level depth below root (root is level 1, its direct subfolders level 2),
// without trailing "/", in walk order (depth first, names sorted). Hidden folders and
// symbolic links are not walked into. Pumps the message queue between folders.
std::vector<std::string> FoldersAtDepth(const std::string& root, int depth);

// Shows the dialog; when confirmed appends the folders found to list.
void ShowFolderByDepthDialog(std::vector<std::string>& list, QWidget* parent = nullptr);

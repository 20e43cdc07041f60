#include "batch/windows/AddFolderByDepthDlg.h"
#include "ui_AddFolderByDepthDlg.h"

#include "batch/windows/DialogHelpers.h"
#include "batch/windows/SelectFolder.h"
#include "lang/widgets/vmLang.h"
#include "platform/core/MessageHooks.h"

#include <QDir>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Sorted subfolders of folder that are neither hidden nor symbolic links (a link could
// lead the walk in circles).
std::vector<fs::path> SubFolders(const fs::path& folder)
{
    std::vector<fs::path> result;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code sec;
        if (it->is_symlink(sec) || !it->is_directory(sec))
            continue;
        result.push_back(it->path());
    }
    std::sort(result.begin(), result.end());
    return result;
}

void Walk(const fs::path& folder, int level, int depth, std::vector<std::string>& out)
{
    for (const fs::path& sub : SubFolders(folder)) {
        PumpMessages();
        if (level + 1 == depth)
            out.push_back(sub.string());
        else if (level + 1 < depth)
            Walk(sub, level + 1, depth, out);
    }
}

} // namespace

std::vector<std::string> FoldersAtDepth(const std::string& root, int depth)
{
    std::vector<std::string> out;
    if (root.empty() || depth < 2)
        return out;
    fs::path start(root);
    std::error_code ec;
    if (!fs::is_directory(start, ec))
        return out;
    // Levels are counted from the root's own path, so a trailing "/" must not count.
    std::string text = start.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    Walk(fs::path(text), 1, depth, out);
    return out;
}

TformAddFolderByDepthDlg::TformAddFolderByDepthDlg(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::formAddFolderByDepthDlg>())
{
    ui->setupUi(this);
    new TvmLang(this);
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnBrowse, &QToolButton::clicked, this, &TformAddFolderByDepthDlg::BrowseClick);
    connect(ui->EditRootPath, &QLineEdit::textChanged, this, &TformAddFolderByDepthDlg::UpdateOkState);
    FormCreate();
}

TformAddFolderByDepthDlg::~TformAddFolderByDepthDlg() = default;

QString TformAddFolderByDepthDlg::RootPath() const
{
    return ui->EditRootPath->text();
}

void TformAddFolderByDepthDlg::SetRootPath(const QString& path)
{
    ui->EditRootPath->setText(path);
}

int TformAddFolderByDepthDlg::Depth() const
{
    return ui->SpinEdit1->value();
}

void TformAddFolderByDepthDlg::SetDepth(int depth)
{
    ui->SpinEdit1->setValue(depth);
}

void TformAddFolderByDepthDlg::FormCreate()
{
    UpdateOkState();
}

void TformAddFolderByDepthDlg::UpdateOkState()
{
    ui->OKBtn->setEnabled(!ui->EditRootPath->text().trimmed().isEmpty());
}

void TformAddFolderByDepthDlg::BrowseClick()
{
    const QString chosen = SelectFolder(ui->EditRootPath->text(), this);
    if (chosen.isEmpty())
        return;
    QDir::setCurrent(chosen);
    ui->EditRootPath->setText(chosen);
}

void ShowFolderByDepthDialog(std::vector<std::string>& list, QWidget* parent)
{
    TformAddFolderByDepthDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (std::string& folder : FoldersAtDepth(ToStd(dialog.RootPath().trimmed()), dialog.Depth()))
        list.push_back(std::move(folder));
}

/*
 * A non-native QFileDialog that the caller extends with panels of its own widgets and with
 * std::function hooks. AddPanel records each panel with its current parent. The first showEvent
 * after Execute starts moves the panels into the dialog's grid, applies the stored size, calls
 * OnInitial and places the dialog on screen. When exec returns, RestorePanels gives every panel
 * back to its parent and forgets it. The panels therefore have to be added again before each
 * Execute. SetDialogSize resizes the dialog directly only while FRunning is set.
 */
#include "app/vmCustomOpenDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>

TvmCustomOpenDialog::TvmCustomOpenDialog(QWidget* parent)
    : QFileDialog(parent)
{
    // The named child widgets looked up below, such as fileNameEdit, exist only in Qt's own
    // widget-based dialog, not in a native one.
    setOption(QFileDialog::DontUseNativeDialog, true);
    connect(this, &QFileDialog::directoryEntered, this, [this] {
        if (OnFolderChange)
            OnFolderChange(this);
    });
    ConnectNameEdit();
}

void TvmCustomOpenDialog::ConnectNameEdit()
{
    auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // Connecting only when the edit differs from the one already stored keeps a second call, from
    // showEvent, from adding a duplicate textChanged connection.
    if (!edit || edit == FNameEdit)
        return;
    FNameEdit = edit;
    connect(edit, &QLineEdit::textChanged, this, [this] {
        if (OnTypeChange)
            OnTypeChange(this);
    });
}

bool TvmCustomOpenDialog::AddPanel(QWidget* panel)
{
    if (!panel)
        return false;
    // The parent is kept in a QPointer, so a parent deleted meanwhile comes back as null and
    // RestorePanels then leaves the panel without a parent.
    FPanels.append(TPanelHome { panel, panel->parentWidget() });
    return true;
}

QWidget* TvmCustomOpenDialog::FindControl(const char* name) const
{
    return findChild<QWidget*>(QString::fromLatin1(name));
}

void TvmCustomOpenDialog::showEvent(QShowEvent* event)
{
    ConnectNameEdit();
    // Runs once per Execute, because RestorePanels clears FInitialised again.
    if (!FInitialised) {
        FInitialised = true;
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
            for (const TPanelHome& home : FPanels)
                if (home.Panel) {
                    home.Panel->setParent(this);
                    // Each panel becomes a new full-width row below the rows already in the grid,
                    // in the order the panels were added.
                    grid->addWidget(home.Panel, grid->rowCount(), 0, 1, grid->columnCount());
                    home.Panel->show();
                }
        }
        if (FWidth > 0 && FHeight > 0)
            resize(FWidth, FHeight);
        if (OnInitial)
            OnInitial(this, rect());
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // Centred horizontally and placed one third of the way down: an 800x600 dialog on a
            // 1920x1080 area at 0,0 goes to 560,160.
            move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 3);
        }
    }
    QFileDialog::showEvent(event);
}

void TvmCustomOpenDialog::resizeEvent(QResizeEvent* event)
{
    // The base handler runs first, so OnResize sees the new geometry.
    QFileDialog::resizeEvent(event);
    if (OnResize)
        OnResize(this);
}

void TvmCustomOpenDialog::paintEvent(QPaintEvent* event)
{
    QFileDialog::paintEvent(event);
    if (OnPaint)
        OnPaint(this);
}

bool TvmCustomOpenDialog::Execute()
{
    // While FRunning is set, SetDialogSize resizes the open dialog immediately.
    FRunning = true;
    const bool ok = exec() == QDialog::Accepted;
    FRunning = false;
    // Runs on accept and on cancel alike, so panels never stay inside the dialog after it closes.
    RestorePanels();
    return ok;
}

void TvmCustomOpenDialog::RestorePanels()
{
    for (const TPanelHome& home : FPanels)
        if (home.Panel) {
            home.Panel->hide();
            home.Panel->setParent(home.Parent);
        }
    FPanels.clear();
    FInitialised = false;
}

void TvmCustomOpenDialog::SetDialogSize(int width, int height)
{
    if (width < 0 || height < 0)
        return;
    FWidth = width;
    FHeight = height;
    // A zero width or height is stored but never applied, either here or in showEvent.
    if (FRunning && width > 0 && height > 0)
        resize(width, height);
}

QString TvmCustomOpenDialog::GetFolderPath() const
{
    // Both getters cap the text at 256 characters.
    return directory().absolutePath().left(256);
}

QString TvmCustomOpenDialog::GetSpec() const
{
    auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return edit ? edit->text().left(256) : QString();
}

void TvmCustomOpenDialog::SetControlTexts(const QString& ok, const QString& cancel, const QString& typeLabel,
    const QString& nameLabel, const QString& folderLabel)
{
    if (!ok.trimmed().isEmpty())
        setLabelText(QFileDialog::Accept, ok);
    if (!cancel.trimmed().isEmpty())
        setLabelText(QFileDialog::Reject, cancel);
    if (!typeLabel.trimmed().isEmpty())
        setLabelText(QFileDialog::FileType, typeLabel);
    if (!nameLabel.trimmed().isEmpty())
        setLabelText(QFileDialog::FileName, nameLabel);
    if (!folderLabel.trimmed().isEmpty())
        setLabelText(QFileDialog::LookIn, folderLabel);
}

void TvmCustomOpenDialog::HideControl(int id)
{
    // Only the two known identifiers map to controls; any other id is ignored.
    const char* name
        = id == FileTypeLabelId ? "fileTypeLabel" : (id == FileTypeListId ? "fileTypeCombo" : nullptr);
    if (!name)
        return;
    if (QWidget* control = FindControl(name))
        control->hide();
}

void TvmCustomOpenDialog::DoClose()
{
    QToolTip::hideText();
    done(QDialog::Rejected);
}

void TvmCustomOpenDialog::accept()
{
    // A folder typed or chosen is entered, not confirmed.
    const QStringList chosen = selectedFiles();
    // The directory case never reaches OnFileOK, so the hook sees only confirmed files.
    if (chosen.size() == 1 && QFileInfo(chosen.first()).isDir() && fileMode() != QFileDialog::Directory) {
        QFileDialog::accept();
        return;
    }
    bool canClose = true;
    if (OnFileOK)
        OnFileOK(this, canClose);
    if (canClose)
        QFileDialog::accept();
}

std::string SelectArchiveToOpen(QWidget* parent)
{
    TvmCustomOpenDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("vmCustomOpenDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(QStringLiteral("*.zip"));
    dialog.setOption(QFileDialog::ReadOnly, true);
    // Adding QDir::Hidden makes hidden files and folders visible in the listing.
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    dialog.setDirectory(QDir::currentPath());
    dialog.setSizeGripEnabled(true);
    if (!dialog.Execute() || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first().toStdString();
}

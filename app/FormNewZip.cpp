/*
 * Runs a save-style file dialog that borrows this form's Panel1, holding the "Auto show Add
 * dialog" box, as an extra panel. Execute sets up the dialog and hands it the panel. The dialog's
 * OnInitial hook calls MyOnInitial, which enlarges the dialog by the panel's height and renames
 * the accept button. The chosen path is kept in FFileName, and AutoShowAddDialog reads the box
 * afterwards.
 */
#include "app/FormNewZip.h"
#include "ui_FormNewZip.h"

#include "app/vmCustomOpenDialog.h"
#include "lang/MessageTexts.h"
#include "lang/widgets/vmLang.h"

#include <QDir>

TFormNewZip::TFormNewZip(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::FormNewZip>())
{
    ui->setupUi(this);
    new TvmLang(this);
    ui->chkAutoShowAddDLG->setText(QString::fromStdString(ReadMessage(25, "Auto show Add dialog")));
    ui->chkAutoShowAddDLG->setChecked(true);
    // The panel stays hidden on this form; Execute hands it to the file dialog through AddPanel.
    ui->Panel1->hide();
}

TFormNewZip::~TFormNewZip() = default;

bool TFormNewZip::AutoShowAddDialog() const
{
    return ui->chkAutoShowAddDLG->isChecked();
}

void TFormNewZip::MyOnInitial(TvmCustomOpenDialog* sender, const QRect& staticRect)
{
    // The standard area grows by the panel's preferred height so the panel fits below it.
    sender->SetDialogSize(staticRect.width(), staticRect.height() + ui->Panel1->sizeHint().height());
    sender->SetControlTexts(
        QString::fromStdString(ReadMessage(11, "Create")), QString(), QString(), QString(), QString());
}

bool TFormNewZip::Execute()
{
    // Cleared first, so a cancelled run leaves FileName empty.
    FFileName.clear();
    TvmCustomOpenDialog dialog(parentWidget());
    dialog.setObjectName(QStringLiteral("NewZipDialog"));
    dialog.setWindowTitle(QString::fromStdString(ReadMessage(26, "Create new archive ...")));
    // The name may be new or taken: an existing archive is offered for opening afterwards.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilter(QStringLiteral("*.zip"));
    // Hidden files are listed as well.
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    dialog.setDirectory(QDir::currentPath());
    dialog.setSizeGripEnabled(true);
    dialog.AddPanel(ui->Panel1);
    dialog.OnInitial = [this](TvmCustomOpenDialog* sender, const QRect& rect) { MyOnInitial(sender, rect); };
    if (!dialog.Execute() || dialog.selectedFiles().isEmpty())
        return false;
    // Only the first selected path is kept.
    FFileName = dialog.selectedFiles().first().toStdString();
    return !FFileName.empty();
}

#include "app/CommentDLG.h"
#include "ui_CommentDLG.h"

#include "lang/MessageTexts.h"
#include "lang/widgets/MessageBoxes.h"
#include "lang/widgets/vmLang.h"

#include <cstring>
#include <exception>

namespace {

QString Message(int n, const char* def)
{
    return QString::fromStdString(ReadMessage(n, def));
}

} // namespace

TCommentDLG::TCommentDLG(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::CommentDLG>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    new TvmLang(this);
    setWindowTitle(Message(39, "Comment"));
    ui->BtnSave->setText(Message(36, "&Save"));
    ui->BtnClear->setText(Message(37, "&Clear"));
    ui->BtnClose->setText(Message(38, "&Close"));
    connect(ui->BtnSave, &QPushButton::clicked, this, &TCommentDLG::BtnSaveClick);
    connect(ui->BtnClear, &QPushButton::clicked, this, &TCommentDLG::BtnClearClick);
    connect(ui->BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->MemoComment, &QPlainTextEdit::textChanged, this, &TCommentDLG::MemoCommentChange);
    MemoCommentChange();
}

TCommentDLG::~TCommentDLG() = default;

void TCommentDLG::SetComment(const std::string& comment)
{
    const std::string text(comment.c_str(), std::strlen(comment.c_str()));
    ui->MemoComment->setPlainText(QString::fromStdString(text));
    ui->MemoComment->document()->setModified(false);
    MemoCommentChange();
}

std::string TCommentDLG::Comment() const
{
    return ui->MemoComment->toPlainText().toStdString();
}

bool TCommentDLG::Modified() const
{
    return ui->MemoComment->document()->isModified();
}

void TCommentDLG::MemoCommentChange()
{
    ui->BtnSave->setEnabled(Modified());
    ui->BtnClear->setEnabled(!ui->MemoComment->toPlainText().isEmpty());
}

void TCommentDLG::BtnClearClick()
{
    if (ui->MemoComment->toPlainText().isEmpty())
        return;
    ui->MemoComment->clear();
    ui->MemoComment->document()->setModified(true);
    MemoCommentChange();
}

bool TCommentDLG::Save()
{
    ui->BtnSave->setEnabled(false);
    try {
        if (OnSave)
            OnSave(FArchiveName, Comment());
    } catch (const std::exception& e) {
        ShowError(TranslateEngineMessage(e.what()));
        MemoCommentChange();
        return false;
    }
    ui->MemoComment->document()->setModified(false);
    MemoCommentChange();
    return true;
}

void TCommentDLG::BtnSaveClick()
{
    Save();
}

void TCommentDLG::done(int result)
{
    if (Modified()
        && AskYesNo(ReadMessage(56, "The comment has been modified, do you want to save it in the archive?"))
            == IDYES)
        Save();
    QDialog::done(result);
}

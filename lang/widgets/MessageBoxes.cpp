#include "lang/widgets/MessageBoxes.h"

#include "lang/MessageTexts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace {

QPointer<QWidget> gOwner;
TMessageBoxHandler gHandler;

const char* const kKindNames[] = { "Information", "Confirm", "Warning", "Error" };
const int kKindIcons[] = { MB_ICONINFORMATION, MB_ICONQUESTION, MB_ICONWARNING, MB_ICONERROR };

int ButtonId(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Abort:
        return IDABORT;
    case QMessageBox::Retry:
        return IDRETRY;
    case QMessageBox::Ignore:
        return IDIGNORE;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDCANCEL;
    }
}

} // namespace

TMessageBoxRequest MessageBoxRequest(const std::string& text, int kind, int flags)
{
    int k = (kind >= mkInformation && kind <= mkError) ? kind : mkInformation;
    TMessageBoxRequest request;
    request.Text = QString::fromStdString(text);
    request.Kind = k;
    request.Flags = flags;
    if ((flags & (MB_ICONERROR | MB_ICONQUESTION | MB_ICONINFORMATION)) == 0)
        request.Flags |= kKindIcons[k];
    request.Flags |= MB_SETFOREGROUND;
    request.Caption = QString::fromStdString(ReadMessageBoxCaption(k, kKindNames[k]));
    return request;
}

std::unique_ptr<QMessageBox> CreateMessageBox(const TMessageBoxRequest& request, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(request.Caption);
    box->setText(request.Text);
    box->setTextFormat(Qt::PlainText);
    switch (request.Flags & MB_ICONMASK) {
    case MB_ICONERROR:
        box->setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box->setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box->setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box->setIcon(QMessageBox::Information);
        break;
    default:
        box->setIcon(QMessageBox::NoIcon);
        break;
    }
    switch (request.Flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MB_ABORTRETRYIGNORE:
        box->setStandardButtons(QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
        break;
    case MB_YESNOCANCEL:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MB_RETRYCANCEL:
        box->setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        break;
    default:
        box->setStandardButtons(QMessageBox::Ok);
        break;
    }
    return box;
}

int ShowMessageBox(const std::string& text, int kind, int flags)
{
    TMessageBoxRequest request = MessageBoxRequest(text, kind, flags);
    if (gHandler)
        return gHandler(request);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) // no widgets: the platform's fallback
        return ::ShowMessageBox(
            request.Text.toStdString(), request.Caption.toStdString(), static_cast<unsigned>(request.Flags));
    QWidget* owner = gOwner ? gOwner.data() : QApplication::activeWindow();
    std::unique_ptr<QMessageBox> box = CreateMessageBox(request, owner);
    if (request.Flags & MB_SETFOREGROUND) {
        box->show();
        box->raise();
        box->activateWindow();
    }
    box->exec();
    QAbstractButton* clicked = box->clickedButton();
    if (!clicked) // closed without a button: as the box's escape answer
        return (request.Flags & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    return ButtonId(box->standardButton(clicked));
}

void ShowInformation(const std::string& text)
{
    ShowMessageBox(text, mkInformation, 0);
}

void ShowError(const std::string& text, bool stopIcon)
{
    ShowMessageBox(text, mkError, stopIcon ? MB_ICONERROR : 0);
}

int AskYesNo(const std::string& text, bool withCancel)
{
    return ShowMessageBox(text, mkConfirm, withCancel ? MB_YESNOCANCEL : MB_YESNO);
}

bool AskConfirm(int code)
{
    return AskYesNo(ConfirmQuestionText(code), false) == IDYES;
}

void SetMessageBoxOwner(QWidget* owner)
{
    gOwner = owner;
}

void SetMessageBoxHandler(TMessageBoxHandler handler)
{
    gHandler = std::move(handler);
}

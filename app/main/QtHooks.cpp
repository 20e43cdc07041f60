/*
 * Routes the platform's message-pump and message-box hooks into Qt. Pumping runs one processEvents
 * pass, and only on the GUI thread. Dialogs are shown on the GUI thread: a caller there gets a
 * modal QMessageBox at once, and a worker thread blocks until the GUI thread has shown it. The
 * flag word's icon, button-set and default-button fields are mapped onto Qt's icons and standard
 * buttons, and the clicked button is mapped back to the ID answer.
 */
#include "QtHooks.h"

#include "platform/core/MessageHooks.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>

#include <vector>

namespace {

// False before any QApplication exists, so both hooks can tell "no Qt yet" from "wrong thread".
bool OnGuiThread()
{
    return qApp && QThread::currentThread() == qApp->thread();
}

int ShowQtMessageBox(const std::string& text, const std::string& caption, unsigned flags)
{
    QMessageBox box(QApplication::activeWindow());
    // An empty caption falls back to the program name, so the box never has a blank title.
    box.setWindowTitle(QString::fromStdString(caption.empty() ? std::string("Tarnwell") : caption));
    box.setText(QString::fromStdString(text));
    switch (flags & MB_ICONMASK) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }

    // Pairs each Qt button with the ID answer it stands for; the order matters, because the
    // default-button index below counts into it.
    struct Choice {
        QMessageBox::StandardButton button;
        int answer;
    };
    std::vector<Choice> choices;
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        choices = { { QMessageBox::Ok, IDOK }, { QMessageBox::Cancel, IDCANCEL } };
        break;
    case MB_ABORTRETRYIGNORE:
        choices = { { QMessageBox::Abort, IDABORT }, { QMessageBox::Retry, IDRETRY },
            { QMessageBox::Ignore, IDIGNORE } };
        break;
    case MB_YESNOCANCEL:
        choices
            = { { QMessageBox::Yes, IDYES }, { QMessageBox::No, IDNO }, { QMessageBox::Cancel, IDCANCEL } };
        break;
    case MB_YESNO:
        choices = { { QMessageBox::Yes, IDYES }, { QMessageBox::No, IDNO } };
        break;
    case MB_RETRYCANCEL:
        choices = { { QMessageBox::Retry, IDRETRY }, { QMessageBox::Cancel, IDCANCEL } };
        break;
    default:
        // A button-set field that is not matched here gets a single OK button.
        choices = { { QMessageBox::Ok, IDOK } };
        break;
    }
    QMessageBox::StandardButtons buttons;
    for (const Choice& c : choices)
        buttons |= c.button;
    box.setStandardButtons(buttons);
    // The default-button field shifted down is a 0-based index into choices: field 1 on
    // yes/no/cancel selects No, and an index past the last button falls back to the first.
    size_t def = (flags & MB_DEFMASK) >> 8;
    box.setDefaultButton(choices[def < choices.size() ? def : 0].button);

    box.exec();
    // clickedButton is null when the box was closed without a button, and then no choice matches.
    QAbstractButton* clicked = box.clickedButton();
    for (const Choice& c : choices)
        if (clicked && clicked == box.button(c.button))
            return c.answer;
    // Closed without a button: the answer that changes nothing.
    return SafeMessageBoxAnswer(flags);
}

} // namespace

void InstallQtHooks()
{
    SetPumpMessagesHook([] {
        // Off the GUI thread nothing is pumped, and false tells the caller so.
        if (!OnGuiThread())
            return false;
        QCoreApplication::processEvents();
        return true;
    });
    SetMessageBoxHook([](const std::string& text, const std::string& caption, unsigned flags) {
        if (OnGuiThread() || !qApp)
            return qApp ? ShowQtMessageBox(text, caption, flags) : SafeMessageBoxAnswer(flags);
        // Widgets live on the GUI thread only; a worker waits there for the answer.
        int answer = SafeMessageBoxAnswer(flags);
        // The [&] captures stay valid because BlockingQueuedConnection keeps this worker waiting
        // until the GUI thread has run the lambda and written answer.
        QMetaObject::invokeMethod(
            qApp, [&] { answer = ShowQtMessageBox(text, caption, flags); }, Qt::BlockingQueuedConnection);
        return answer;
    });
}

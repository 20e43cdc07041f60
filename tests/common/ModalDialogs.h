// Acting on Qt dialogs from a test: a modal dialog is handled once it is open, and a child
// control is found by its name.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Acts on the first modal dialog of type T (and of that objectName, when one is given) once it
// is open; call it before starting the dialog.
template <class T> void WhenModal(std::function<void(T*)> act, const QString& name = QString())
{
    auto* timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, [timer, act, started, name] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialog && (name.isEmpty() || dialog->objectName() == name)) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        } else if (started->elapsed() > 20000) {
            // A dialog that never opens must not hang the test run.
            timer->stop();
            timer->deleteLater();
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
        }
    });
    timer->start(10);
}

// Fails the test and closes a modal dialog that nobody handled for a minute, so that a dialog
// a test did not expect ends the test instead of hanging the run.
class TModalWatchdog {
public:
    TModalWatchdog()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != FSeen) {
                FSeen = modal;
                FSince.start();
            } else if (modal && FSince.elapsed() > 60000) {
                ADD_FAILURE() << "a dialog nobody answered: " << modal->metaObject()->className() << " \""
                              << modal->windowTitle().toStdString() << "\"";
                modal->close();
            }
        });
        FTimer.start(500);
    }

private:
    QTimer FTimer;
    QWidget* FSeen = nullptr;
    QElapsedTimer FSince;
};

template <class T> T* Child(QWidget* parent, const char* name)
{
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

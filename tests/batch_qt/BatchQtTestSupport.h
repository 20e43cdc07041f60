// A private world for the window tests (settings, registry store and data folder in one
// scratch folder, English by default, message boxes and the folder chooser recorded) and
// a way to act on a modal dialog while it runs.
#pragma once

#include "batch/windows/SelectFolder.h"
#include "lang/LanguageFiles.h"
#include "lang/widgets/MessageBoxes.h"
#include "platform/PlatformTestSupport.h"
#include "platform/core/AppFolders.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class BatchQtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Some dialogs make a chosen folder the current one.
        FOldCurrent = QDir::currentPath();
        std::filesystem::create_directories(FScratch / "data");
        SetDataFolderForTesting(FScratch / "data");
        WriteDefaultLanguage("English");
        SetMessageBoxHandler([this](const TMessageBoxRequest& request) {
            Messages.push_back(request.Text.toStdString());
            return MessageAnswer;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHandler({});
        SetSelectFolderHandler({});
        SetDataFolderForTesting(std::string());
        QDir::setCurrent(FOldCurrent);
    }

    std::string Path(const std::string& name) const { return FScratch / name; }

    TScratchFolder FScratch;
    TScopedEnv FConfig { "XDG_CONFIG_HOME", (FScratch / "config").c_str() };
    TScopedEnv FLcAll { "LC_ALL", "en_US.UTF-8" };
    std::vector<std::string> Messages;
    int MessageAnswer = IDOK;
    QString FOldCurrent;
};

// Acts on the first modal dialog of type T once it is open; call it before starting the dialog.
template <class T> void WhenModal(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, [timer, act, started] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        } else if (started->elapsed() > 5000) {
            // A dialog that never opens must not hang the test run.
            timer->stop();
            timer->deleteLater();
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
        }
    });
    timer->start(10);
}

template <class T> T* Child(QWidget* parent, const char* name)
{
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

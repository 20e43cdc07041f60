// A private world for the window tests (settings, registry store and data folder in one
// scratch folder, English by default, message boxes and the folder chooser recorded) and
// the common way to act on a modal dialog while it runs.
#pragma once

#include "batch/windows/SelectFolder.h"
#include "common/ModalDialogs.h"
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

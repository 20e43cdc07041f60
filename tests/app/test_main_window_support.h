// Shared set-up of the archive-window tests: a fresh settings file, the process-wide list
// state reset, and message boxes and the association question recorded instead of shown.
#pragma once

#include "app/ConfirmRegZipDlg.h"
#include "app/CurStatus.h"
#include "app/frmMain.h"
#include "common/Fixtures.h"
#include "lang/SettingsLocation.h"
#include "lang/widgets/MessageBoxes.h"
#include "platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// Failures show texts, not UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

using twtest::Fixture;

class TMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::error_code ec;
        std::filesystem::remove(SettingsFile(), ec);
        CurStatus = TCurStatusRec();
        SortColumn = 0;
        SortDescending = false;
        Messages.clear();
        SetMessageBoxHandler([this](const TMessageBoxRequest& request) {
            Messages.push_back(request.Text.toStdString());
            return IDOK;
        });
        AssociationAsked = 0;
        TConfirmRegZipDlg::ExecHook = [this](bool& never) {
            ++AssociationAsked;
            never = AnswerNever;
            return AnswerYes;
        };
    }
    void TearDown() override
    {
        SetMessageBoxHandler({});
        TConfirmRegZipDlg::ExecHook = {};
    }

    std::vector<std::string> Messages;
    int AssociationAsked = 0;
    bool AnswerYes = false;
    bool AnswerNever = false;
};

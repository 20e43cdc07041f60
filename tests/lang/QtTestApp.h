// One QApplication for a Qt test program that runs under gtest_main.
#pragma once

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

// Creates one QApplication before the first test, unless one already exists, and destroys it after
// the last; argc and argv are static because QApplication keeps referring to them for its whole
// life.
class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "tw_lang_qt_tests";
            static char* argv[] = { name, nullptr };
            FApp = std::make_unique<QApplication>(argc, argv);
        }
    }
    void TearDown() override { FApp.reset(); }

private:
    std::unique_ptr<QApplication> FApp;
};

// Registration runs in this constant's initializer, so including the header is enough.
inline const bool kQtAppRegistered = (::testing::AddGlobalTestEnvironment(new QtAppEnvironment), true);

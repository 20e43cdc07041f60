// The start of a benchmark program of the windows.
#pragma once

#include "app/ConfirmRegZipDlg.h"
#include "platform/core/MessageHooks.h"

#include <QApplication>
#include <QThread>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

// Runs the benchmarks in an offscreen application whose settings live in home, with the
// engine and the runners letting events through as they do in the program and the file
// association question answered "no, and do not ask again".
inline void RunWindowBenchmarks(int& argc, char** argv, const std::string& home)
{
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    SetPumpMessagesHook([] {
        if (QThread::currentThread() != qApp->thread())
            return false;
        QCoreApplication::processEvents();
        return true;
    });
    TConfirmRegZipDlg::ExecHook = [](bool& never) {
        never = true;
        return false;
    };
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

// Tarnwell's entry point: prepares the application, records where the program lives,
// registers the file-manager integration, then runs one shell command or the interactive program.
#include "QtHooks.h"
#include "app/InteractiveLife.h"
#include "batch/CommandLine.h"
#include "platform/desktop/MailHandOff.h"

#include <QApplication>
#include <QCursor>

#include <cstdio>
#include <string>

namespace {

std::string SwitchTextOf(uint8_t code)
{
    for (const TZipCmdEntry& row : ShellCommandTable)
        if (row.Code == code)
            return std::string(row.SwitchText);
    return {};
}

// Runs the shell command that ParseCommandLine found; returns the process exit status.
int RunShellCommand()
{
    switch (CmdCode) {
    case 20: // "config" does nothing by design
    case 16: // no switch selects 16; it and unknown codes run nothing
        return 0;
    default:
        if (CmdCode == 0 || SwitchTextOf(CmdCode).empty())
            return 0;
        std::fprintf(stderr, "tarnwell: the command -%s is not available in this build\n",
            SwitchTextOf(CmdCode).c_str());
        return 2;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // Kept before QApplication, which removes the Qt options it recognises from argv: the
    // items of a shell command must reach the runners exactly as the file manager gave them.
    StoreProgramArguments(argc, argv);

    QApplication app(argc, argv);
    InstallQtHooks();
    RecordProgramPath();
    CleanupMailFolder();
    QApplication::setApplicationDisplayName(QStringLiteral("Tarnwell"));

    QApplication::setOverrideCursor(Qt::WaitCursor);
    RegisterShellExtension();
    QApplication::restoreOverrideCursor();

    if (ParseCommandLine()) {
        CmdLineMode = true;
        int status = RunShellCommand();
        CmdLineMode = false;
        return status;
    }

    return RunInteractiveLife();
}

// Tarnwell's entry point: prepares the application, records where the program lives,
// registers the file-manager integration, then runs one shell command or the interactive program.
#include "ProgramInfo.h"
#include "QtHooks.h"
#include "TarnwellVersion.h"
#include "app/AboutBox.h"
#include "app/InteractiveLife.h"
#include "batch/CommandLine.h"
#include "batch/CompressRunner.h"
#include "batch/ExtractRunner.h"
#include "batch/windows/RunnerWindowSupport.h"
#include "batch/windows/frmCompressing.h"
#include "batch/windows/frmDecompressing.h"
#include "lang/widgets/MessageBoxes.h"
#include "platform/desktop/MailHandOff.h"
#include "platform/desktop/ThemeIcons.h"

#include <QApplication>
#include <QCursor>

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

namespace {

// Runs the shell command that ParseCommandLine found: only the runner window that the command
// needs is created, the runner works to its end pumping the message queue itself, and the
// window is destroyed again. There is no message loop in this life.
int RunShellCommand()
{
    const uint8_t code = CmdCode;
    try {
        if (IsCompressCommand(code)) {
            TFormCompressing window;
            window.Runner().RunCompressCommand(code);
        } else if (IsExtractCommand(code)) {
            TFormDecompressing window;
            window.Runner().RunExtractCommand(code, code == scExtractPlus);
        } else if (code == scAbout) {
            // A box that no one can see would keep the process for ever.
            if (!NobodyCanAnswer())
                ShowAboutBox(nullptr);
        }
        // scConfig, 16 (no switch selects it) and anything else: nothing to do.
    } catch (const std::exception& e) {
        // What a runner lets pass (a password report the desktop cannot open) is shown
        // before the process ends.
        if (NobodyCanAnswer())
            WriteToStandardError(e.what());
        else
            ShowError(e.what());
    }
    return 0;
}

bool HasEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

int main(int argc, char* argv[])
{
    if (std::optional<int> status = AnswerInfoOption(argc, argv))
        return *status;

    // Kept before QApplication, which removes the Qt options it recognises from argv: the
    // items of a shell command must reach the runners exactly as the file manager gave them.
    StoreProgramArguments(argc, argv);

    // A shell command started where there is no display (a text console, a remote shell)
    // would otherwise end in Qt's abort before it could do its work; it runs on the
    // platform that shows nothing instead, and its questions are answered as closed.
    if (ParseCommandLine() && !HasEnv("QT_QPA_PLATFORM") && !HasEnv("DISPLAY") && !HasEnv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QString::fromLatin1(TarnwellVersion));
    InstallFallbackIcons();
    QApplication::setWindowIcon(ApplicationIcon());
    InstallQtHooks();
    RecordProgramPath();
    CleanupMailFolder();
    // No application display name is set: Qt would append it to every window title, and the
    // windows name the program in their titles already.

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

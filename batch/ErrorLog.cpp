#include "batch/ErrorLog.h"

#include "lang/MessageTexts.h"
#include "lang/SettingsLocation.h"
#include "platform/core/SysIo.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

std::string ErrorLogFile()
{
    return SettingsFolder() + "Error.log";
}

std::string ErrorLogLine(const std::string& text, std::time_t now)
{
    std::tm tm {};
    localtime_r(&now, &tm);
    char stamp[128];
    const size_t n = std::strftime(stamp, sizeof stamp, "%x %X", &tm);
    std::string line(stamp, n);
    line += "     ";
    for (char c : text)
        line += (c == '\r' || c == '\n') ? ' ' : c;
    return line;
}

void AppendErrorLog(const std::string& text)
{
    const std::string line = ErrorLogLine(text, std::time(nullptr)) + "\n";
    const int fd = ::open(ErrorLogFile().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // A log line that cannot be written is lost; there is nowhere left to report it.
    WriteAll(fd, line);
    ::close(fd);
}

void AppendSkippedToErrorLog(const std::string& name, const std::string& why)
{
    AppendErrorLog(name + "  " + ReadMessage(49, "skipped") + " [ " + why + " ]");
}

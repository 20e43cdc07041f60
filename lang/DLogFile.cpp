/*
 * Writes a plain-text debug log. The constructor settles where the file lives, falling back to the
 * temp folder when the chosen folder cannot be written, deletes an earlier log unless appending,
 * and may write a header describing the system and executable. Each line reopens the file in
 * append mode, writes, flushes and closes it, so no handle stays open between entries. Entries get
 * the clock time and the milliseconds since the previous timestamped entry unless they start with
 * a marker character. AppDebugLog holds the process-wide instance that LogHandledException writes
 * the current exception's text to.
 */
#include "lang/DLogFile.h"

#include "lang/LanguageFiles.h"
#include "platform/core/AppFolders.h"
#include "platform/core/FileTimes.h"
#include "platform/core/PathNames.h"

#include <cerrno>
#include <clocale>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#ifndef TW_VERSION
// With no version defined the header's version line stays empty, since the padding below skips an
// empty string.
#define TW_VERSION ""
#endif

namespace {

std::string TempFolder()
{
    // TMPDIR is used only when set, non-empty and naming an existing directory; otherwise /tmp.
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = (tmp && *tmp) ? tmp : "/tmp";
    struct stat st { };
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        folder = "/tmp";
    return IncludeTrailingSlash(folder);
}

// Creating and deleting a scratch file is the only reliable answer to "may I write here".
bool FolderIsWritable(const std::string& folder)
{
    struct stat st { };
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    std::string probe = IncludeTrailingSlash(folder) + "$_Temp_$.$$$";
    // O_EXCL makes creation fail when a file of the probe's name already exists, which reports the
    // folder as not writable; a probe that cannot be unlinked also counts as not writable.
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return ::unlink(probe.c_str()) == 0;
}

std::string NowText(const char* format)
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char buffer[128];
    // strftime returns 0 when the text does not fit or is empty, which gives an empty string.
    size_t n = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, n);
}

std::string Hex4(int value)
{
    char buffer[16];
    // Only the low 16 bits are shown: 74565 (0x12345) prints as 0x2345.
    std::snprintf(buffer, sizeof buffer, "0x%04X", value & 0xFFFF);
    return buffer;
}

} // namespace

std::string TDLogFile::DefaultFolder()
{
    std::string exe = ExecutableFolder();
    // The executable's folder is preferred; when it is not writable the temp folder is used.
    return FolderIsWritable(exe) ? IncludeTrailingSlash(exe) : TempFolder();
}

TDLogFile::TDLogFile(const std::string& fileName, bool append, bool header, bool timeStamps, bool enabled)
    : FFileName(fileName)
    , FEnabled(enabled)
    , FHeader(header)
    , FTimeStamps(timeStamps)
    , FAppend(append)
{
    // An empty name means _AppDebug.txt in DefaultFolder.
    if (FFileName.empty())
        FFileName = DefaultFolder() + "_AppDebug.txt";
    const std::string folder = PathFolderPart(FFileName, "./");
    const std::string name = PathLastPart(FFileName);
    // Only the last part of the name is kept when the folder cannot be written, so the log moves
    // to the temp folder under the same file name.
    if (!FolderIsWritable(folder))
        FFileName = TempFolder() + name;
    // Starting the tick here makes the first timestamped entry show the time since construction.
    FLastTick = MonotonicMilliseconds();

    struct stat st { };
    if (::stat(FFileName.c_str(), &st) == 0) {
        // A read-only log left by an earlier run must not stop this one.
        ::chmod(FFileName.c_str(), (st.st_mode & 07777) | S_IWUSR);
        // Without append the old log is removed here; later writes recreate it through fopen's
        // append mode.
        if (!FAppend)
            ::unlink(FFileName.c_str());
    }
    // A disabled log writes no header, even when a header was requested.
    if (FEnabled && FHeader)
        WriteHeader();
}

void TDLogFile::WriteLine(const std::string& line, bool blankLineBefore)
{
    std::FILE* file = std::fopen(FFileName.c_str(), "a");
    // A file that cannot be opened drops the line silently; nothing is raised.
    if (!file)
        return;
    if (blankLineBefore)
        std::fputs("\n", file);
    std::fputs(line.c_str(), file);
    std::fputs("\n", file);
    std::fflush(file);
    std::fclose(file);
}

void TDLogFile::WriteEntry(const std::string& text, bool blankLineBefore)
{
    if (!FEnabled)
        return;
    std::string body = text;
    // A lone "-" or "=" becomes an 80-character rule; the marker check below then strips its first
    // character, so 79 are written.
    if (body == "-" || body == "=")
        body.assign(80, body[0]);
    std::string prefix;
    // A leading '!', '-' or '=' is removed and suppresses the timestamp; FLastTick then stays put,
    // so the next timestamped entry counts from the last timestamped one.
    if (!body.empty() && (body[0] == '!' || body[0] == '-' || body[0] == '=')) {
        body.erase(0, 1);
    } else if (FTimeStamps) {
        int64_t now = MonotonicMilliseconds();
        char elapsed[32];
        // Width 7 right-aligns the elapsed milliseconds; a precision on an integer conversion only
        // sets the minimum digit count, here 1.
        std::snprintf(elapsed, sizeof elapsed, "%7.1lld", static_cast<long long>(now - FLastTick));
        FLastTick = now;
        prefix = NowText("%X") + " (" + elapsed + ")   ";
    }
    WriteLine(prefix + body, blankLineBefore);
}

void TDLogFile::WriteHeader()
{
    // The two blank lines go through WriteLine, so they carry no timestamp and set this run apart
    // from an earlier log that is being appended to.
    WriteLine(std::string(), false);
    WriteLine(std::string(), false);
    WriteEntry("=");
    WriteEntryFormat(false, "!Log File:             %s", ("\t" + FFileName).c_str());
    WriteEntryFormat(false, "!Date:                 %s", ("\t" + NowText("%x %X")).c_str());

    struct utsname info { };
    std::string system = "Linux";
    int major = 0, minor = 0, build = 0;
    std::string extra = "No Service Pack";
    if (::uname(&info) == 0) {
        system = info.sysname;
        // Numbers the release text does not supply stay 0: "6.1-rc2" gives 6.1 (Build 0).
        std::sscanf(info.release, "%d.%d.%d", &major, &minor, &build);
        if (info.version[0])
            extra = info.version;
    }
    WriteEntryFormat(false, "!Operating System:      %s %d.%d (Build %d) %s", ("\t" + system).c_str(), major,
        minor, build, extra.c_str());

    // The id is split into its low 10 bits and the bits above them, each shown in hex and decimal.
    int lcid = SystemDefaultLanguageId();
    auto idText = [](int v) { return "\t" + Hex4(v) + " (" + std::to_string(v) + ")"; };
    WriteEntryFormat(false, "!SysLocale.DefaultLCID: %s", idText(lcid).c_str());
    WriteEntryFormat(false, "!SysLocale.PriLangID:   %s", idText(lcid & 0x3FF).c_str());
    WriteEntryFormat(false, "!SysLocale.SubLangID:   %s", idText(lcid >> 10).c_str());
    const char* point = std::localeconv()->decimal_point;
    WriteEntryFormat(
        false, "!DecimalSeparator:      %s", (std::string("\t") + (point ? point : ".")).c_str());
    WriteEntry("-");
    WriteEntryFormat(false, "!EXE Path =          %s", ("\t" + ExecutablePath()).c_str());
    std::string version = TW_VERSION;
    if (!version.empty()) {
        // Four numbers, as a version resource gives them.
        int parts = 1;
        for (char c : version)
            parts += c == '.';
        for (; parts < 4; ++parts)
            version += ".0";
    }
    WriteEntryFormat(false, "!EXE Version =       %s", ("\t" + version).c_str());
}

TDLogFile& AppDebugLog()
{
    // Created once, on the first call, appending, with header and timestamps but disabled: the
    // constructor writes no header and WriteEntry drops everything while it stays disabled, yet
    // the file location is still settled and an existing log kept.
    static TDLogFile log(std::string(), true, true, true, false);
    return log;
}

void LogHandledException(std::string_view where)
{
    std::string what = "an exception that is not a std::exception";
    // Outside a catch handler current_exception is null and the generic text is logged; otherwise
    // rethrowing recovers what() from the exception_ptr.
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
            // Nothing more to learn about it than the text above.
        }
    }
    // The entry reads like "Load: <what>", timestamped unless where starts with a marker
    // character.
    AppDebugLog().WriteEntry(std::string(where) + ": " + what);
}

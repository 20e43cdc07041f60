// A plain-text diagnostic log that opens, appends one line and closes the file for every
// entry, so that it survives a crash. The program creates one at start-up, switched off.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class TDLogFile {
public:
    // An empty file name means the default folder + "_AppDebug.txt". When the file's folder
    // is missing or not writable, the log goes to the temporary folder under the same name.
    // An existing log is made writable, and deleted unless append is on.
    TDLogFile(const std::string& fileName, bool append, bool header, bool timeStamps, bool enabled);

    // Appends the text as one entry. Texts starting with "!", "-" or "=" are written without
    // the time prefix and without that first character; "-" and "=" alone become a rule.
    void WriteEntry(const std::string& text, bool blankLineBefore = false);
    // printf-style formatting; a formatting error writes an empty entry.
    template <typename... Args> void WriteEntryFormat(bool blankLineBefore, const char* format, Args... args)
    {
        char buffer[4096];
        int n = std::snprintf(buffer, sizeof buffer, format, args...);
        WriteEntry(n < 0 ? std::string() : std::string(buffer), blankLineBefore);
    }

    const std::string& FileName() const { return FFileName; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    bool Header() const { return FHeader; }
    bool TimeStamps() const { return FTimeStamps; }
    bool Append() const { return FAppend; }

    // The folder of the executable when it is writable, else the temporary folder.
    static std::string DefaultFolder();

private:
    void WriteHeader();
    void WriteLine(const std::string& line, bool blankLineBefore);

    std::string FFileName;
    bool FEnabled;
    bool FHeader;
    bool FTimeStamps;
    bool FAppend;
    int64_t FLastTick;
};

// The program's own log ("_AppDebug.txt"), created on the first call with append, header
// and time stamps on and writing switched off.
TDLogFile& AppDebugLog();

// Records in the program's log the exception being handled, with the place that caught it and
// carried on: for the failures the program survives on purpose (one item of a batch, a window
// that cannot save its placement). Call it inside a catch block only.
void LogHandledException(std::string_view where);

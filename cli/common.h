// What twzip's commands share: exit codes, the command table, error and progress lines, and
// the text forms of entry fields (JSON strings, dates, method and encryption names).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class TZipHeaderInfo;
class TvmCompressEx;
class TvmDeCompressEx;

// Exit codes of every command.
enum TExitCode : int {
    exitOk = 0,
    exitSkipped = 1, // some entries were skipped or failed
    exitArchive = 2, // the archive cannot be read or written
    exitUsage = 3,
};

// A command line that makes no sense; main prints it with a hint to --help and exits 3.
class EUsageError : public std::runtime_error {
public:
    explicit EUsageError(const std::string& msg)
        : std::runtime_error(msg)
    {
    }
};

// -h or --help among a command's options; main prints that command's help and exits 0.
class EHelpRequested : public std::exception { };

using TArgs = std::vector<std::string>;

// One command of the tool. Each command's unit registers itself with a static
// TCommandRegistrar; order places it in the help text.
struct TCommand {
    const char* name;
    int order;
    const char* synopsis; // "list [--json] [--recover] ARCHIVE"
    const char* help; // the options, one per line, indented
    int (*run)(const TArgs& args); // args after the command name; returns an exit code
};

struct TCommandRegistrar {
    explicit TCommandRegistrar(const TCommand& command);
};

// Registered commands in help order.
std::vector<TCommand> Commands();

// "twzip: " + archive [+ ": " + entry] + ": " + message, on standard error.
void PrintError(const std::string& archive, const std::string& message);
void PrintEntryError(const std::string& archive, const std::string& entry, const std::string& message);
// Why the directory of an archive could not be read, with a hint to --recover where it would
// help (recover: it was given already).
std::string DirectoryFailureText(const std::exception& e, bool recover);
// "twzip: " + message, on standard error (nothing to do with one archive).
void PrintNote(const std::string& message);

// The percentage line of long work on standard error, rewritten in place with "\r". It is
// shown only when standard error is a terminal; Clear() removes it before other output.
class TProgressLine {
public:
    TProgressLine();
    explicit TProgressLine(bool enabled)
        : FEnabled(enabled)
    {
    }
    ~TProgressLine() { Clear(); }
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;

    bool Enabled() const { return FEnabled; }
    // Shows percent (clamped to 0..100) when it differs from what is shown.
    void Show(int percent);
    // Removes the line; the next Show writes it again.
    void Clear();

private:
    bool FEnabled;
    int FShown = -1;
};

// Sets the archive name and the target folder exactly as given. The engine reads a name
// ending in "?" (and the folder "?") as a request to ask the user in a dialog; on the command
// line they are ordinary names.
void SetArchiveName(TvmDeCompressEx& z, const std::string& name);
void SetTargetFolder(TvmDeCompressEx& z, const std::string& folder);

// For the commands that rewrite an archive in place (delete, comment): false, with "no such
// archive" printed, unless archive is an existing regular file.
bool IsArchiveToRewrite(const std::string& archive);
// Names read as they come and a damaged archive refused rather than taken for a new one.
void SetUpRewrite(TvmCompressEx& z);

// Splits a command's arguments into options and operands. Options are looked up in the
// command's own set; "--" ends options. Throws EHelpRequested when -h or --help is one of
// the options (not an option's value), otherwise EUsageError for an unknown option or a
// missing option value.
struct TParsedArgs {
    std::vector<std::pair<std::string, std::string>> options; // name, value ("" for flags)
    TArgs operands;
    bool Has(const std::string& name) const;
};
TParsedArgs ParseArgs(
    const TArgs& args, const std::vector<std::string>& flags, const std::vector<std::string>& valued = {});

// --threads N of add.
extern const char* const kThreadsOption; // "--threads"
extern const char* const kThreadsHelp;
// The value of --threads (a whole number from 1 up) when given, 0 (one worker per core)
// otherwise. EUsageError naming command for anything else.
int ThreadsFromOptions(const TParsedArgs& p, const std::string& command);

// A JSON string literal, quotes included. text must be UTF-8.
std::string JsonString(std::string_view text);
void AppendJsonString(std::string& out, std::string_view text);
// Bytes as stored (entry and archive comments) as UTF-8: kept when they are UTF-8 already,
// otherwise read in the OEM code page like stored names.
std::string StoredTextToUtf8(std::string_view bytes);
// Control characters replaced by "?", so that a name cannot move the terminal's cursor.
std::string PrintableText(std::string_view text);
// The stored DOS date-time as "YYYY-MM-DDTHH:MM:SS" (separator between date and time).
std::string FormatDosDateTime(uint32_t dos, char separator = 'T');
void AppendDosDateTime(std::string& out, uint32_t dos, char separator = 'T');
// none, zipcrypto, aes128, aes192, aes256.
std::string EncryptionName(const TZipHeaderInfo& h);
// Stored, Deflated, Shrunk, Reduced1..4, Imploded, ... or "M<number>".
std::string MethodName(int method);

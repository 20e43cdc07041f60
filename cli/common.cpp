/*
 * Shared helpers for the twzip commands. Command files register themselves during static
 * initialization, and Commands() hands the registry back sorted by order. ParseArgs splits
 * arguments into flags, valued options and operands. Error and note lines on stderr first wipe any
 * percentage a TProgressLine left on screen: Show records itself in gShownProgress and Clear
 * removes it. The remaining helpers make JSON strings, terminal-printable text, DOS date-times and
 * the names used in listings.
 */
#include "cli/common.h"

#include "engine/vmCompressEx.h"
#include "engine/vmDeCompressEx.h"
#include "engine/vmWorkerPool.h"
#include "engine/vmZipDefines.h"
#include "platform/core/CodePage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>

namespace {

// The line on screen, removed before an error line is written.
TProgressLine* gShownProgress = nullptr;

// Show leaves "\r NN%" without a newline, so without this an error line would be appended to the
// percentage.
void ClearShownProgress()
{
    if (gShownProgress)
        gShownProgress->Clear();
}

// A function-local static is built on first use, so registrars in other files can push into it
// during static initialization whatever order those files are initialized in.
std::vector<TCommand>& Registry()
{
    static std::vector<TCommand> commands;
    return commands;
}

} // namespace

TCommandRegistrar::TCommandRegistrar(const TCommand& command)
{
    Registry().push_back(command);
}

std::vector<TCommand> Commands()
{
    std::vector<TCommand> out = Registry();
    // stable_sort keeps commands with equal order in the order they registered.
    std::stable_sort(
        out.begin(), out.end(), [](const TCommand& a, const TCommand& b) { return a.order < b.order; });
    return out;
}

void PrintError(const std::string& archive, const std::string& message)
{
    ClearShownProgress();
    std::cerr << "twzip: " << PrintableText(archive) << ": " << PrintableText(message) << std::endl;
}

void PrintEntryError(const std::string& archive, const std::string& entry, const std::string& message)
{
    ClearShownProgress();
    std::cerr << "twzip: " << PrintableText(archive) << ": " << PrintableText(entry) << ": "
              << PrintableText(message) << std::endl;
}

// A missing end record always gets the --recover hint, even with --recover given; a bad archive
// gets its hint only when --recover was not given.
std::string DirectoryFailureText(const std::exception& e, bool recover)
{
    std::string text = e.what();
    if (dynamic_cast<const ENotAZipFile*>(&e))
        text += " (no end of central directory record; --recover scans it)";
    else if (dynamic_cast<const EBadZipFile*>(&e) && !recover)
        text += " (--recover reads what its local headers hold)";
    return text;
}

void PrintNote(const std::string& message)
{
    ClearShownProgress();
    std::cerr << "twzip: " << PrintableText(message) << std::endl;
}

TProgressLine::TProgressLine()
    : FEnabled(::isatty(STDERR_FILENO) != 0)
{
}

// Out-of-range values are clamped, so Show(150) prints "100%". A value equal to the last one shown
// writes nothing, so callers may call often. The width of 3 keeps the line at four characters, as
// in "  7%".
void TProgressLine::Show(int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (!FEnabled || percent == FShown)
        return;
    FShown = percent;
    gShownProgress = this;
    std::fprintf(stderr, "\r%3d%%", percent);
    std::fflush(stderr);
}

void TProgressLine::Clear()
{
    // FShown is -1 when nothing is on screen. Resetting it below lets the next Show redraw even
    // the same percentage.
    if (!FEnabled || FShown < 0)
        return;
    FShown = -1;
    if (gShownProgress == this)
        gShownProgress = nullptr;
    // Four spaces overwrite the widest line, "100%", and the second \r returns the cursor for the
    // next output.
    std::fputs("\r    \r", stderr);
    std::fflush(stderr);
}

bool IsArchiveToRewrite(const std::string& archive)
{
    struct stat st { };
    // A path that is missing or is not a regular file, such as a directory, is refused with one
    // error line.
    if (::stat(archive.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        PrintError(archive, "no such archive");
        return false;
    }
    return true;
}

void SetUpRewrite(TvmCompressEx& z)
{
    z.SetOEMConvert(oemFlexible);
    z.SetIncompleteZipMode(izAssumeNotAZip);
}

void SetArchiveName(TvmDeCompressEx& z, const std::string& name)
{
    // The "dialog" answers with the name given, also when the engine sets the name again
    // after writing. One archive per run: one name to remember.
    static std::string given;
    // The hook captures nothing and reads this static when it is called, so every reader gets the
    // most recently given name.
    given = name;
    TvmDeCompressEx::OpenArchiveDialogHook
        = [](const std::string&, const std::string&, const std::string&, std::string& chosen) {
              chosen = given;
              return true;
          };
    z.SetZipName(name);
}

void SetTargetFolder(TvmDeCompressEx& z, const std::string& folder)
{
    // A bare "?" is passed as "./?", which names the same folder through a path.
    z.SetDestDir(folder == "?" ? "./?" : folder);
}

bool TParsedArgs::Has(const std::string& name) const
{
    return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
}

// Empty strings, "-" and anything after "--" are operands. Help throws at once, while the first
// other problem is kept and thrown only after the scan. So ["-x", "-h"] gives help, not "unknown
// option -x". Repeated options are all kept, in order.
TParsedArgs ParseArgs(
    const TArgs& args, const std::vector<std::string>& flags, const std::vector<std::string>& valued)
{
    TParsedArgs out;
    std::string problem; // the first; help wins over it
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            out.operands.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        if (a == "-h" || a == "--help")
            throw EHelpRequested();
        if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
            out.options.emplace_back(a, "");
            continue;
        }
        if (std::find(valued.begin(), valued.end(), a) != valued.end()) {
            if (i + 1 >= args.size()) {
                if (problem.empty())
                    problem = "option " + a + " needs a value";
                continue;
            }
            // The next argument is taken as the value even if it starts with "-": "-p -e" gives -p
            // the value "-e".
            out.options.emplace_back(a, args[++i]);
            continue;
        }
        if (problem.empty())
            problem = "unknown option " + a;
    }
    if (!problem.empty())
        throw EUsageError(problem);
    return out;
}

const char* const kThreadsOption = "--threads";
const char* const kThreadsHelp
    = "      --threads N worker threads (default: one per core); the archive is the same\n"
      "                  whatever their number\n";

// Each --threads is checked and the last one wins. from_chars rejects "+4" and "-1", and the end
// check rejects "4x". Without the option the result is 0.
int ThreadsFromOptions(const TParsedArgs& p, const std::string& command)
{
    int threads = 0;
    for (const auto& [name, value] : p.options) {
        if (name != kThreadsOption)
            continue;
        unsigned n = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (ec != std::errc() || end != value.data() + value.size() || n == 0 || n > MaxWorkerThreads)
            throw EUsageError(
                command + ": --threads takes a number from 1 to " + std::to_string(MaxWorkerThreads));
        threads = static_cast<int>(n);
    }
    return threads;
}

std::string JsonString(std::string_view text)
{
    std::string out;
    AppendJsonString(out, text);
    return out;
}

void AppendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

std::string StoredTextToUtf8(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    // Text that is not valid UTF-8 goes through OemToAnsi instead.
    return OemToAnsi(bytes);
}

// Each control byte becomes one '?', so the length is unchanged and no escape sequence reaches the
// terminal.
std::string PrintableText(std::string_view text)
{
    std::string out(text);
    for (char& ch : out) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
            ch = '?';
    }
    return out;
}

std::string FormatDosDateTime(uint32_t dos, char separator)
{
    std::string out;
    AppendDosDateTime(out, dos, separator);
    return out;
}

void AppendDosDateTime(std::string& out, uint32_t dos, char separator)
{
    // Listings print one per entry: digits by hand, as printf would dominate their time.
    const unsigned year = 1980 + (dos >> 25);
    // The layout is: year since 1980 in bits 25-31, month 21-24, day 16-20, hour 11-15, minute
    // 5-10, and seconds/2 in 0-4. (44<<25)|(3<<21)|(15<<16)|(10<<11)|(30<<5)|7 with separator 'T'
    // gives 2024-03-15T10:30:14. Fields are not range-checked, so a zero month prints as 00.
    const unsigned parts[]
        = { (dos >> 21) & 0x0F, (dos >> 16) & 0x1F, (dos >> 11) & 0x1F, (dos >> 5) & 0x3F, (dos & 0x1F) * 2 };
    const char separators[] = { '-', '-', separator, ':', ':' };
    out += static_cast<char>('0' + year / 1000);
    out += static_cast<char>('0' + year / 100 % 10);
    out += static_cast<char>('0' + year / 10 % 10);
    out += static_cast<char>('0' + year % 10);
    for (int k = 0; k < 5; ++k) {
        out += separators[k];
        out += static_cast<char>('0' + parts[k] / 10 % 10);
        out += static_cast<char>('0' + parts[k] % 10);
    }
}

std::string EncryptionName(const TZipHeaderInfo& h)
{
    if (!h.IsEncrypted())
        return "none";
    // Any encryption strength other than the three AES ones is reported as zipcrypto.
    switch (h.EncryptionStrength) {
    case esAES128:
        return "aes128";
    case esAES192:
        return "aes192";
    case esAES256:
        return "aes256";
    default:
        return "zipcrypto";
    }
}

std::string MethodName(int method)
{
    switch (method) {
    case 0:
        return "Stored";
    case 1:
        return "Shrunk";
    case 2:
    case 3:
    case 4:
    case 5:
        // Methods 2 to 5 print as Reduced1 to Reduced4. Unlisted numbers print as "M" plus the
        // number, e.g. M99.
        return "Reduced" + std::to_string(method - 1);
    case 6:
        return "Imploded";
    case 8:
        return "Deflated";
    case 9:
        return "Deflate64";
    case 12:
        return "BZip2";
    case 14:
        return "LZMA";
    default:
        return "M" + std::to_string(method);
    }
}

// twzip extract: writes the entries of an archive (all, or those matching patterns) below a
// folder. Also the shared run behind twzip test.
#include "cli/cmd_extract.h"

#include "cli/common.h"
#include "cli/passwords.h"
#include "cli/terminal.h"
#include "engine/vmDeCompressEx.h"
#include "engine/vmWildcard.h"
#include "platform/core/MessageHooks.h"
#include "platform/core/PathNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

// A high byte of 3 in VersionMadeBy marks Unix attributes, whose upper 16 bits hold the file mode;
// type bits 0120000 are a symbolic link.
bool IsLinkEntry(const TZipHeaderInfo& h)
{
    return (h.VersionMadeBy >> 8) == 3 && ((h.ExternalAttributes >> 16) & 0170000) == 0120000;
}

// A name the user typed for a file: one component, no way out of its folder.
bool IsPlainFileName(const std::string& name)
{
    // Refuses empty, ".", "..", any "/" and control characters below 0x20, so "../x" and "a/b" are
    // asked for again.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && std::all_of(
            name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x20; });
}

// What went wrong with an entry whose check failed, named by its real cause.
std::string CheckFailureText(const TvmDeCompressEx::TEntryCheck& check, uint32_t computed, uint32_t stored)
{
    char text[128];
    // The reader's recorded fault picks the wording; any other fault is shown as a plain CRC
    // mismatch with both values.
    switch (check.Fault) {
    case TvmDeCompressEx::efTooLong:
        std::snprintf(text, sizeof text, "more data than declared (%llu bytes)",
            static_cast<unsigned long long>(check.Declared));
        break;
    case TvmDeCompressEx::efDamaged:
        std::snprintf(
            text, sizeof text, "damaged compressed data (CRC computed %08x, stored %08x)", computed, stored);
        break;
    case TvmDeCompressEx::efSizeMismatch:
        std::snprintf(text, sizeof text, "size mismatch (declared %llu bytes, found %llu)",
            static_cast<unsigned long long>(check.Declared), static_cast<unsigned long long>(check.Produced));
        break;
    case TvmDeCompressEx::efAuthCode:
        std::snprintf(text, sizeof text, "authentication code differs");
        break;
    default:
        std::snprintf(text, sizeof text, "CRC error (computed %08x, stored %08x)", computed, stored);
        break;
    }
    return text;
}

// Asks for passwords this many times per entry before giving it up.
constexpr int kPasswordAttempts = 3;

// The reader of one run bound to the terminal: the questions it asks (password, overwrite),
// the progress line, and one error line per failed entry, as the runners bind their windows.
class TExtractionEvents {
public:
    // Holds references only: options (and thus the archive name), the reader and the terminal must
    // outlive this object, as they do in RunExtraction.
    TExtractionEvents(const TExtractOptions& options, TvmDeCompressEx& zip, const TTerminal& terminal)
        : FOptions(options)
        , FArchive(options.archive)
        , FZip(zip)
        , FTerminal(terminal)
    {
    }

    // RunExtraction calls these four in declaration order, after the archive's directory has been
    // read.
    void ChooseEntries();
    void SetAnswers();
    void Bind();
    int Extract();

private:
    // The events, in the order the reader raises them for an entry.
    void StartUnZip(int i);
    void BadPassword(TvmDeCompressEx* s, int i, std::string& password);
    void PromptForOverwrite(TvmDeCompressEx* s, bool& overwrite, std::string& name);
    void SkippingFile(TvmDeCompressEx* s, TSkipReason reason, const std::string& name, int i);
    void HandleMessage(TvmDeCompressEx* s, int id, const std::string& text, unsigned flags, int& ret);

    // The stored folder and name of entry i, as shown in each error line and password prompt.
    std::string EntryPath(int i) const { return FZip.EntryDirectory(i) + FZip.EntryName(i); }
    // One line per failed entry: the first failure reported while the entry is current.
    void Fail(int i, const std::string& message);
    void EndProgress() { FProgress.Clear(); }
    void PrintTestTotals() const;

    const TExtractOptions& FOptions;
    const std::string& FArchive;
    TvmDeCompressEx& FZip;
    const TTerminal& FTerminal;
    TProgressLine FProgress;
    // Counts failed entries plus patterns matching nothing; any count above zero makes Extract
    // return exitSkipped.
    int FFailures = 0;
    // Incremented on each OnEndUnZip; only the test totals print it.
    int FTested = 0;
    // -1 until the first entry starts, so messages and exceptions raised before then are reported
    // against the archive.
    int FCurrent = -1;
    // Set by the first data progress of the current entry; SkippingFile uses it to tell a rejected
    // password from data that failed its check.
    bool FDataSeen = false;
    bool FReported = false; // the current entry's failure has its line already
    // Password prompts given per entry index, compared against kPasswordAttempts.
    std::map<int, int> FAttempts;
};

// Reads the archive's directory; false (with its line printed) when it cannot be read.
bool OpenArchive(TvmDeCompressEx& z, const TExtractOptions& o)
{
    // --recover lets the reader treat an incomplete archive as damaged instead of refusing it as
    // not a zip.
    z.SetIncompleteZipMode(o.recover ? izAssumeBad : izAssumeNotAZip);
    try {
        SetArchiveName(z, o.archive);
        z.ReadArchive();
    } catch (const std::exception& e) {
        PrintError(o.archive, DirectoryFailureText(e, o.recover));
        return false;
    }
    // A recovered directory is reported as an error line, yet extraction still goes ahead.
    if (z.Recovered())
        PrintError(o.archive, "no usable central directory: entries recovered from their local headers");
    return true;
}

void TExtractionEvents::ChooseEntries()
{
    FZip.SetTestOnly(FOptions.testOnly);
    FZip.SetThreads(FOptions.threads);
    SetTargetFolder(FZip, FOptions.destDir);
    // Folders are recreated only when paths are kept and files are written; -j and test runs put
    // nothing in subfolders.
    FZip.SetRecreateDirs(!FOptions.junkPaths && !FOptions.testOnly);
    // Without patterns every entry is extracted, and nothing is counted as unmatched.
    if (FOptions.patterns.empty()) {
        FZip.SetDoAll(true);
        return;
    }
    FZip.SetFilesList(FOptions.patterns);
    // A pattern that names nothing is a mistake worth a line, as a missing file is.
    for (const std::string& pattern : FOptions.patterns) {
        bool found = false;
        // Patterns are tried against each entry's full path, and a pattern counts as found at its
        // first match.
        for (int i = 0; i < FZip.EntryCount() && !found; ++i)
            found = IsWildcardMatch(pattern, FZip.EntryHeader(i)->Path());
        if (!found) {
            ++FFailures;
            PrintEntryError(FArchive, pattern, "no entry matches");
        }
    }
}

void TExtractionEvents::SetAnswers()
{
    if (FOptions.hasPassword)
        FZip.SetPassword(FOptions.password);
    switch (FOptions.overwrite) {
    case TExtractOptions::Overwrite:
        FZip.SetOverwriteMode(Always);
        break;
    case TExtractOptions::NeverOverwrite:
        FZip.SetOverwriteMode(Never);
        break;
    case TExtractOptions::AskOnTerminal:
        // Without an interactive terminal nothing can be asked, so existing files are kept instead
        // of blocking on input.
        FZip.SetOverwriteMode(FTerminal.Interactive() ? Prompt : Never);
        break;
    }
}

void TExtractionEvents::Bind()
{
    if (FProgress.Enabled())
        FZip.OnTotalPercentDone = [this](TvmDeCompressEx*, int pct) { FProgress.Show(pct); };
    FZip.OnStartUnZip = [this](TvmDeCompressEx*, int i, std::string&, bool&) { StartUnZip(i); };
    // Any data progress marks the entry as having decoded some data.
    FZip.OnFilePercentDone = [this](TvmDeCompressEx*, int) { FDataSeen = true; };
    FZip.OnEndUnZip = [this](TvmDeCompressEx*, int, const std::string&) { ++FTested; };
    FZip.OnBadPassword
        = [this](TvmDeCompressEx* s, int i, std::string& password) { BadPassword(s, i, password); };
    FZip.OnPromptForOverwrite = [this](TvmDeCompressEx* s, bool& overwrite, int, std::string& name) {
        PromptForOverwrite(s, overwrite, name);
    };
    FZip.OnSkippingFile = [this](TvmDeCompressEx* s, TSkipReason reason, const std::string& name, int i,
                              bool&) { SkippingFile(s, reason, name, i); };
    // A failed check is worded by its real cause, read from the reader's last entry check.
    FZip.OnBadCRC = [this](TvmDeCompressEx* s, uint32_t computed, uint32_t stored, int i) {
        Fail(i, CheckFailureText(s->LastEntryCheck(), computed, stored));
    };
    FZip.OnHandleMessage = [this](TvmDeCompressEx* s, int id, const std::string& text, const std::string&,
                               unsigned flags, int& ret) { HandleMessage(s, id, text, flags, ret); };
}

int TExtractionEvents::Extract()
{
    try {
        FZip.ExtractEntries();
    } catch (const std::exception& e) {
        EndProgress();
        // An exception raised while an entry is current is reported against that entry's path.
        if (FCurrent >= 0)
            PrintEntryError(FArchive, EntryPath(FCurrent), e.what());
        else
            PrintError(FArchive, e.what());
        return exitArchive;
    }
    EndProgress();
    if (FOptions.testOnly)
        PrintTestTotals();
    // Per-entry failures still let the run finish, and they turn into exitSkipped rather than
    // exitArchive.
    return FFailures > 0 ? exitSkipped : exitOk;
}

void TExtractionEvents::StartUnZip(int i)
{
    // A second start for the same index keeps FReported, so that entry still gets at most one
    // error line.
    if (i != FCurrent)
        FReported = false;
    FCurrent = i;
    FDataSeen = false;
}

void TExtractionEvents::BadPassword(TvmDeCompressEx* s, int i, std::string& password)
{
    // No prompt when a password came from the options, no terminal is interactive, or this entry
    // was already asked three times: the fourth call raises the count to 4, above 3.
    if (FOptions.hasPassword || !FTerminal.Interactive() || ++FAttempts[i] > kPasswordAttempts)
        return; // the same password: the entry is given up
    // The progress line is cleared first, so the question does not land inside it.
    EndProgress();
    std::string answer;
    const std::string prompt = "twzip: " + PrintableText(FArchive) + ": " + PrintableText(EntryPath(i))
        + (s->Password().empty() ? ": password: " : ": wrong password, try again: ");
    // End of input or an empty answer leaves password unchanged.
    if (FTerminal.Ask(prompt, answer, true) && !answer.empty())
        password = answer;
}

void TExtractionEvents::PromptForOverwrite(TvmDeCompressEx* s, bool& overwrite, std::string& name)
{
    EndProgress();
    // Every early return below keeps the existing file unless overwrite is set true.
    overwrite = false;
    while (true) {
        std::string answer;
        if (!FTerminal.Ask(
                "twzip: replace " + PrintableText(name) + "? [y]es, [n]o, [A]ll, [N]one, [r]ename: ", answer,
                false))
            return; // end of input: keep the file
        if (answer == "y" || answer == "Y" || answer == "yes") {
            overwrite = true;
            return;
        }
        if (answer == "n" || answer == "no")
            return;
        // Capital "A" and "N" also change the reader's mode for later files; answers are
        // case-sensitive, so "a" is simply asked again.
        if (answer == "A") {
            s->SetOverwriteMode(Always);
            overwrite = true;
            return;
        }
        if (answer == "N") {
            s->SetOverwriteMode(Never);
            return;
        }
        // An unrecognised answer repeats the question.
        if (answer != "r" && answer != "R")
            continue;
        // A new name in the same folder; a name that exists too is asked about again.
        const std::string folder = PathFolderPart(name);
        std::string newName;
        if (!FTerminal.Ask("twzip: new name for " + PrintableText(name) + ": ", newName, false))
            return;
        // A name with "/", "..", control characters or nothing in it is refused, and the whole
        // question is asked again.
        if (!IsPlainFileName(newName))
            continue;
        // name is a reference the reader gets back, so the entry is written under this path.
        name = folder + newName;
        struct stat st { };
        // lstat does not follow links, so even a dangling link under the new name counts as
        // existing and is asked about again.
        if (::lstat(name.c_str(), &st) != 0) {
            overwrite = true; // nothing to overwrite: the entry is written under the new name
            return;
        }
    }
}

void TExtractionEvents::SkippingFile(TvmDeCompressEx* s, TSkipReason reason, const std::string& name, int i)
{
    EndProgress();
    switch (reason) {
    case srBadPassword:
        // An encrypted entry with no password from the options and none entered gets a hint
        // instead of "wrong password".
        if (!FOptions.hasPassword && s->Password().empty())
            Fail(i, "encrypted: no password given (use -p)");
        else if (!FDataSeen)
            Fail(i, "wrong password");
        else if (s->LastEntryCheck().Fault == TvmDeCompressEx::efAuthCode)
            Fail(i, "authentication failed: wrong password or damaged data");
        else
            Fail(i,
                CheckFailureText(s->LastEntryCheck(), s->LastEntryCheck().Crc, s->EntryCrc(i))
                    + ": wrong password or damaged data");
        break;
    case srNoOverwrite:
        Fail(i, "not overwritten: " + name + " exists");
        break;
    case srCreateError:
        // A link entry that could not be created is reported with the rule that links must point
        // inside the target folder.
        if (IsLinkEntry(*s->EntryHeader(i)))
            Fail(i, "symbolic link not made: " + name + " (a link must point inside the target folder)");
        else
            Fail(i, "cannot be created: " + name);
        break;
    default:
        Fail(i, "skipped");
        break;
    }
}

void TExtractionEvents::HandleMessage(
    TvmDeCompressEx* s, int id, const std::string& text, unsigned flags, int& ret)
{
    EndProgress();
    // An unknown method is reported by its number from the current entry's header rather than by
    // the reader's text.
    if (id == emUnknownMethod && FCurrent >= 0)
        Fail(FCurrent,
            "unknown compression method " + std::to_string(s->EntryHeader(FCurrent)->ActualMethod()));
    else if (FCurrent >= 0)
        Fail(FCurrent, text);
    else
        PrintError(FArchive, text);
    // ret is filled from the message flags without asking anyone.
    ret = SafeMessageBoxAnswer(flags);
}

void TExtractionEvents::Fail(int i, const std::string& message)
{
    // A second failure of the current entry adds no line or count; failures for other indices
    // always count.
    if (i == FCurrent && FReported)
        return;
    ++FFailures;
    if (i == FCurrent)
        FReported = true;
    PrintEntryError(FArchive, EntryPath(i), message);
}

void TExtractionEvents::PrintTestTotals() const
{
    // Totals print only for test runs; FFailures here also includes patterns that matched nothing.
    if (FFailures == 0)
        std::printf("%s: %d %s tested, no errors\n", PrintableText(FArchive).c_str(), FTested,
            FTested == 1 ? "entry" : "entries");
    else
        std::printf("%s: %d %s failed, %d tested without errors\n", PrintableText(FArchive).c_str(),
            FFailures, FFailures == 1 ? "entry" : "entries", FTested);
    std::fflush(stdout);
}

} // namespace

// Declared outside the unnamed namespace, so other files can use this help text too.
const char* const kReadThreadsHelp
    = "      --threads N threads decoding entries ahead (default: one per core; 1: all on\n"
      "                  one thread); files and messages are the same whatever their number\n";

// Shared by extract and test; an archive whose directory cannot be read ends at exitArchive before
// any entry is chosen.
int RunExtraction(const TExtractOptions& o)
{
    TvmDeCompressEx z;
    if (!OpenArchive(z, o))
        return exitArchive;
    const TTerminal terminal;
    TExtractionEvents run(o, z, terminal);
    run.ChooseEntries();
    run.SetAnswers();
    run.Bind();
    return run.Extract();
}

namespace {

int RunExtract(const TArgs& args)
{
    // -o, -n, -j and --recover take no value; -d and the thread count do.
    std::vector<std::string> flags = { "-o", "-n", "-j", "--recover" };
    std::vector<std::string> valued = { "-d", kThreadsOption };
    flags.insert(flags.end(), PasswordFlags().begin(), PasswordFlags().end());
    valued.insert(valued.end(), PasswordValuedOptions().begin(), PasswordValuedOptions().end());
    TParsedArgs p = ParseArgs(args, flags, valued);
    if (p.operands.empty())
        throw EUsageError("extract: no ARCHIVE given");
    // -o and -n set opposite overwrite modes, so giving both is refused.
    if (p.Has("-o") && p.Has("-n"))
        throw EUsageError("extract: -o and -n exclude each other");
    TExtractOptions o;
    o.archive = p.operands[0];
    o.threads = ThreadsFromOptions(p, "extract");
    // Every operand after the archive is a pattern; none means all entries.
    o.patterns.assign(p.operands.begin() + 1, p.operands.end());
    const TPassword password = PasswordFromOptions(p, false);
    o.hasPassword = password.given;
    o.password = password.text;
    for (const auto& [name, value] : p.options) {
        if (name == "-d") {
            // An empty -d would give no target folder, so it is refused as a usage error.
            if (value.empty())
                throw EUsageError("extract: -d needs a folder");
            o.destDir = value;
        } else if (name == "-o") {
            o.overwrite = TExtractOptions::Overwrite;
        } else if (name == "-n") {
            o.overwrite = TExtractOptions::NeverOverwrite;
        } else if (name == "-j") {
            o.junkPaths = true;
        } else if (name == "--recover") {
            o.recover = true;
        }
    }
    return RunExtraction(o);
}

// Assembled before the registrar below in this file, so the c_str() handed to it points at
// finished text.
const std::string kHelp
    = std::string("      Extracts the entries of ARCHIVE, or those whose folder and name match a\n"
                  "      PATTERN (\"*\" also crosses \"/\", \"?\" one character, <a-z> a set; letter\n"
                  "      case does not matter; a PATTERN that matches nothing gives exit code 1).\n"
                  "      Names that would climb out of the target folder are kept inside it;\n"
                  "      symbolic links are made only when they point inside it. A file is\n"
                  "      replaced only once its entry has passed its checks.\n"
                  "      Without a password, encrypted entries ask for one on a terminal and are\n"
                  "      skipped otherwise.\n")
    + kPasswordHelp
    + "      -d DIR      target folder, created when missing (default: the current one)\n"
      "      -o          overwrite existing files without asking\n"
      "      -n          never overwrite existing files\n"
      "                  (default: ask on a terminal, otherwise never overwrite)\n"
      "      -j          no folders: every file goes directly into the target folder\n"
      "      --recover   read an archive without end record, or whose entries overlap, from\n"
      "                  its local headers\n"
    + kReadThreadsHelp;

const TCommandRegistrar registrar({
    "extract",
    30,
    "extract [-p PASSWORD | -e | --password-file FILE] [-d DIR] [-o | -n] [-j] [--threads N]\n"
    "          [--recover] ARCHIVE [PATTERN...]",
    kHelp.c_str(),
    RunExtract,
});

} // namespace

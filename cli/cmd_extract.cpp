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

bool IsLinkEntry(const TZipHeaderInfo& h)
{
    return (h.VersionMadeBy >> 8) == 3 && ((h.ExternalAttributes >> 16) & 0170000) == 0120000;
}

// A name the user typed for a file: one component, no way out of its folder.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && std::all_of(
            name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x20; });
}

// What went wrong with an entry whose check failed, named by its real cause.
std::string CheckFailureText(const TvmDeCompressEx::TEntryCheck& check, uint32_t computed, uint32_t stored)
{
    char text[128];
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

} // namespace

int RunExtraction(const TExtractOptions& o)
{
    const std::string& archive = o.archive;
    TvmDeCompressEx z;
    z.SetIncompleteZipMode(o.recover ? izAssumeBad : izAssumeNotAZip);
    try {
        SetArchiveName(z, archive);
        z.ReadArchive();
    } catch (const std::exception& e) {
        PrintError(archive, DirectoryFailureText(e, o.recover));
        return exitArchive;
    }
    if (z.Recovered())
        PrintError(archive, "no usable central directory: entries recovered from their local headers");

    const TTerminal terminal;
    z.SetTestOnly(o.testOnly);
    SetTargetFolder(z, o.destDir);
    z.SetRecreateDirs(!o.junkPaths && !o.testOnly);
    int failures = 0;
    if (o.patterns.empty()) {
        z.SetDoAll(true);
    } else {
        z.SetFilesList(o.patterns);
        // A pattern that names nothing is a mistake worth a line, as a missing file is.
        for (const std::string& pattern : o.patterns) {
            bool found = false;
            for (int i = 0; i < z.EntryCount() && !found; ++i)
                found = IsWildcardMatch(pattern, z.EntryHeader(i)->Path());
            if (!found) {
                ++failures;
                PrintEntryError(archive, pattern, "no entry matches");
            }
        }
    }
    if (o.hasPassword)
        z.SetPassword(o.password);
    switch (o.overwrite) {
    case TExtractOptions::Overwrite:
        z.SetOverwriteMode(Always);
        break;
    case TExtractOptions::NeverOverwrite:
        z.SetOverwriteMode(Never);
        break;
    case TExtractOptions::AskOnTerminal:
        z.SetOverwriteMode(terminal.Interactive() ? Prompt : Never);
        break;
    }

    int tested = 0;
    int current = -1;
    bool dataSeen = false;
    bool reported = false; // the current entry's failure has its line already
    std::map<int, int> attempts;
    auto entryPath = [&](int i) { return z.EntryDirectory(i) + z.EntryName(i); };
    auto fail = [&](int i, const std::string& message) {
        if (i == current && reported)
            return;
        ++failures;
        if (i == current)
            reported = true;
        PrintEntryError(archive, entryPath(i), message);
    };

    TProgressLine progress;
    auto endProgress = [&] { progress.Clear(); };
    if (progress.Enabled())
        z.OnTotalPercentDone = [&](TvmDeCompressEx*, int pct) { progress.Show(pct); };
    z.OnStartUnZip = [&](TvmDeCompressEx*, int i, std::string&, bool&) {
        if (i != current)
            reported = false;
        current = i;
        dataSeen = false;
    };
    z.OnFilePercentDone = [&](TvmDeCompressEx*, int) { dataSeen = true; };
    z.OnEndUnZip = [&](TvmDeCompressEx*, int, const std::string&) { ++tested; };
    z.OnBadPassword = [&](TvmDeCompressEx* s, int i, std::string& password) {
        if (o.hasPassword || !terminal.Interactive() || ++attempts[i] > kPasswordAttempts)
            return; // the same password: the entry is given up
        endProgress();
        std::string answer;
        const std::string prompt = "twzip: " + PrintableText(archive) + ": " + PrintableText(entryPath(i))
            + (s->Password().empty() ? ": password: " : ": wrong password, try again: ");
        if (terminal.Ask(prompt, answer, true) && !answer.empty())
            password = answer;
    };
    z.OnPromptForOverwrite = [&](TvmDeCompressEx* s, bool& overwrite, int, std::string& name) {
        endProgress();
        overwrite = false;
        while (true) {
            std::string answer;
            if (!terminal.Ask(
                    "twzip: replace " + PrintableText(name) + "? [y]es, [n]o, [A]ll, [N]one, [r]ename: ",
                    answer, false))
                return; // end of input: keep the file
            if (answer == "y" || answer == "Y" || answer == "yes") {
                overwrite = true;
                return;
            }
            if (answer == "n" || answer == "no")
                return;
            if (answer == "A") {
                s->SetOverwriteMode(Always);
                overwrite = true;
                return;
            }
            if (answer == "N") {
                s->SetOverwriteMode(Never);
                return;
            }
            if (answer != "r" && answer != "R")
                continue;
            // A new name in the same folder; a name that exists too is asked about again.
            const std::string folder = PathFolderPart(name);
            std::string newName;
            if (!terminal.Ask("twzip: new name for " + PrintableText(name) + ": ", newName, false))
                return;
            if (!IsPlainFileName(newName))
                continue;
            name = folder + newName;
            struct stat st { };
            if (::lstat(name.c_str(), &st) != 0) {
                overwrite = true; // nothing to overwrite: the entry is written under the new name
                return;
            }
        }
    };
    z.OnSkippingFile = [&](TvmDeCompressEx* s, TSkipReason reason, const std::string& name, int i, bool&) {
        endProgress();
        switch (reason) {
        case srBadPassword:
            if (!o.hasPassword && s->Password().empty())
                fail(i, "encrypted: no password given (use -p)");
            else if (!dataSeen)
                fail(i, "wrong password");
            else if (s->LastEntryCheck().Fault == TvmDeCompressEx::efAuthCode)
                fail(i, "authentication failed: wrong password or damaged data");
            else
                fail(i,
                    CheckFailureText(s->LastEntryCheck(), s->LastEntryCheck().Crc, s->EntryCrc(i))
                        + ": wrong password or damaged data");
            break;
        case srNoOverwrite:
            fail(i, "not overwritten: " + name + " exists");
            break;
        case srCreateError:
            if (IsLinkEntry(*s->EntryHeader(i)))
                fail(i, "symbolic link not made: " + name + " (a link must point inside the target folder)");
            else
                fail(i, "cannot be created: " + name);
            break;
        default:
            fail(i, "skipped");
            break;
        }
    };
    z.OnBadCRC = [&](TvmDeCompressEx* s, uint32_t computed, uint32_t stored, int i) {
        fail(i, CheckFailureText(s->LastEntryCheck(), computed, stored));
    };
    z.OnHandleMessage = [&](TvmDeCompressEx* s, int id, const std::string& text, const std::string&,
                            unsigned flags, int& ret) {
        endProgress();
        if (id == 197 && current >= 0)
            fail(current,
                "unknown compression method " + std::to_string(s->EntryHeader(current)->ActualMethod()));
        else if (current >= 0)
            fail(current, text);
        else
            PrintError(archive, text);
        ret = SafeMessageBoxAnswer(flags);
    };

    try {
        z.ExtractEntries();
    } catch (const std::exception& e) {
        endProgress();
        if (current >= 0)
            PrintEntryError(archive, entryPath(current), e.what());
        else
            PrintError(archive, e.what());
        return exitArchive;
    }
    endProgress();
    if (o.testOnly) {
        if (failures == 0)
            std::printf("%s: %d %s tested, no errors\n", PrintableText(archive).c_str(), tested,
                tested == 1 ? "entry" : "entries");
        else
            std::printf("%s: %d %s failed, %d tested without errors\n", PrintableText(archive).c_str(),
                failures, failures == 1 ? "entry" : "entries", tested);
        std::fflush(stdout);
    }
    return failures > 0 ? exitSkipped : exitOk;
}

namespace {

int RunExtract(const TArgs& args)
{
    std::vector<std::string> flags = { "-o", "-n", "-j", "--recover" };
    std::vector<std::string> valued = { "-d" };
    flags.insert(flags.end(), PasswordFlags().begin(), PasswordFlags().end());
    valued.insert(valued.end(), PasswordValuedOptions().begin(), PasswordValuedOptions().end());
    TParsedArgs p = ParseArgs(args, flags, valued);
    if (p.operands.empty())
        throw EUsageError("extract: no ARCHIVE given");
    if (p.Has("-o") && p.Has("-n"))
        throw EUsageError("extract: -o and -n exclude each other");
    TExtractOptions o;
    o.archive = p.operands[0];
    o.patterns.assign(p.operands.begin() + 1, p.operands.end());
    const TPassword password = PasswordFromOptions(p, false);
    o.hasPassword = password.given;
    o.password = password.text;
    for (const auto& [name, value] : p.options) {
        if (name == "-d") {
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
      "                  its local headers\n";

const TCommandRegistrar registrar({
    "extract",
    30,
    "extract [-p PASSWORD | -e | --password-file FILE] [-d DIR] [-o | -n] [-j] [--recover]\n"
    "          ARCHIVE [PATTERN...]",
    kHelp.c_str(),
    RunExtract,
});

} // namespace

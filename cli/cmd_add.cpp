// twzip add: adds, replaces, updates or freshens files in an archive, optionally moving them.
#include "cli/common.h"
#include "cli/passwords.h"

#include "engine/vmCompressEx.h"
#include "engine/vmCompressExRules.h"
#include "engine/vmFileUtils.h"
#include "platform/core/FileKinds.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

int RunAdd(const TArgs& args)
{
    std::vector<std::string> flags = { "-r", "-L", "--follow-links", "-0", "-1", "-2", "-3", "-4", "-5", "-6",
        "-7", "-8", "-9", "--update", "--freshen", "--move" };
    std::vector<std::string> valued = { "--aes", "--paths", "-C", "-x", kThreadsOption };
    flags.insert(flags.end(), PasswordFlags().begin(), PasswordFlags().end());
    valued.insert(valued.end(), PasswordValuedOptions().begin(), PasswordValuedOptions().end());
    TParsedArgs p = ParseArgs(args, flags, valued);
    if (p.operands.size() < 2)
        throw EUsageError(p.operands.empty() ? "add: no ARCHIVE given" : "add: no PATH given");
    const int threads = ThreadsFromOptions(p, "add");

    int level = 6;
    bool recurse = false;
    bool move = false;
    bool followLinks = false;
    TZipAction action = zaReplace;
    std::string password;
    bool hasPassword = false;
    TEncryptStrength strength = esPKStandard;
    std::string paths = "relative";
    std::string root;
    TvmCompressEx::TStrings excludes;
    bool update = false, freshen = false;
    for (const auto& [name, value] : p.options) {
        if (name.size() == 2 && name[1] >= '0' && name[1] <= '9')
            level = name[1] - '0';
        else if (name == "-r")
            recurse = true;
        else if (name == "--update")
            update = true;
        else if (name == "--freshen")
            freshen = true;
        else if (name == "--move")
            move = true;
        else if (name == "-L" || name == "--follow-links")
            followLinks = true;
        else if (name == "--aes") {
            if (value == "128")
                strength = esAES128;
            else if (value == "192")
                strength = esAES192;
            else if (value == "256")
                strength = esAES256;
            else
                throw EUsageError("add: --aes takes 128, 192 or 256");
        } else if (name == "--paths") {
            if (value != "relative" && value != "full" && value != "none")
                throw EUsageError("add: --paths takes relative, full or none");
            paths = value;
        } else if (name == "-C")
            root = value;
        else if (name == "-x")
            excludes.push_back(value);
    }
    if (update && freshen)
        throw EUsageError("add: --update and --freshen exclude each other");
    if (update)
        action = zaUpdate;
    if (freshen)
        action = zaFreshen;
    const TPassword given = PasswordFromOptions(p, true);
    hasPassword = given.given;
    password = given.text;
    if (strength != esPKStandard && (!hasPassword || password.empty()))
        throw EUsageError("add: --aes needs a password (-p, -e, --password-file or TWZIP_PASSWORD)");
    if (hasPassword && password.empty())
        throw EUsageError("add: the password is empty");

    const std::string archive = p.operands[0];
    const std::string rootDir = NormalizePath(root.empty() ? std::string(".") : root) + "/";
    if (!IsExistingFolder(rootDir)) {
        PrintError(rootDir, "no such folder");
        return exitUsage;
    }

    TvmCompressEx z;
    // Names, modes, links and times as Linux tools read them; "WriteOemNames" of the
    // program's settings still applies.
    TWriterSettings settings = ReadWriterSettings();
    settings.FollowLinks = followLinks;
    z.UseWriterSettings(settings);
    z.SetIncompleteZipMode(izAssumeNotAZip);
    z.SetIncludeHiddenFiles(true);
    z.SetPackLevel(level);
    z.SetThreads(threads);
    z.SetZipAction(action);
    z.SetDispose(move);
    z.SetExcludeList(excludes);
    if (paths == "relative") {
        z.SetRootDir(rootDir);
        z.SetRelativePaths(true);
    } else {
        z.SetStorePaths(paths == "full");
        z.SetRootDir(rootDir);
    }
    z.SetRecurse(recurse);
    z.SetAddDirEntriesOnRecurse(recurse && paths != "none");
    if (hasPassword) {
        z.SetPassword(password);
        z.SetEncryptStrength(strength);
    }

    TvmCompressEx::TStrings items;
    for (size_t i = 1; i < p.operands.size(); ++i) {
        std::string path = p.operands[i];
        if (path.empty())
            continue;
        if (path[0] != '/')
            path = rootDir + path;
        if (HasWildcards(path)) {
            items.push_back(path);
            continue;
        }
        path = NormalizePath(path);
        struct stat lst { };
        if (!followLinks && ::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
            items.push_back(path); // a link, also one to a folder, is stored as a link
            continue;
        }
        if (IsExistingFolder(path)) {
            if (paths != "none")
                items.push_back(path + "/");
            if (recurse)
                items.push_back(">" + path + "/*");
            continue;
        }
        items.push_back(path);
    }
    z.FilesList() = items;

    int problems = 0;
    z.OnSkippingFile = [&](TvmDeCompressEx*, TSkipReason reason, const std::string& name, int, bool&) {
        const char* why = "skipped";
        switch (reason) {
        case srNoOverwrite:
            why = "skipped: another file has the same name in the archive";
            break;
        case srFileOpenError:
            why = "skipped: cannot be opened";
            break;
        case srLinkToFolder:
            why = "skipped: a symbolic link to a folder is not followed";
            break;
        case srExcludeList:
            return; // asked for with -x
        case srNoFileToFreshen:
            return; // freshening adds nothing new, as asked
        default:
            break;
        }
        ++problems;
        PrintEntryError(archive, name, why);
    };
    z.OnNoSuchFile = [&](TvmCompressEx*, const std::string& name) {
        ++problems;
        PrintEntryError(archive, name, "no such file");
    };
    TProgressLine progress;
    if (progress.Enabled())
        z.OnTotalPercentDone = [&](TvmDeCompressEx*, int pct) { progress.Show(pct); };
    try {
        SetArchiveName(z, archive);
        z.Zip();
    } catch (const std::exception& e) {
        PrintError(archive, e.what());
        return exitArchive;
    }
    progress.Clear();
    return problems > 0 ? exitSkipped : exitOk;
}

const std::string kHelp
    = std::string("      Adds files to ARCHIVE (created when missing); an entry of the same name is\n"
                  "      replaced in place. Hidden files are included. The archive is replaced only\n"
                  "      once the new one is complete; a read-only archive is refused.\n"
                  "      -r          recurse into folders (folders become entries too)\n"
                  "      -0 ... -9   compression level: 0 stores, 1 fastest, 9 smallest (default 6)\n"
                  "      -L, --follow-links  store what a symbolic link to a file points at (links\n"
                  "                  to folders are then passed over); without it links are\n"
                  "                  stored as links\n"
                  "      A password encrypts new entries (traditional ZIP encryption unless --aes);\n"
                  "      -e asks for it twice.\n")
    + kPasswordHelp
    + "      --aes BITS  AES encryption with 128, 192 or 256-bit keys (needs a password)\n"
      "      --update    replace an entry only when the file is newer; add new files\n"
      "      --freshen   replace entries whose file is newer; add nothing new\n"
      "      --move      delete the files after the archive was written\n"
      "      --paths relative  store paths relative to ROOT (default)\n"
      "      --paths full      store the full path without its leading \"/\"\n"
      "      --paths none      store names only\n"
      "      -C ROOT     the folder relative PATHs and stored paths start from (default .)\n"
      "      -x PATTERN  leave out files matching PATTERN (with \"/\": the full path;\n"
      "                  otherwise the file name; case-insensitive; may repeat)\n"
    + kThreadsHelp;

const TCommandRegistrar registrar({
    "add",
    40,
    "add [-r] [-0 ... -9] [-p PASSWORD | -e | --password-file FILE] [--aes 128|192|256]\n"
    "          [-L | --follow-links] [--threads N] [--update | --freshen] [--move]\n"
    "          [--paths relative|full|none] [-C ROOT] [-x PATTERN]...\n"
    "          ARCHIVE PATH...",
    kHelp.c_str(),
    RunAdd,
});

} // namespace

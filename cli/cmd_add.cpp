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

// What twzip add was asked to do.
struct TAddOptions {
    // The first operand; RunAdd hands it to SetArchiveName and names it in every error line.
    std::string archive;
    // ItemsToAdd prefixes each one that does not start with "/" with rootDir.
    std::vector<std::string> paths; // the PATH operands as given
    // Built from "." when -C is absent, so it is never empty; RunAdd refuses it before writing
    // anything when it is not an existing folder.
    std::string rootDir; // -C, normalised, with a trailing "/"
    // Set from a -0 to -9 option, whose digit is the level; 6 when none is given.
    int level = 6;
    int threads = 0;
    bool recurse = false;
    bool move = false;
    bool followLinks = false;
    // Stays zaReplace unless --update or --freshen picks zaUpdate or zaFreshen.
    TZipAction action = zaReplace;
    // True for any password source, even one giving empty text; ParseAddOptions refuses that empty
    // case, so a set flag always comes with text.
    bool hasPassword = false;
    std::string password;
    // Only --aes moves it off esPKStandard, and then a non-empty password is required.
    TEncryptStrength strength = esPKStandard;
    std::string pathMode = "relative"; // --paths
    // The -x patterns in the order the parser yields them, handed to SetExcludeList as they are.
    TvmCompressEx::TStrings excludes;
};

// Any other text, such as "512" or an empty value, is a usage error rather than a fallback to some
// default.
TEncryptStrength AesStrength(const std::string& bits)
{
    if (bits == "128")
        return esAES128;
    if (bits == "192")
        return esAES192;
    if (bits == "256")
        return esAES256;
    throw EUsageError("add: --aes takes 128, 192 or 256");
}

// The options and operands, checked; a mistake is an EUsageError.
TAddOptions ParseAddOptions(const TArgs& args)
{
    // Options that take no value; the password flags are appended so the parser accepts them for
    // add too.
    std::vector<std::string> flags = { "-r", "-L", "--follow-links", "-0", "-1", "-2", "-3", "-4", "-5", "-6",
        "-7", "-8", "-9", "--update", "--freshen", "--move" };
    std::vector<std::string> valued = { "--aes", "--paths", "-C", "-x", kThreadsOption };
    flags.insert(flags.end(), PasswordFlags().begin(), PasswordFlags().end());
    valued.insert(valued.end(), PasswordValuedOptions().begin(), PasswordValuedOptions().end());
    TParsedArgs p = ParseArgs(args, flags, valued);
    // With no operand the archive is missing; with exactly one, only the archive was named and
    // nothing would be added.
    if (p.operands.size() < 2)
        throw EUsageError(p.operands.empty() ? "add: no ARCHIVE given" : "add: no PATH given");
    TAddOptions o;
    o.threads = ThreadsFromOptions(p, "add");

    std::string root;
    bool update = false, freshen = false;
    for (const auto& [name, value] : p.options) {
        // A two-character option whose second character is a digit is read as a level flag: "-7"
        // gives level 7.
        if (name.size() == 2 && name[1] >= '0' && name[1] <= '9')
            o.level = name[1] - '0';
        else if (name == "-r")
            o.recurse = true;
        else if (name == "--update")
            update = true;
        else if (name == "--freshen")
            freshen = true;
        else if (name == "--move")
            o.move = true;
        else if (name == "-L" || name == "--follow-links")
            o.followLinks = true;
        else if (name == "--aes")
            o.strength = AesStrength(value);
        else if (name == "--paths") {
            // Only these three words are accepted; ConfigureWriter and ItemsToAdd compare against
            // them literally.
            if (value != "relative" && value != "full" && value != "none")
                throw EUsageError("add: --paths takes relative, full or none");
            o.pathMode = value;
        } else if (name == "-C")
            root = value;
        else if (name == "-x")
            o.excludes.push_back(value);
    }
    // Both flags at once have no single meaning, so the pair is refused instead of letting one
    // silently win.
    if (update && freshen)
        throw EUsageError("add: --update and --freshen exclude each other");
    if (update)
        o.action = zaUpdate;
    if (freshen)
        o.action = zaFreshen;
    const TPassword given = PasswordFromOptions(p, true);
    o.hasPassword = given.given;
    o.password = given.text;
    // Any AES strength needs a non-empty password; only the default traditional strength may go
    // without one, that is, without encryption.
    if (o.strength != esPKStandard && (!o.hasPassword || o.password.empty()))
        throw EUsageError("add: --aes needs a password (-p, -e, --password-file or TWZIP_PASSWORD)");
    if (o.hasPassword && o.password.empty())
        throw EUsageError("add: the password is empty");

    // The first operand is always the archive; every remaining operand is a PATH.
    o.archive = p.operands[0];
    o.paths.assign(p.operands.begin() + 1, p.operands.end());
    // A relative PATH is later joined to this string directly, so the trailing "/" is what
    // separates root and operand.
    o.rootDir = NormalizePath(root.empty() ? std::string(".") : root) + "/";
    return o;
}

// Copies every option onto the writer; RunAdd calls it before setting the item list and calling
// Zip.
void ConfigureWriter(TvmCompressEx& z, const TAddOptions& o)
{
    // Names, modes, links and times as Linux tools read them; "WriteOemNames" of the
    // program's settings still applies.
    TWriterSettings settings = ReadWriterSettings();
    // Only FollowLinks is overridden; every other writer setting keeps the value read from the
    // program's settings.
    settings.FollowLinks = o.followLinks;
    z.UseWriterSettings(settings);
    z.SetIncompleteZipMode(izAssumeNotAZip);
    z.SetIncludeHiddenFiles(true);
    z.SetPackLevel(o.level);
    z.SetThreads(o.threads);
    z.SetZipAction(o.action);
    // --move maps to the writer's dispose flag, which the help text describes as deleting the
    // files after the archive was written.
    z.SetDispose(o.move);
    z.SetExcludeList(o.excludes);
    // Relative mode stores paths below rootDir; the other two modes choose between full paths
    // (true) and names only (false).
    if (o.pathMode == "relative") {
        z.SetRootDir(o.rootDir);
        z.SetRelativePaths(true);
    } else {
        z.SetStorePaths(o.pathMode == "full");
        z.SetRootDir(o.rootDir);
    }
    z.SetRecurse(o.recurse);
    // With --paths none no folder entries are added on recursion, which matches ItemsToAdd leaving
    // a folder's own item out in that mode.
    z.SetAddDirEntriesOnRecurse(o.recurse && o.pathMode != "none");
    // Password and strength are set only when a password was given, so without one new entries are
    // not encrypted.
    if (o.hasPassword) {
        z.SetPassword(o.password);
        z.SetEncryptStrength(o.strength);
    }
}

// The writer's list of items: relative PATHs below the root, a folder as its own entry
// (unless names only are stored) and, with -r, a request for its contents.
TvmCompressEx::TStrings ItemsToAdd(const TAddOptions& o)
{
    TvmCompressEx::TStrings items;
    for (std::string path : o.paths) {
        // An empty operand names nothing and is dropped without a message.
        if (path.empty())
            continue;
        // A relative operand is joined to the root: "notes.txt" with rootDir "src/" becomes
        // "src/notes.txt".
        if (path[0] != '/')
            path = o.rootDir + path;
        // A wildcard path is passed on unnormalised and unchecked, since no single file on disk
        // stands for it.
        if (HasWildcards(path)) {
            items.push_back(path);
            continue;
        }
        path = NormalizePath(path);
        struct stat lst { };
        // lstat does not follow links, so this test runs before the folder test to keep a link to
        // a folder from being handled as a folder below.
        if (!o.followLinks && ::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
            items.push_back(path); // a link, also one to a folder, is stored as a link
            continue;
        }
        if (IsExistingFolder(path)) {
            if (o.pathMode != "none")
                items.push_back(path + "/");
            if (o.recurse)
                items.push_back(">" + path + "/*");
            continue;
        }
        // Anything else, including a path that does not exist, goes to the writer as a file.
        items.push_back(path);
    }
    return items;
}

// Why a file was passed over, or nullptr when that was asked for (-x, --freshen).
const char* SkipText(TSkipReason reason)
{
    switch (reason) {
    case srNoOverwrite:
        return "skipped: another file has the same name in the archive";
    case srFileOpenError:
        return "skipped: cannot be opened";
    case srLinkToFolder:
        return "skipped: a symbolic link to a folder is not followed";
    case srExcludeList:
        return nullptr; // asked for with -x
    case srNoFileToFreshen:
        return nullptr; // freshening adds nothing new, as asked
    // Reasons not listed get a generic text, so ReportProblems still counts them and the exit code
    // shows them.
    default:
        return "skipped";
    }
}

// One error line for every file passed over or missing, counted in problems.
void ReportProblems(TvmCompressEx& z, const std::string& archive, int& problems)
{
    z.OnSkippingFile
        = [&archive, &problems](TvmDeCompressEx*, TSkipReason reason, const std::string& name, int, bool&) {
              const char* why = SkipText(reason);
              // A null text means the skip was requested, so it neither prints a line nor counts
              // toward exitSkipped.
              if (!why)
                  return;
              ++problems;
              PrintEntryError(archive, name, why);
          };
    // Each missing PATH counts as a problem as well, yet the archive is still written with the
    // others.
    z.OnNoSuchFile = [&archive, &problems](TvmCompressEx*, const std::string& name) {
        ++problems;
        PrintEntryError(archive, name, "no such file");
    };
}

// Parses, checks the root, configures the writer, sets the item list, binds the handlers, then
// zips; a usage mistake escapes as EUsageError.
int RunAdd(const TArgs& args)
{
    const TAddOptions o = ParseAddOptions(args);
    if (!IsExistingFolder(o.rootDir)) {
        PrintError(o.rootDir, "no such folder");
        return exitUsage;
    }
    TvmCompressEx z;
    ConfigureWriter(z, o);
    z.FilesList() = ItemsToAdd(o);
    int problems = 0;
    // The handlers hold references to o.archive and problems, both locals that outlive the Zip
    // call below.
    ReportProblems(z, o.archive, problems);
    TProgressLine progress;
    if (progress.Enabled())
        z.OnTotalPercentDone = [&progress](TvmDeCompressEx*, int pct) { progress.Show(pct); };
    try {
        SetArchiveName(z, o.archive);
        z.Zip();
    } catch (const std::exception& e) {
        PrintError(o.archive, e.what());
        // A failure of the whole write returns exitArchive, whatever problems were counted before
        // it.
        return exitArchive;
    }
    progress.Clear();
    // Skipped or missing files give exitSkipped even though the archive itself was written.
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

// kHelp is defined above in this file, so it is constructed before this registrar takes its
// c_str().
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

// twzip delete: removes entries, named exactly or by pattern, from an archive.
#include "cli/common.h"

#include "engine/vmCompressEx.h"
#include "engine/vmFileUtils.h"
#include "engine/vmWildcard.h"

#include <string>

namespace {

// A NAME without wildcards must equal the stored path exactly; a pattern with "/" matches the
// whole path, one without only the file name, so "*.txt" matches "docs/a.txt".
bool LineMatches(const std::string& line, const TZipHeaderInfo& h)
{
    if (HasWildcards(line))
        return IsWildcardMatch(line, line.find('/') != std::string::npos ? h.Path() : h.FileName());
    return line == h.Path();
}

int RunDelete(const TArgs& args)
{
    TParsedArgs p = ParseArgs(args, {});
    if (p.operands.size() < 2)
        throw EUsageError(p.operands.empty() ? "delete: no ARCHIVE given" : "delete: no NAME given");
    const std::string archive = p.operands[0];
    if (!IsArchiveToRewrite(archive))
        return exitArchive;
    TvmCompressEx z;
    SetUpRewrite(z);
    TvmCompressEx::TStrings lines(p.operands.begin() + 1, p.operands.end());
    int problems = 0;
    try {
        SetArchiveName(z, archive);
        z.ReadArchive();
        // The NAMEs are matched here only to report those matching no entry; the deletion below
        // still gets the full list.
        for (const std::string& line : lines) {
            bool found = false;
            for (int i = 0; i < z.EntryCount() && !found; ++i)
                found = LineMatches(line, *z.EntryHeader(i));
            if (!found) {
                ++problems;
                PrintEntryError(archive, line, "no such entry");
            }
        }
        // Unmatched NAMEs stay in the list; each was already reported and counted above.
        z.FilesList() = lines;
        z.DeleteEntries();
    } catch (const std::exception& e) {
        PrintError(archive, e.what());
        return exitArchive;
    }
    // Unmatched NAMEs give exitSkipped even though the matching entries were removed.
    return problems > 0 ? exitSkipped : exitOk;
}

const TCommandRegistrar registrar({
    "delete",
    50,
    "delete ARCHIVE NAME-OR-PATTERN...",
    "      Removes entries from ARCHIVE; the other entries are copied unchanged.\n"
    "      NAME        a stored path (\"docs/a.txt\", folders end in \"/\"), compared\n"
    "                  exactly, letter case included\n"
    "      PATTERN     with *, ? or a set <a-z>: with \"/\" it matches the whole path,\n"
    "                  without \"/\" the file name only; letter case does not matter\n"
    "                  A NAME or PATTERN that matches nothing gives exit code 1.\n",
    RunDelete,
});

} // namespace

// twzip comment: prints or sets the archive comment.
#include "cli/common.h"

#include "engine/vmCompressEx.h"
#include "platform/core/AtomicFile.h"

#include <cstdio>
#include <string>

namespace {

// With neither -m nor -F the stored comment is printed; with one of them the comment is replaced
// and the archive rewritten.
int RunComment(const TArgs& args)
{
    TParsedArgs p = ParseArgs(args, {}, { "-m", "-F" });
    if (p.operands.size() != 1)
        throw EUsageError(
            p.operands.empty() ? "comment: no ARCHIVE given" : "comment: only one ARCHIVE at a time");
    const std::string archive = p.operands[0];
    bool set = false;
    std::string text;
    // Each option runs this body once, so a second -m or -F finds set already true and is refused.
    for (const auto& [name, value] : p.options) {
        if (set)
            throw EUsageError("comment: give -m or -F once");
        set = true;
        if (name == "-m") {
            text = value;
        } else if (!ReadWholeFile(value, text)) {
            PrintError(value, "cannot read the comment file");
            return exitUsage;
        }
    }
    // 65535 is the most the 16-bit comment length field of the end record can hold; when only
    // printing, text is empty and passes.
    if (text.size() > 65535) {
        PrintError(archive, "the comment is longer than 65535 bytes");
        return exitUsage;
    }
    // The archive is checked as rewritable even when only printing its comment.
    if (!IsArchiveToRewrite(archive))
        return exitArchive;
    TvmCompressEx z;
    SetUpRewrite(z);
    try {
        SetArchiveName(z, archive);
        z.ReadArchive();
        if (!set) {
            const std::string comment = z.ArchiveComment();
            std::fwrite(comment.data(), 1, comment.size(), stdout);
            // A newline is added only to a non-empty comment lacking one, so an empty comment
            // prints nothing.
            if (!comment.empty() && comment.back() != '\n')
                std::fputc('\n', stdout);
            std::fflush(stdout);
            return exitOk;
        }
        z.SetArchiveComment(text);
        z.SaveModifiedZipFile();
    } catch (const std::exception& e) {
        PrintError(archive, e.what());
        return exitArchive;
    }
    return exitOk;
}

const TCommandRegistrar registrar({
    "comment",
    60,
    "comment ARCHIVE [-m TEXT | -F FILE]",
    "      Prints the archive comment as stored, or sets it; the entries are copied\n"
    "      unchanged.\n"
    "      -m TEXT     set the comment to TEXT\n"
    "      -F FILE     set the comment to the contents of FILE\n"
    "                  (a comment holds at most 65535 bytes)\n",
    RunComment,
});

} // namespace

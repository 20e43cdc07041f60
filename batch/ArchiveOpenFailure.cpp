#include "batch/ArchiveOpenFailure.h"

#include "engine/vmEngineTexts.h"
#include "engine/vmZipDefines.h"
#include "engine/vmZipExceptions.h"
#include "lang/MessageTexts.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Numbered texts of section [ArchiveErrors].
enum TArchiveError : int {
    aeNotAZip = 1,
    aeTruncated = 2,
    aeDamagedDirectory = 3,
    aeRecoveryHint = 4,
    aeCannotOpen = 5,
};

std::string Text(TArchiveError n, const std::string& archive)
{
    static const char* const defaults[] = { "", "Cannot open \"%s\": it is not a ZIP file.",
        "Cannot open \"%s\": the archive is truncated (its end, with the list of entries, is missing).",
        "Cannot open \"%s\": its list of entries (the central directory) is damaged.",
        "Recovery can still read the entries it holds: twzip test --recover, twzip extract --recover.",
        "Cannot open \"%s\":" };
    std::string text = ReadSectionText(n, "ArchiveErrors", defaults[n]);
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, archive);
    return text;
}

// What the file begins with: a local header (possibly after the marker of a split archive),
// or anything else. (An empty file is read as an empty archive.)
enum TFileStart { fsLocalHeader, fsOther };

TFileStart FileStart(const std::string& path)
{
    unsigned char head[8] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fsOther;
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    auto signatureAt = [&](ssize_t offset, uint32_t signature) {
        return n >= offset + 4
            && static_cast<uint32_t>(head[offset] | head[offset + 1] << 8 | head[offset + 2] << 16
                   | static_cast<uint32_t>(head[offset + 3]) << 24)
            == signature;
    };
    if (signatureAt(0, ZipLocalHeaderSignature)
        || (signatureAt(0, ZipSpanSignature) && signatureAt(4, ZipLocalHeaderSignature)))
        return fsLocalHeader;
    return fsOther;
}

} // namespace

std::string UnreadableArchiveMessage(const std::string& archive, const std::exception& failure)
{
    const std::string what = failure.what();
    if (dynamic_cast<const ENotAZipFile*>(&failure) || dynamic_cast<const EIncompleteZip*>(&failure)) {
        // No end record: a ZIP file cut short still begins like one.
        switch (FileStart(archive)) {
        case fsLocalHeader:
            return Text(aeTruncated, archive) + "\n" + Text(aeRecoveryHint, archive);
        case fsOther:
            return Text(aeNotAZip, archive);
        }
    }
    if (dynamic_cast<const EBadZipFile*>(&failure)) {
        // Overlapping entries are refused before recovery is tried; a directory that did not
        // read was already rebuilt from the local headers where there were any.
        std::string text = Text(aeDamagedDirectory, archive);
        if (what == EngineText::kOverlappingEntries)
            text += "\n" + TranslateEngineMessage(what) + "\n" + Text(aeRecoveryHint, archive);
        return text;
    }
    // The system's cause (the file may not be read, a read failed): named once.
    const std::string cause = TranslateEngineMessage(what);
    if (what.find(archive) != std::string::npos)
        return cause;
    return Text(aeCannotOpen, archive) + " " + cause;
}

// twzip list: the entries of an archive as a table or as JSON Lines.
#include "cli/common.h"

#include "engine/vmDeCompressEx.h"
#include "platform/core/MessageHooks.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

namespace {

// From this many entries on, a listing that does not go to the terminal shows progress.
constexpr uint64_t kBigArchiveEntries = 10000;

// While the directory is read, the engine pumps now and then: the share of the central
// directory read so far is the first half of the progress.
class TDirectoryProgress {
public:
    TDirectoryProgress(TvmDeCompressEx& reader, TProgressLine& line)
    {
        if (!line.Enabled())
            return;
        SetPumpMessagesHook([&reader, &line] {
            const TEndCentral& end = reader.EndCentral();
            TStream* s = reader.ArchiveStream();
            if (s && end.TotalEntries() >= kBigArchiveEntries && end.CentralSize() > 0) {
                const int64_t done = s->Position() - static_cast<int64_t>(end.CentralOffset());
                line.Show(static_cast<int>(std::clamp<int64_t>(done, 0, end.CentralSize()) * 50
                    / static_cast<int64_t>(end.CentralSize())));
            }
            return false;
        });
    }
    ~TDirectoryProgress() { SetPumpMessagesHook({}); }
    TDirectoryProgress(const TDirectoryProgress&) = delete;
    TDirectoryProgress& operator=(const TDirectoryProgress&) = delete;
};

// Listings format one line per entry; printf would take most of their time.
void AppendNumber(std::string& out, uint64_t v, size_t width = 0)
{
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    const auto n = static_cast<size_t>(end - buf);
    if (n < width)
        out.append(width - n, ' ');
    out.append(buf, n);
}

void AppendPadded(std::string& out, std::string_view text, size_t width)
{
    out += text;
    if (text.size() < width)
        out.append(width - text.size(), ' ');
}

void AppendHex8(std::string& out, uint32_t v)
{
    static const char digits[] = "0123456789abcdef";
    for (int shift = 28; shift >= 0; shift -= 4)
        out += digits[(v >> shift) & 0xF];
}

int RunList(const TArgs& args)
{
    TParsedArgs p = ParseArgs(args, { "--json", "--recover" });
    if (p.operands.size() != 1)
        throw EUsageError(p.operands.empty() ? "list: no ARCHIVE given" : "list: only one ARCHIVE at a time");
    const std::string& archive = p.operands[0];
    const bool json = p.Has("--json");
    const bool recover = p.Has("--recover");

    TvmDeCompressEx reader;
    reader.SetIncompleteZipMode(recover ? izAssumeBad : izAssumeNotAZip);
    // Entry comments are read one by one from the open archive.
    reader.SetKeepZipOpen(true);
    // The listing itself shows the progress when it goes to the terminal.
    TProgressLine progress(::isatty(STDERR_FILENO) && !::isatty(STDOUT_FILENO));
    try {
        const TDirectoryProgress reading(reader, progress);
        SetArchiveName(reader, archive);
        reader.ReadArchive();
    } catch (const std::exception& e) {
        PrintError(archive, DirectoryFailureText(e, recover));
        return exitArchive;
    }
    const int count = reader.EntryCount();
    if (static_cast<uint64_t>(count) < kBigArchiveEntries)
        progress.Clear();
    if (reader.Recovered())
        PrintError(archive, "no usable central directory: entries recovered from their local headers");

    static char outBuffer[1 << 16];
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    std::string line, name;
    uint64_t totalSize = 0, totalPacked = 0;
    try {
        if (!json)
            std::printf("%12s %12s %5s  %-9s %-9s %-19s %-8s  %s\n", "Size", "Packed", "Rate", "Method",
                "Encrypted", "Modified", "CRC-32", "Name");
        for (int i = 0; i < count; ++i) {
            if (static_cast<uint64_t>(count) >= kBigArchiveEntries && i % 1024 == 0)
                progress.Show(50 + static_cast<int>(static_cast<int64_t>(i) * 50 / count));
            const TZipHeaderInfo& h = *reader.EntryHeader(i);
            name.assign(h.PathView());
            const uint64_t size = h.UncompressedSize(), packed = h.CompressedSize();
            totalSize += size;
            totalPacked += packed;
            line.clear();
            if (json) {
                line += "{\"name\":";
                AppendJsonString(line, name);
                line += h.FileNameView().empty() ? ",\"dir\":true,\"size\":" : ",\"dir\":false,\"size\":";
                AppendNumber(line, size);
                line += ",\"packed\":";
                AppendNumber(line, packed);
                line += ",\"crc\":\"";
                AppendHex8(line, h.Crc32);
                line += "\",\"method\":";
                AppendNumber(line, static_cast<uint64_t>(h.ActualMethod()));
                line += ",\"encryption\":\"";
                line += EncryptionName(h);
                line += "\",\"mtime\":\"";
                AppendDosDateTime(line, h.DosDateTime);
                line += "\",\"attributes\":";
                AppendNumber(line, h.ExternalAttributes);
                line += ",\"comment\":";
                AppendJsonString(line, StoredTextToUtf8(reader.EntryComment(i)));
                line += "}\n";
            } else {
                AppendNumber(line, size, 12);
                line += ' ';
                AppendNumber(line, packed, 12);
                line += ' ';
                AppendNumber(line, static_cast<uint64_t>(std::max(0, ZipRatePercent(packed, size))), 4);
                line += "%  ";
                AppendPadded(line, MethodName(h.ActualMethod()), 9);
                line += ' ';
                AppendPadded(line, EncryptionName(h), 9);
                line += ' ';
                AppendDosDateTime(line, h.DosDateTime, ' ');
                line += ' ';
                AppendHex8(line, h.Crc32);
                line += "  ";
                line += PrintableText(name);
                line += '\n';
            }
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
    } catch (const std::exception& e) {
        std::fflush(stdout);
        PrintError(archive, e.what());
        return exitArchive;
    }
    if (!json) {
        std::printf("%12s %12s %5s  %s\n", "------------", "------------", "-----", "-------");
        std::printf("%12llu %12llu %4d%%  %d %s\n", static_cast<unsigned long long>(totalSize),
            static_cast<unsigned long long>(totalPacked), ZipRatePercent(totalPacked, totalSize), count,
            count == 1 ? "entry" : "entries");
    }
    std::fflush(stdout);
    if (static_cast<uint64_t>(count) >= kBigArchiveEntries) {
        progress.Show(100);
        progress.Clear();
    }
    return exitOk;
}

const TCommandRegistrar registrar({
    "list",
    10,
    "list [--json] [--recover] ARCHIVE",
    "      Lists the entries of ARCHIVE in archive order: a table with a total line.\n"
    "      --json      one JSON object per line and entry, with the keys name (\"/\"\n"
    "                  separators, folders end in \"/\"), dir, size, packed, crc (8 hex\n"
    "                  digits), method (the actual method number), encryption (none,\n"
    "                  zipcrypto, aes128, aes192, aes256), mtime (the stored date-time,\n"
    "                  YYYY-MM-DDTHH:MM:SS), attributes (external attributes), comment\n"
    "      --recover   read an archive without end record by scanning its local headers\n"
    "                  (without it such an archive is refused with exit code 2)\n",
    RunList,
});

} // namespace

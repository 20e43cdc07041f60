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

// One entry as a JSON object on a line of its own.
void AppendJsonLine(
    std::string& line, const TZipHeaderInfo& h, const std::string& name, const std::string& comment)
{
    line += "{\"name\":";
    AppendJsonString(line, name);
    line += h.FileNameView().empty() ? ",\"dir\":true,\"size\":" : ",\"dir\":false,\"size\":";
    AppendNumber(line, h.UncompressedSize());
    line += ",\"packed\":";
    AppendNumber(line, h.CompressedSize());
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
    AppendJsonString(line, comment);
    line += "}\n";
}

// One entry as a row of the table.
void AppendTableLine(std::string& line, const TZipHeaderInfo& h, const std::string& name)
{
    const uint64_t size = h.UncompressedSize(), packed = h.CompressedSize();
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

void PrintTableHeader()
{
    std::printf("%12s %12s %5s  %-9s %-9s %-19s %-8s  %s\n", "Size", "Packed", "Rate", "Method", "Encrypted",
        "Modified", "CRC-32", "Name");
}

void PrintTableTotals(uint64_t totalSize, uint64_t totalPacked, int count)
{
    std::printf("%12s %12s %5s  %s\n", "------------", "------------", "-----", "-------");
    std::printf("%12llu %12llu %4d%%  %d %s\n", static_cast<unsigned long long>(totalSize),
        static_cast<unsigned long long>(totalPacked), ZipRatePercent(totalPacked, totalSize), count,
        count == 1 ? "entry" : "entries");
}

// Reads the archive's directory, showing the first half of the progress for a big one;
// false (with its line printed) when it cannot be read.
bool ReadDirectory(TvmDeCompressEx& reader, const std::string& archive, bool recover, TProgressLine& progress)
{
    reader.SetIncompleteZipMode(recover ? izAssumeBad : izAssumeNotAZip);
    // Entry comments are read one by one from the open archive.
    reader.SetKeepZipOpen(true);
    try {
        const TDirectoryProgress reading(reader, progress);
        SetArchiveName(reader, archive);
        reader.ReadArchive();
    } catch (const std::exception& e) {
        PrintError(archive, DirectoryFailureText(e, recover));
        return false;
    }
    if (static_cast<uint64_t>(reader.EntryCount()) < kBigArchiveEntries)
        progress.Clear();
    if (reader.Recovered())
        PrintError(archive, "no usable central directory: entries recovered from their local headers");
    return true;
}

// Writes one line per entry (and the table's header and totals); the second half of the
// progress for a big archive. Reading an entry's comment may fail, which ends the listing.
void PrintEntries(TvmDeCompressEx& reader, bool json, TProgressLine& progress)
{
    static char outBuffer[1 << 16];
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    const int count = reader.EntryCount();
    const bool big = static_cast<uint64_t>(count) >= kBigArchiveEntries;
    std::string line, name;
    uint64_t totalSize = 0, totalPacked = 0;
    if (!json)
        PrintTableHeader();
    for (int i = 0; i < count; ++i) {
        if (big && i % 1024 == 0)
            progress.Show(50 + static_cast<int>(static_cast<int64_t>(i) * 50 / count));
        const TZipHeaderInfo& h = *reader.EntryHeader(i);
        name.assign(h.PathView());
        totalSize += h.UncompressedSize();
        totalPacked += h.CompressedSize();
        line.clear();
        if (json)
            AppendJsonLine(line, h, name, StoredTextToUtf8(reader.EntryComment(i)));
        else
            AppendTableLine(line, h, name);
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    if (!json)
        PrintTableTotals(totalSize, totalPacked, count);
}

int RunList(const TArgs& args)
{
    TParsedArgs p = ParseArgs(args, { "--json", "--recover" });
    if (p.operands.size() != 1)
        throw EUsageError(p.operands.empty() ? "list: no ARCHIVE given" : "list: only one ARCHIVE at a time");
    const std::string& archive = p.operands[0];

    TvmDeCompressEx reader;
    // The listing itself shows the progress when it goes to the terminal.
    TProgressLine progress(::isatty(STDERR_FILENO) && !::isatty(STDOUT_FILENO));
    if (!ReadDirectory(reader, archive, p.Has("--recover"), progress))
        return exitArchive;
    try {
        PrintEntries(reader, p.Has("--json"), progress);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        PrintError(archive, e.what());
        return exitArchive;
    }
    std::fflush(stdout);
    if (static_cast<uint64_t>(reader.EntryCount()) >= kBigArchiveEntries) {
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

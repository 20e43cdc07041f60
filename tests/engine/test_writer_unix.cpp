// New entries are written as Unix tools write them (host 3, st_mode, UTF-8 names with flag
// bit 11, links as links, the extended timestamp), and kept entries come through a rewrite
// with their name bytes, attributes and extra records untouched.
#include "common/Fixtures.h"
#include "engine/vmCompressEx.h"
#include "platform/core/CodePage.h"
#include "writer_test_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <map>

using namespace twtest;

namespace {

// Reads a little-endian 16-bit value, so the bytes 0x34 0x12 give 0x1234; the caller keeps at+1
// inside b.
uint16_t Le16At(const std::string& b, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
uint32_t Le32At(const std::string& b, size_t at)
{
    // Two 16-bit halves, low half first, giving a little-endian 32-bit value.
    return Le16At(b, at) | (static_cast<uint32_t>(Le16At(b, at + 2)) << 16);
}

// One entry as its two headers hold it.
struct RawEntry {
    // High byte is the host system, low byte the version; the tests compare the high byte with 3,
    // the Unix host.
    uint16_t madeBy = 0;
    // General purpose bits: bit 0 (encrypted) and bit 11 (UTF-8 name) are the ones checked below.
    uint16_t flags = 0;
    uint16_t method = 0;
    // High 16 bits hold st_mode, the low byte the DOS attributes; both are checked separately.
    uint32_t external = 0;
    std::string name; // stored bytes
    std::string centralExtra;
    std::string localExtra;
    std::string data; // as stored (compressed or encrypted)
};

// The entries of an archive by stored name, read straight from its bytes.
std::map<std::string, RawEntry> RawEntries(const std::string& zip)
{
    const std::string b = ReadWholeFile(zip);
    std::map<std::string, RawEntry> out;
    // The end of central directory record sits at the end of the archive, so the search runs
    // backwards from there.
    const size_t eocd = b.rfind(std::string("PK\x05\x06", 4));
    // Without that record the map is empty, which callers catch with their count checks.
    if (eocd == std::string::npos)
        return out;
    // Central headers start at the offset kept at +16 of the end record; the entry count is at
    // +10.
    size_t p = Le32At(b, eocd + 16);
    for (uint16_t n = Le16At(b, eocd + 10); n > 0; --n) {
        RawEntry e;
        // Offsets within a central header: version made by at +4, flags at +8, method at +10,
        // external attributes at +38.
        e.madeBy = Le16At(b, p + 4);
        e.flags = Le16At(b, p + 8);
        e.method = Le16At(b, p + 10);
        e.external = Le32At(b, p + 38);
        const size_t nameLen = Le16At(b, p + 28), extraLen = Le16At(b, p + 30),
                     commentLen = Le16At(b, p + 32);
        e.name = b.substr(p + 46, nameLen);
        e.centralExtra = b.substr(p + 46 + nameLen, extraLen);
        // A central header is 46 fixed bytes plus name, extra and comment, which is the step to
        // the next one.
        const size_t record = 46 + nameLen + extraLen + commentLen;
        const size_t local = Le32At(b, p + 42);
        // The local header has its own name and extra lengths at +26 and +28, which may differ
        // from the central ones, so the data's start is found from these.
        const size_t localName = Le16At(b, local + 26), localExtra = Le16At(b, local + 28);
        e.localExtra = b.substr(local + 30 + localName, localExtra);
        // The length is the compressed size at +20 of the central header, so data holds the bytes
        // as stored, not as extracted.
        e.data = b.substr(local + 30 + localName + localExtra, Le32At(b, p + 20));
        // Entries are keyed by the stored bytes; a later entry with identical bytes replaces an
        // earlier one in the map.
        out[e.name] = e;
        p += record;
    }
    return out;
}

// The modification time of the extended-timestamp record in an extra field, or -1.
int64_t ExtendedMtime(const std::string& extra)
{
    // Records are a 2-byte id and a 2-byte size followed by that many bytes, so a record of size 5
    // moves i on by 9. The timestamp record needs at least 5 bytes and flag bit 0 set before its
    // mtime at i+5 is read, as a signed 32-bit value.
    for (size_t i = 0; i + 4 <= extra.size(); i += 4 + Le16At(extra, i + 2))
        if (Le16At(extra, i) == 0x5455 && Le16At(extra, i + 2) >= 5 && (extra[i + 4] & 1))
            return static_cast<int32_t>(Le32At(extra, i + 5));
    // -1 tells a missing record apart from any time the tests set.
    return -1;
}

void SetMtime(const std::string& path, time_t t)
{
    // The access and modification times both get t, with no nanoseconds.
    const struct timespec times[2] = { { t, 0 }, { t, 0 } };
    // AT_SYMLINK_NOFOLLOW sets the time of a link itself rather than of its target, which the link
    // case of the extraction test needs.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class WriterUnix : public ScratchDir {
protected:
    // A writer set up as the program's own writers are.
    void Setup(TvmCompressEx& z, const std::string& zip, TWriterSettings settings = {})
    {
        z.UseWriterSettings(settings);
        z.SetZipName(zip);
        z.SetRootDir(P("src"));
        z.SetRelativePaths(true);
        // Hidden files are included, so the leading-dot name gets an entry.
        z.SetIncludeHiddenFiles(true);
        // Folders get their own entries, so "private/" appears and is counted.
        z.SetAddDirEntriesOnRecurse(true);
        z.FilesList() = { ">" + P("src/*") };
    }
    static constexpr time_t kOddTime = 1700000001; // an odd second, which DOS times cannot hold
};

TEST_F(WriterUnix, NewEntriesCarryHostModeDosBitsAndExactTime)
{
    struct Case {
        const char* name;
        mode_t mode;
        uint32_t dos;
    };
    // Expected DOS low byte: 0x20 on each file, plus 0x01 for the read-only 0444 file and 0x02 for
    // the leading-dot name; the folder has 0x10 alone.
    const Case cases[] = {
        { "run.sh", S_IFREG | 0755, 0x20 },
        { "secret", S_IFREG | 0600, 0x20 },
        { "frozen.txt", S_IFREG | 0444, 0x21 },
        { ".hidden", S_IFREG | 0640, 0x22 },
        { "private/", S_IFDIR | 0700, 0x10 },
    };
    for (const Case& c : cases) {
        const std::string path = P(std::string("src/") + c.name);
        // A name ending in '/' marks the folder case.
        if (path.back() == '/')
            fs::create_directories(path);
        else
            WriteFile(path, c.name);
        // Only the permission bits go to chmod, since the type bits come from what was created.
        ASSERT_EQ(::chmod(path.c_str(), c.mode & 07777), 0);
        // The odd second is set on every item, so an exact match below can only come from the
        // extended timestamp record.
        SetMtime(path, kOddTime);
    }
    TvmCompressEx z;
    Setup(z, P("a.zip"));
    // Five entries, the folder included.
    ASSERT_EQ(z.Zip(), 5);
    ::chmod(P("src/private").c_str(), 0700);

    const auto entries = RawEntries(P("a.zip"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(entries.count(c.name), 1u);
        const RawEntry& e = entries.at(c.name);
        EXPECT_EQ(e.madeBy >> 8, 3);
        // The whole st_mode, type bits included, sits in the high 16 bits of the external
        // attributes.
        EXPECT_EQ(e.external >> 16, c.mode);
        EXPECT_EQ(e.external & 0xFF, c.dos);
        // The record must be in both headers with the same exact second.
        EXPECT_EQ(ExtendedMtime(e.localExtra), kOddTime);
        EXPECT_EQ(ExtendedMtime(e.centralExtra), kOddTime);
    }
    // Runs only where unzip is installed; its listing must show the Unix permissions and the Unix
    // host for the script.
    if (HaveTool("unzip")) {
        std::string out;
        ASSERT_EQ(Shell("unzip -Z " + Quote(P("a.zip")), &out), 0) << out;
        EXPECT_NE(out.find("-rwxr-xr-x  4.5 unx"), std::string::npos) << out;
    }
}

TEST_F(WriterUnix, NamesAreAsciiOrUtf8UnlessOemNamesAreAsked)
{
    const std::string latin = "Z\xC3\xBCrich caf\xC3\xA9.txt"; // Zürich café
    const std::string cjk = "\xE6\x97\xA5\xE6\x9C\xAC.txt"; // 日本
    const std::string emoji = "\xF0\x9F\x8E\x89.txt"; // 🎉
    for (const std::string& n : { std::string("plain.txt"), latin, cjk, emoji })
        WriteFile(P("src/" + n), n);
    // The OEM code page is fixed for this test so the OEM case has known bytes; the Restore object
    // resets it when the scope ends, also when an assertion returns early.
    SetOemCodePageForTesting(850);
    struct Restore {
        ~Restore() { SetOemCodePageForTesting(0); }
    } restore;

    struct Case {
        bool writeOem;
        std::string name;
        std::string stored;
        bool utf8Flag;
    };
    // With UTF-8 names, a non-ASCII name is stored as is and gets flag bit 11, while a plain ASCII
    // name gets no flag; with OEM names only a name that has an OEM form loses the flag.
    const Case cases[] = {
        { false, "plain.txt", "plain.txt", false }, { false, latin, latin, true }, { false, cjk, cjk, true },
        { false, emoji, emoji, true }, { true, "plain.txt", "plain.txt", false },
        { true, latin, "Z\x81rich caf\x82.txt", false }, // CP850 has both letters
        { true, cjk, cjk, true }, // no OEM form: UTF-8 all the same
    };
    for (bool writeOem : { false, true }) {
        const std::string zip = P(writeOem ? "oem.zip" : "utf8.zip");
        TvmCompressEx z;
        TWriterSettings settings;
        settings.WriteOemNames = writeOem;
        Setup(z, zip, settings);
        // Four entries: the four files, no folders.
        ASSERT_EQ(z.Zip(), 4);
        const auto entries = RawEntries(zip);
        for (const Case& c : cases) {
            if (c.writeOem != writeOem)
                continue;
            SCOPED_TRACE(c.name + (writeOem ? " (OEM names)" : ""));
            // Looked up by the stored bytes, so the OEM case is found only if the name was really
            // converted.
            ASSERT_EQ(entries.count(c.stored), 1u);
            const RawEntry& e = entries.at(c.stored);
            EXPECT_EQ((e.flags & 0x0800) != 0, c.utf8Flag);
            EXPECT_EQ(e.madeBy >> 8, 3); // the host says how to read the mode, whatever the name
        }
        // Read back, every name is the one on disk.
        TvmDeCompressEx r;
        r.SetZipName(zip);
        r.ReadArchive();
        std::vector<std::string> names;
        for (int i = 0; i < r.EntryCount(); ++i)
            names.push_back(r.EntryHeader(i)->Path());
        for (const std::string& n : { std::string("plain.txt"), latin, cjk, emoji })
            EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    }
}

TEST_F(WriterUnix, LinksAreStoredAsLinksUnlessFollowed)
{
    WriteFile(P("src/real.txt"), "the target's data");
    fs::create_directories(P("src/folder"));
    WriteFile(P("src/folder/inner.txt"), "inside");
    // Relative targets, and one pointing nowhere, so the stored target can be compared with the
    // text given here.
    fs::create_symlink("real.txt", P("src/to-file"));
    fs::create_symlink("folder", P("src/to-folder"));
    fs::create_symlink("nowhere", P("src/dangling"));

    {
        TvmCompressEx z;
        Setup(z, P("links.zip"));
        // The password makes the data of real.txt encrypted, as flag bit 0 checks below, while the
        // link entries must stay unencrypted.
        z.SetPassword("pw"); // links stay readable without it
        // Six entries: real.txt, folder, folder/inner.txt and the three links.
        ASSERT_EQ(z.Zip(), 6);
        const auto entries = RawEntries(P("links.zip"));
        const std::map<std::string, std::string> links
            = { { "to-file", "real.txt" }, { "to-folder", "folder" }, { "dangling", "nowhere" } };
        for (const auto& [name, target] : links) {
            SCOPED_TRACE(name);
            ASSERT_EQ(entries.count(name), 1u);
            const RawEntry& e = entries.at(name);
            // 0120777 is S_IFLNK with 0777 permissions, the mode a link has.
            EXPECT_EQ(e.external >> 16, 0120777u);
            EXPECT_EQ(e.method, 0);
            EXPECT_EQ(e.flags & 1, 0);
            // A link entry is stored with method 0, and its data is the target path itself.
            EXPECT_EQ(e.data, target);
        }
        EXPECT_EQ(entries.count("to-folder/inner.txt"), 0u); // never walked into
        EXPECT_EQ(entries.at("real.txt").flags & 1, 1);
    }
    {
        TvmCompressEx z;
        TWriterSettings settings;
        settings.FollowLinks = true;
        Setup(z, P("followed.zip"), settings);
        std::vector<std::pair<TSkipReason, std::string>> skipped;
        // Collects every skip reason with the name it came with.
        z.OnSkippingFile = [&](TvmDeCompressEx*, TSkipReason reason, const std::string& name, int, bool&) {
            skipped.emplace_back(reason, name);
        };
        // The count is not asserted here; the entries and skip reasons are checked instead.
        z.Zip();
        const auto entries = RawEntries(P("followed.zip"));
        ASSERT_EQ(entries.count("to-file"), 1u);
        // The link to a file is followed and stored as a regular file with mode 0644.
        EXPECT_EQ(entries.at("to-file").external >> 16, S_IFREG | 0644u);
        // A link to a folder is neither stored nor walked into, and the dangling link is left out.
        EXPECT_EQ(entries.count("to-folder/"), 0u);
        EXPECT_EQ(entries.count("to-folder/inner.txt"), 0u);
        EXPECT_EQ(entries.count("dangling"), 0u);
        // The folder link must be reported with srLinkToFolder and its full path.
        const std::pair<TSkipReason, std::string> folderLink { srLinkToFolder, P("src/to-folder") };
        EXPECT_NE(std::find(skipped.begin(), skipped.end(), folderLink), skipped.end());
    }
}

TEST_F(WriterUnix, KeptEntriesKeepNameBytesAttributesAndExtras)
{
    // Archives by other tools: OEM names without the flag, Unicode path records, UTF-8
    // names with the flag, Info-ZIP's modes and extra records.
    for (const char* fixture : { "05-names/cp437-names.zip", "05-names/unicode-path-extra.zip",
             "05-names/utf8-flag.zip", "07-unix/unix-modes.zip", "01-infozip/methods.zip" }) {
        SCOPED_TRACE(fixture);
        const fs::path source = twtest::FixturePath(fixture);
        const std::string zip = P("kept.zip");
        // The fixture is copied so the rewrite never touches it.
        fs::copy_file(source, zip, fs::copy_options::overwrite_existing);
        const auto before = RawEntries(zip);
        ASSERT_FALSE(before.empty());

        WriteFile(P("src/added.txt"), "new");
        TvmCompressEx z;
        Setup(z, zip);
        // The list is replaced, so only added.txt is added and all other entries are carried over.
        z.FilesList() = { P("src/added.txt") };
        ASSERT_EQ(z.Zip(), 1);
        const auto after = RawEntries(zip);
        // Every old entry remains and exactly one is added.
        ASSERT_EQ(after.size(), before.size() + 1);
        for (const auto& [name, e] : before) {
            SCOPED_TRACE(name);
            ASSERT_EQ(after.count(name), 1u);
            const RawEntry& a = after.at(name);
            EXPECT_EQ(a.madeBy, e.madeBy);
            EXPECT_EQ(a.flags & 0x0801, e.flags & 0x0801); // name form and encryption
            EXPECT_EQ(a.external, e.external);
            EXPECT_EQ(a.centralExtra, e.centralExtra);
            EXPECT_EQ(a.localExtra, e.localExtra);
            // The stored data is compared byte for byte, so kept entries are copied, not
            // recompressed.
            EXPECT_EQ(a.data, e.data);
        }
    }
}

TEST_F(WriterUnix, ExtractionTakesTheExactTimesFoldersLast)
{
    WriteFile(P("src/folder/file.txt"), "data");
    fs::create_symlink("file.txt", P("src/folder/link"));
    SetMtime(P("src/folder/file.txt"), kOddTime);
    SetMtime(P("src/folder/link"), kOddTime + 2);
    // A different time for file, link and folder, so each can be checked on its own.
    SetMtime(P("src/folder"), kOddTime + 4);
    TvmCompressEx z;
    Setup(z, P("t.zip"));
    // Three entries: the folder, the file and the link.
    ASSERT_EQ(z.Zip(), 3);

    TvmDeCompressEx r;
    r.SetZipName(P("t.zip"));
    r.SetDestDir(P("out"));
    r.SetRecreateDirs(true);
    r.SetOverwriteMode(Always);
    r.SetDoAll(true);
    ASSERT_EQ(r.ExtractEntries(), 3);
    struct stat st { };
    // lstat reads the link's own time, not that of its target.
    ASSERT_EQ(::lstat(P("out/folder/file.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, kOddTime);
    ASSERT_EQ(::lstat(P("out/folder/link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(st.st_mtime, kOddTime + 2);
    ASSERT_EQ(::lstat(P("out/folder").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, kOddTime + 4); // set after the folder received its files
}

TEST_F(WriterUnix, TimesBeyondTheExtendedTimestampFallBackToDos)
{
    // 2039: past what the record's signed 32 bits hold, well inside the DOS range.
    constexpr time_t kLate = 2200000001;
    WriteFile(P("src/late.txt"), "late");
    SetMtime(P("src/late.txt"), kLate);
    TvmCompressEx z;
    Setup(z, P("late.zip"));
    ASSERT_EQ(z.Zip(), 1);
    const RawEntry e = RawEntries(P("late.zip")).at("late.txt");
    // The record is left out rather than carrying a wrapped value.
    EXPECT_EQ(ExtendedMtime(e.localExtra), -1);
    EXPECT_EQ(ExtendedMtime(e.centralExtra), -1);

    TvmDeCompressEx r;
    r.SetZipName(P("late.zip"));
    r.SetDestDir(P("out"));
    r.SetDoAll(true);
    ASSERT_EQ(r.ExtractEntries(), 1);
    struct stat st { };
    ASSERT_EQ(::stat(P("out/late.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, kLate - 1); // the DOS date-time's even second
}

} // namespace

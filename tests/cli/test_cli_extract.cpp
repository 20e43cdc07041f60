// twzip test and twzip extract: exit codes, error lines, passwords, overwriting, flat
// extraction, patterns and archives that cannot be read.
#include "cli/RunTwzip.h"
#include "common/Fixtures.h"
#include "common/Hashing.h"
#include "common/HostileArchives.h"
#include "common/Scratch.h"
#include "common/ZipBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;
using twtest::RunTwzip;

namespace {

using twtest::FindArchive;
using twtest::Fixture;

// Tests run twzip in it, so its path goes around as a string too.
class TScratch : public twtest::TScratchFolder {
public:
    // The prefix goes to TScratchFolder and names this file's scratch folders.
    TScratch()
        : TScratchFolder("tw-cli-extract-")
    {
    }
    // RunTwzip takes its working folder as a std::string, so tests that pass the scratch folder as
    // cwd use this form.
    std::string Str() const { return Path().string(); }
};

// Counts newline characters, not lines: a last line without '\n' is not counted, so "a\nb" gives
// 1. Tests use it on standard error, where each message is expected to end with a newline, to
// count failure lines.
int Lines(const std::string& s)
{
    int n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

} // namespace

TEST(TwzipExtract, GoodArchiveExtractsEveryEntry)
{
    // The manifest record supplies the archive's file, its entries (name, isDir, expectSha256)
    // and, for encrypted fixtures, the right and wrong passwords.
    const auto& a = FindArchive("01-infozip/methods.zip");
    TScratch scratch;
    // The target "out" does not exist yet, so extract must create it.
    auto r = RunTwzip({ "extract", "-d", (scratch / "out").string(), Fixture(a.file) });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Folders are checked only for existence; files are checked by SHA-256 against the manifest,
    // so any byte difference fails.
    for (const auto& e : a.entries) {
        if (e.isDir)
            EXPECT_TRUE(fs::is_directory(scratch / "out" / e.name)) << e.name;
        else
            EXPECT_EQ(twtest::FileSha256(scratch / "out" / e.name), e.expectSha256) << e.name;
    }

    // r is reused; test writes a summary to standard output that should contain "no errors".
    r = RunTwzip({ "test", Fixture(a.file) });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("no errors"), std::string::npos) << r.out;
}

TEST(TwzipExtract, DefaultTargetIsTheCurrentFolder)
{
    TScratch scratch;
    // Without -d, entries land in the working folder passed as cwd, here the scratch folder
    // itself.
    auto r = RunTwzip({ "extract", Fixture("07-unix/unix-modes.zip") }, scratch.Str());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(scratch / "bin/run.sh"));
    EXPECT_TRUE(fs::is_symlink(scratch / "link-to-readonly"));
}

TEST(TwzipExtract, PasswordsRightWrongAndMissing)
{
    const auto& a = FindArchive("03-aes/7zip-aes256.zip");
    TScratch scratch;
    // With the right password every entry must match its manifest hash.
    auto r = RunTwzip({ "extract", "-p", a.password, "-d", (scratch / "ok").string(), Fixture(a.file) });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const auto& e : a.entries)
        EXPECT_EQ(twtest::FileSha256(scratch / "ok" / e.name), e.expectSha256);

    // One error line per entry, naming archive and entry.
    r = RunTwzip({ "extract", "-p", a.wrongPassword, "-d", (scratch / "wrong").string(), Fixture(a.file) });
    // Exit code 1 means the archive was read but some entries failed; 2 is used below for archives
    // that cannot be read, and 3 for usage errors.
    EXPECT_EQ(r.exitCode, 1);
    // Each entry fails on its own, so the number of error lines equals the number of entries.
    EXPECT_EQ(Lines(r.err), static_cast<int>(a.entries.size())) << r.err;
    EXPECT_NE(r.err.find("twzip: " + Fixture(a.file) + ": " + a.entries[0].name + ": wrong password"),
        std::string::npos)
        << r.err;
    // fs::is_empty throws on a missing path, so this also requires extract to have created the
    // target folder while writing no file into it.
    EXPECT_TRUE(fs::is_empty(scratch / "wrong"));

    r = RunTwzip({ "test", "-p", a.wrongPassword, Fixture(a.file) });
    EXPECT_EQ(r.exitCode, 1);

    // No terminal and no -p: encrypted entries are skipped, not asked for.
    r = RunTwzip({ "test", Fixture("02-zipcrypto/infozip-pw.zip") });
    // RunTwzip connects standard input to /dev/null, so twzip has no terminal to ask for a
    // password.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no password given"), std::string::npos) << r.err;
}

TEST(TwzipExtract, DamagedArchivesAndDamagedEntries)
{
    TScratch scratch;
    // No end record: refused, unless recovered.
    auto r = RunTwzip({ "test", Fixture("09-malformed/no-eocd.zip") });
    // Exit 2: the archive as a whole is refused, and the message starts with "twzip: <archive>: "
    // (rfind at position 0 is a prefix test).
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.rfind("twzip: " + Fixture("09-malformed/no-eocd.zip") + ": ", 0), 0u) << r.err;
    r = RunTwzip(
        { "extract", "--recover", "-d", (scratch / "rec").string(), Fixture("09-malformed/no-eocd.zip") });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Counts only the direct children of rec, not the whole tree, so the 3 is the number of
    // top-level items recovered.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "rec"), fs::directory_iterator()), 3);

    // Not there, not a ZIP.
    EXPECT_EQ(RunTwzip({ "test", (scratch / "missing.zip").string() }).exitCode, 2);
    // A text file named .zip must still be refused with exit code 2 by extract.
    std::ofstream(scratch / "text.zip") << "just some text, no archive";
    EXPECT_EQ(
        RunTwzip({ "extract", "-d", (scratch / "x").string(), (scratch / "text.zip").string() }).exitCode, 2);

    // An archive whose data ends early: the archive cannot be read.
    std::string bytes = twtest::ReadWholeFile(Fixture("01-infozip/methods.zip"));
    const auto& m = FindArchive("01-infozip/methods.zip");
    // Claim a much larger size for the last entry, level6.txt, in its central record (an
    // entry before another one would overlap it: the directory would be refused).
    for (const auto& e : m.entries) {
        if (e.name != "level6.txt")
            continue;
        // rfind takes the last occurrence of the name, the copy in the central record, since the
        // central directory follows the entry data.
        size_t central = bytes.rfind("level6.txt");
        ASSERT_NE(central, std::string::npos);
        // The fixed part of a central directory record is 46 bytes, and the name follows it
        // directly.
        const size_t record = central - 46;
        // Offsets 20 and 24 in the central record hold the compressed and uncompressed sizes;
        // writing the little-endian bytes 00 00 80 00 sets both to 0x800000, 8388608 bytes, far
        // beyond the file.
        for (size_t off : { record + 20, record + 24 }) {
            bytes[off] = 0;
            bytes[off + 1] = 0;
            bytes[off + 2] = static_cast<char>(0x80);
            bytes[off + 3] = 0;
        }
    }
    // Binary mode keeps the patched bytes unchanged on write.
    std::ofstream(scratch / "cut.zip", std::ios::binary) << bytes;
    // If the manifest has no level6.txt entry, bytes were not patched and this run would see an
    // intact archive.
    r = RunTwzip({ "extract", "-d", (scratch / "cut").string(), (scratch / "cut.zip").string() });
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("level6.txt: Premature end of file reached"), std::string::npos) << r.err;

    // A damaged entry among good ones.
    r = RunTwzip({ "extract", "-d", (scratch / "crc").string(), Fixture("09-malformed/bad-crc.zip") });
    // Only beta.txt is damaged: exit 1, a single error line, the bad file removed and the good one
    // kept.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("beta.txt: CRC error"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(scratch / "crc/beta.txt"));
    EXPECT_TRUE(fs::exists(scratch / "crc/alpha.txt"));
}

// A failed entry's line names what went wrong.
TEST(TwzipExtract, FailuresNameTheirCause)
{
    TScratch scratch;
    twtest::ZipBuilder b;
    twtest::ZbEntry e;
    e.name = "short.txt";
    e.data = "three bytes";
    // "three bytes" is 11 bytes, so the declared 20 cannot be met, which is the "found 11" in the
    // expected line.
    e.unpackedSize = 20; // the CRC is right, the size is not
    b.entries.push_back(e);
    twtest::WriteFile((scratch / "short.zip").string(), b.Build());
    // Each case pairs an archive with a substring that must appear in standard error.
    const struct {
        std::string archive;
        std::string line;
    } cases[] = {
        { Fixture("09-malformed/bad-crc.zip"), "beta.txt: CRC error (computed d684f7d2, stored d67bf72d)" },
        { Fixture("09-malformed/oversize.zip"), "beta.txt: more data than declared (4000 bytes)" },
        { Fixture("09-malformed/corrupt-deflate.zip"), "beta.txt: damaged compressed data" },
        { (scratch / "short.zip").string(), "short.txt: size mismatch (declared 20 bytes, found 11)" },
    };
    for (const auto& c : cases) {
        // Adds the archive path to any failure message from this loop pass.
        SCOPED_TRACE(c.archive);
        const auto r = RunTwzip({ "test", c.archive });
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    }
}

// Entries whose data overlap (8 entries of 1 MB each from a file of 2 KB) are refused by
// every command; --recover reads what the local headers hold.
TEST(TwzipExtract, OverlappingEntriesAreRefused)
{
    TScratch scratch;
    const std::string bomb = (scratch / "bomb.zip").string();
    // 8 entries of 1 << 20 = 1048576 bytes each.
    twtest::WriteFile(bomb, twtest::OverlapBomb(8, 1 << 20));
    // list, test and extract must all refuse with exit 2 and point to --recover.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>> {
             { "list", bomb }, { "test", bomb }, { "extract", "-d", (scratch / "out").string(), bomb } }) {
        SCOPED_TRACE(args[0]);
        const auto r = RunTwzip(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("entries overlap"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--recover"), std::string::npos) << r.err;
    }
    // Nothing from the refused extract may have been written.
    EXPECT_FALSE(fs::exists(scratch / "out/1.bin"));
    // With --recover only what the local headers describe is read, which gives a single entry.
    const auto r = RunTwzip({ "test", "--recover", bomb });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("1 entry tested, no errors"), std::string::npos) << r.out;
}

TEST(TwzipExtract, OverwriteChoices)
{
    TScratch scratch;
    const std::string out = (scratch / "out").string();
    fs::create_directories(out);
    // A three-byte file "old" stands where the entry stored.txt will be extracted.
    std::ofstream(out + "/stored.txt") << "old";
    const std::string archive = Fixture("01-infozip/methods.zip");

    // Without a terminal the default is never.
    auto r = RunTwzip({ "extract", "-d", out, archive, "stored.txt" });
    // The trailing "stored.txt" limits the run to that entry; leaving it in place counts as a
    // failure, hence exit 1.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("stored.txt: not overwritten"), std::string::npos) << r.err;
    EXPECT_EQ(fs::file_size(out + "/stored.txt"), 3u);

    // -n keeps the old file and still exits 1.
    r = RunTwzip({ "extract", "-n", "-d", out, archive, "stored.txt" });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(fs::file_size(out + "/stored.txt"), 3u);

    r = RunTwzip({ "extract", "-o", "-d", out, archive, "stored.txt" });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // -o replaces it with the entry's 3000 bytes.
    EXPECT_EQ(fs::file_size(out + "/stored.txt"), 3000u);
}

TEST(TwzipExtract, PatternsAndFlatExtraction)
{
    TScratch scratch;
    const std::string out = (scratch / "out").string();
    // -j drops folder parts of names; "*.MD" matches readme.md, so the expected set shows that
    // pattern matching ignores case, and "?" stands for one character.
    auto r
        = RunTwzip({ "extract", "-j", "-d", out, Fixture("01-infozip/methods.zip"), "*.MD", "level?.txt" });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::set<std::string> names;
    for (const auto& f : fs::directory_iterator(out))
        names.insert(f.path().filename().string());
    // Only the four matching entries may appear, flat in out.
    EXPECT_EQ(names, (std::set<std::string> { "readme.md", "level1.txt", "level6.txt", "level9.txt" }));
}

TEST(TwzipExtract, NothingLandsOutsideTheTarget)
{
    TScratch scratch;
    // The target is three levels deep and not created beforehand.
    const std::string out = (scratch / "deep/er/out").string();
    auto r = RunTwzip({ "extract", "-o", "-d", out, Fixture("09-malformed/traversal.zip") });
    EXPECT_EQ(r.exitCode, 1); // the link that points outside is not made
    EXPECT_NE(r.err.find("escape-link: symbolic link not made"), std::string::npos) << r.err;
    // Walks everything below "deep", including what extract created.
    for (const auto& f : fs::recursive_directory_iterator(scratch / "deep")) {
        const std::string p = f.path().string();
        // Each path must be inside out or be one of its parent folders: scratch/deep/er is a
        // prefix of out and passes, scratch/deep/er/out/safe/inside.txt lies inside it.
        EXPECT_TRUE(p.rfind(out + "/", 0) == 0 || out.rfind(p, 0) == 0) << p;
    }
    EXPECT_TRUE(fs::exists(out + "/safe/inside.txt"));
}

TEST(TwzipExtract, UsageErrors)
{
    const std::string archive = Fixture("01-infozip/methods.zip");
    // Each list is a usage error: no archive, two archives for test, -o with -n, an unknown
    // option, -d or -p without a value; all must exit 3 with a "twzip: " line.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>> {
             { "extract" },
             { "test" },
             { "test", archive, archive },
             { "extract", "-o", "-n", archive },
             { "extract", "--bogus", archive },
             { "extract", archive, "-d" },
             { "test", "-p" },
         }) {
        auto r = RunTwzip(args);
        // The argument count is printed to tell the failing case apart.
        EXPECT_EQ(r.exitCode, 3) << args.size() << " " << r.err;
        EXPECT_EQ(r.err.rfind("twzip: ", 0), 0u) << r.err;
    }
    // Help exits 0 and lists every extract option on standard output.
    auto help = RunTwzip({ "extract", "--help" });
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : { "-p PASSWORD", "-d DIR", "-o", "-n", "-j", "--recover" })
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

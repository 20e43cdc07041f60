// Extraction with worker threads decoding ahead gives exactly what extraction on one thread
// gives: the same files (bytes, times, modes, links), the same events with the same
// arguments in the same order, the same count or exception, also on damaged archives, with
// entries skipped or renamed by the events, and when cancelled in the middle of an entry.
#include "test_extract_support.h"

#include "engine/vmDeCompressEx.h"
#include "engine/vmExtractAhead.h"
#include "engine/vmExtractReadyFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <sstream>

using namespace extracttest;

namespace {

// Everything below a folder as one comparable text: kind, size, digest or link target,
// modification time and mode of every entry, leftovers of unfinished files included. A
// folder made for its files (no entry of its own) has the time it was made: "recent".
std::string Snapshot(const fs::path& root)
{
    const time_t recent = ::time(nullptr) - 3600;
    std::ostringstream out;
    if (!fs::exists(root))
        return "(no folder)";
    std::vector<fs::path> paths;
    for (const auto& e : fs::recursive_directory_iterator(root))
        paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) {
        struct stat st;
        ::lstat(p.c_str(), &st);
        out << fs::relative(p, root).string() << " mode=" << std::oct << (st.st_mode & 0177777) << std::dec;
        if (S_ISDIR(st.st_mode) && st.st_mtim.tv_sec > recent)
            out << " mtime=recent";
        else
            out << " mtime=" << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec;
        if (S_ISREG(st.st_mode))
            out << " size=" << st.st_size << " sha=" << FileSha256(p);
        else if (S_ISLNK(st.st_mode))
            out << " -> " << fs::read_symlink(p).string();
        out << "\n";
    }
    return out.str();
}

std::string Describe(const TEventLog& log)
{
    std::ostringstream out;
    auto list = [&out](const char* what, const auto& v) {
        out << what << ":";
        for (const auto& x : v)
            out << " " << x;
        out << "\n";
    };
    list("started", log.started);
    list("ended", log.ended);
    for (const auto& s : log.skipped)
        out << "skipped " << s.reason << " " << s.name << " " << s.index << "\n";
    list("badCrc", log.badCrc);
    list("badPassword", log.badPassword);
    list("messages", log.messages);
    list("file%", log.filePercent);
    list("total%", log.totalPercent);
    out << "complete " << log.completeCount << " x" << log.completeCalls << " info " << log.infoFiles << " "
        << log.infoBytes << "\n";
    return out.str();
}

struct TCase {
    std::string name;
    fs::path archive;
    std::string password;
    bool testOnly = false;
    bool skipAndRename = false; // OnStartUnZip skips every third entry and renames every fifth
    int cancelAtPercent = -1; // cancel once an entry of at least 1 MiB reaches this
    bool overExisting = false; // the folder holds what one thread extracted before
};

struct TOutcome {
    std::string result; // count, or the exception's class and text
    std::string events;
    std::string files;
    std::string lastCheck;
};

TOutcome Extract(const TCase& c, const fs::path& dest, int threads)
{
    if (c.overExisting) {
        TCase first = c;
        first.overExisting = false;
        Extract(first, dest, 1);
    } else {
        fs::remove_all(dest);
    }
    TvmDeCompressEx z;
    TEventLog log;
    Record(z, log);
    z.SetThreads(threads);
    z.OnBadPassword = [&log](TvmDeCompressEx*, int i, std::string&) { log.badPassword.push_back(i); };
    if (c.skipAndRename) {
        z.OnStartUnZip = [&log](TvmDeCompressEx*, int i, std::string& name, bool& skip) {
            log.started.push_back(name);
            skip = i % 3 == 1;
            if (i % 5 == 2)
                name += ".renamed";
        };
    }
    if (c.cancelAtPercent >= 0) {
        z.OnFilePercentDone = [&log, &c, &z](TvmDeCompressEx* s, int pct) {
            log.filePercent.push_back(pct);
            if (pct >= c.cancelAtPercent && z.WorkHeader().UncompressedSize() >= (1u << 20))
                s->SetCancelRequested(true);
        };
    }
    TOutcome o;
    try {
        z.SetZipName(c.archive.string());
        z.SetDestDir(dest.string());
        z.SetDoAll(true);
        z.SetRecreateDirs(true);
        z.SetOverwriteMode(Always);
        z.SetTestOnly(c.testOnly);
        z.SetPassword(c.password);
        o.result = std::to_string(z.ExtractEntries());
    } catch (const std::exception& e) {
        o.result = std::string(typeid(e).name()) + ": " + e.what();
    }
    const auto& check = z.LastEntryCheck();
    o.lastCheck = std::to_string(check.Fault) + " " + std::to_string(check.Declared) + " "
        + std::to_string(check.Produced) + " " + std::to_string(check.Crc);
    o.events = Describe(log);
    o.files = Snapshot(dest);
    return o;
}

// Small files stored and deflated in folders, large entries past the job's queue limit,
// data that runs past its declared size, damaged deflate data, an encrypted entry, an
// unknown method and a link among them.
fs::path BuildMixed(const TScratch& scratch)
{
    twtest::ZipBuilder b;
    for (int i = 0; i < 120; ++i) {
        twtest::ZbEntry e = twtest::PackedEntry(
            "d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt",
            SampleText(static_cast<size_t>(50 + i * 97), static_cast<unsigned>(i + 1)), i % 4 == 0 ? 0 : 8);
        e.dos = 0x52642B58 + static_cast<uint32_t>(i);
        e.externalAttr = (i % 2 ? 0100600u : 0100644u) << 16;
        b.entries.push_back(e);
        if (i == 40) {
            b.entries.push_back(twtest::PackedEntry("big/deflated.txt", SampleText(5u << 20, 77), 8));
            b.entries.push_back(twtest::PackedEntry("big/stored.txt", SampleText(3u << 20, 78), 0));
        }
        if (i == 60) {
            twtest::ZbEntry lying = twtest::PackedEntry("lies/too-long.txt", SampleText(700000, 5), 8);
            lying.unpackedSize = 300000;
            b.entries.push_back(lying);
            b.entries.push_back(twtest::PackedEntry("lies/damaged.txt", SampleText(400000, 6), 8));
            b.entries.push_back(twtest::PackedEntry("lies/secret.txt", SampleText(9000, 7), 8, "pw"));
            b.entries.push_back(twtest::PackedEntry("lies/odd-method.bin", "not really bzip2", 12));
            twtest::ZbEntry link = twtest::PackedEntry("lies/link", "../d0/f0.txt");
            link.externalAttr = 0120777u << 16;
            b.entries.push_back(link);
        }
    }
    const fs::path path = scratch / "mixed.zip";
    WriteFile(path, b.Build());
    TvmDeCompressEx r;
    r.SetZipName(path.string());
    r.ReadArchive();
    const TZipHeaderInfo* h = r.EntryHeader(EntryIndex(r, "lies/damaged.txt"));
    PatchBytes(path, DataOffset(path, h->LocalHeaderOffset()) + h->CompressedSize() / 2,
        { 0xde, 0xad, 0xbe, 0xef, 0x00, 0xff });
    return path;
}

// An entry whose data would run past the end of the archive, after a good one.
fs::path BuildCut(const TScratch& scratch)
{
    twtest::ZipBuilder b;
    b.entries.push_back(twtest::PackedEntry("first.txt", SampleText(4000), 8));
    twtest::ZbEntry cut = twtest::PackedEntry("cut.bin", SampleText(20000, 3));
    cut.packedSize = 200000;
    cut.unpackedSize = 200000;
    b.entries.push_back(cut);
    const fs::path path = scratch / "cut.zip";
    WriteFile(path, b.Build());
    return path;
}

// The first line where two long texts differ (a full diff of them costs too much).
std::string FirstDifference(const std::string& a, const std::string& b)
{
    std::istringstream sa(a), sb(b);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool ha = static_cast<bool>(std::getline(sa, la));
        const bool hb = static_cast<bool>(std::getline(sb, lb));
        if (!ha && !hb)
            return "";
        if (!ha || !hb || la != lb) {
            size_t at = 0;
            while (at < la.size() && at < lb.size() && la[at] == lb[at])
                ++at;
            const size_t from = at > 100 ? at - 100 : 0;
            return "line " + std::to_string(line) + ", column " + std::to_string(at) + ":\n  "
                + (ha ? la.substr(from, 200) : "(end)") + "\n  " + (hb ? lb.substr(from, 200) : "(end)");
        }
    }
}

void ExpectSameAsOneThread(const TCase& c, const TScratch& scratch)
{
    SCOPED_TRACE(c.name);
    const TOutcome serial = Extract(c, scratch / "out", 1);
    for (int threads : { 2, 3 }) {
        SCOPED_TRACE(threads);
        const TOutcome parallel = Extract(c, scratch / "out", threads);
        EXPECT_EQ(parallel.result, serial.result);
        EXPECT_EQ(FirstDifference(parallel.events, serial.events), "");
        EXPECT_EQ(FirstDifference(parallel.files, serial.files), "");
        EXPECT_EQ(parallel.lastCheck, serial.lastCheck);
    }
}

} // namespace

TEST(ExtractAhead, FixtureArchivesExtractAsOnOneThread)
{
    TScratch scratch;
    for (const auto& a : Manifest()) {
        if (a.thirdParty || a.file == "04-zip64/big-entry.zip")
            continue;
        // The 65,537 entries of many-entries.zip are only tested: writing them three times
        // would take most of a minute.
        const bool many = a.file == "04-zip64/many-entries.zip";
        for (bool testOnly : { false, true }) {
            if (many && !testOnly)
                continue;
            TCase c;
            c.name = a.file + (testOnly ? " (test)" : "");
            c.archive = ArchivePath(a);
            c.password = a.password;
            c.testOnly = testOnly;
            ExpectSameAsOneThread(c, scratch);
        }
    }
}

TEST(ExtractAhead, BuiltArchivesExtractAsOnOneThread)
{
    TScratch scratch;
    const fs::path mixed = BuildMixed(scratch);
    const fs::path cut = BuildCut(scratch);
    std::vector<TCase> cases = {
        { "mixed", mixed, "pw" },
        { "mixed, wrong password", mixed, "nope" },
        { "mixed, tested", mixed, "pw", true },
        { "mixed, skipped and renamed", mixed, "pw", false, true },
        { "mixed, cancelled inside a large entry", mixed, "pw", false, false, 40 },
        { "mixed, cancelled as a large entry starts", mixed, "pw", false, false, 0 },
        { "data past the archive's end", cut, "" },
    };
    for (const TCase& c : cases)
        ExpectSameAsOneThread(c, scratch);
}

// Cancelling inside a large entry leaves no part of it behind, whatever the thread count.
TEST(ExtractAhead, CancelInsideALargeEntryLeavesNothingOfIt)
{
    TScratch scratch;
    TCase c { "cancel", BuildMixed(scratch), "pw", false, false, 50 };
    const TOutcome o = Extract(c, scratch / "out", 3);
    EXPECT_NE(o.result.find("User Aborted Operation"), std::string::npos) << o.result;
    EXPECT_EQ(o.files.find("big/deflated.txt"), std::string::npos) << o.files;
    EXPECT_NE(o.files.find("d0/f35.txt"), std::string::npos);
    for (const auto& e : fs::recursive_directory_iterator(scratch / "out"))
        EXPECT_EQ(e.path().filename().string().find(".tw"), std::string::npos) << e.path();
}

// Where the files the workers write cannot be used as they are, the extraction still gives
// what one thread gives: no unnamed files on the machine, a target folder on another file
// system, a link refused across a bind mount (the file is copied), a full disk for the
// workers. Each also over the files of an earlier extraction, which are replaced.
TEST(ExtractAhead, WorkersFilesFallBackAsOnOneThread)
{
    TScratch scratch;
    const fs::path mixed = BuildMixed(scratch);
    std::atomic<bool> none { false };
    const std::pair<const char*, std::atomic<bool>*> seams[] = {
        { "as they are", &none },
        { "no unnamed files", &TReadyFileSeams::NoUnnamedFiles },
        { "another file system", &TReadyFileSeams::OtherFileSystem },
        { "link across mounts", &TReadyFileSeams::LinkAcrossMounts },
        { "workers' disk full", &TReadyFileSeams::FailWrites },
    };
    for (const auto& [name, flag] : seams) {
        *flag = true;
        for (bool over : { false, true }) {
            TCase c { std::string(name) + (over ? ", over existing files" : ""), mixed, "pw" };
            c.overExisting = over;
            ExpectSameAsOneThread(c, scratch);
        }
        *flag = false;
    }
}

// With few descriptors allowed, the workers keep few files open: the extraction still opens
// its own, and gives what one thread gives.
TEST(ExtractAhead, WorkersFilesStayWithinTheDescriptorLimit)
{
    TScratch scratch;
    const fs::path mixed = BuildMixed(scratch);
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit few = old;
    few.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    ExpectSameAsOneThread({ "64 descriptors", mixed, "pw" }, scratch);
    ::setrlimit(RLIMIT_NOFILE, &old);
}

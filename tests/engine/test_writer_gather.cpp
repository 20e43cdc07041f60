// Gathering files for Zip: wildcard patterns, the exclude and no-compress lists, hidden
// files, the archive itself, short (8.3) stored names and the option setters' side effects.
#include "engine/vmCompressEx.h"
#include "writer_test_util.h"

#include <algorithm>

using namespace twtest;

namespace {

TEST(WriterOptions, SettersTurnDependentOptionsOnAndOff)
{
    struct Case {
        const char* what;
        std::function<void(TvmCompressEx&)> act;
        bool storePaths, relative, volumes, recurse;
    };
    const Case cases[] = {
        { "relative on", [](TvmCompressEx& z) { z.SetRelativePaths(true); }, true, true, false, true },
        { "volumes on", [](TvmCompressEx& z) { z.SetStoreVolumes(true); }, true, false, true, false },
        { "paths off after relative and volumes",
            [](TvmCompressEx& z) {
                z.SetRelativePaths(true);
                z.SetStoreVolumes(true);
                z.SetStorePaths(false);
            },
            false, false, false, true },
        // Setting the current value changes nothing else.
        { "paths off when already off",
            [](TvmCompressEx& z) {
                z.SetRecurse(false);
                z.SetStorePaths(false);
            },
            false, false, false, false },
        { "relative off keeps paths and recursion",
            [](TvmCompressEx& z) {
                z.SetRelativePaths(true);
                z.SetRelativePaths(false);
            },
            true, false, false, true },
    };
    for (const Case& c : cases) {
        TvmCompressEx z;
        c.act(z);
        EXPECT_EQ(z.StorePaths(), c.storePaths) << c.what;
        EXPECT_EQ(z.RelativePaths(), c.relative) << c.what;
        EXPECT_EQ(z.StoreVolumes(), c.volumes) << c.what;
        EXPECT_EQ(z.Recurse(), c.recurse) << c.what;
    }

    TvmCompressEx z;
    EXPECT_EQ(z.AttributeMask(), 0x39u);
    z.SetIncludeHiddenFiles(true);
    z.SetIncludeSysFiles(true);
    z.SetIncludeReadOnlyFiles(false);
    z.SetIncludeArchiveFiles(false);
    EXPECT_EQ(z.AttributeMask(), 0x1Eu);
}

class Gather : public ScratchDir {
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        for (const char* f : { "src/a.txt", "src/B.TXT", "src/noext", "src/.hidden.txt", "src/ro.txt",
                 "src/self.zip", "src/sub/c.txt", "src/sub/d.tmp", "src/.hdir/e.txt" })
            WriteFile(P(f), f);
        fs::permissions(P("src/ro.txt"), fs::perms::owner_read | fs::perms::group_read);
    }
    // A FilesList line as the table writes it: an optional "|" or ">", then a path below the
    // scratch folder; a line without "/" is a bare name for RootDir.
    std::string Line(const std::string& s) const
    {
        if (s.find('/') == std::string::npos)
            return s;
        if (s[0] == '|' || s[0] == '>')
            return s[0] + P(s.substr(1));
        return P(s);
    }
    std::string Rel(const std::string& abs) const
    {
        const std::string base = dir.string() + "/";
        return abs.compare(0, base.size(), base) == 0 ? abs.substr(base.size()) : abs;
    }
};

TEST_F(Gather, Table)
{
    struct Case {
        std::vector<std::string> lines;
        bool recurse = false;
        std::vector<std::string> exclude;
        bool hidden = false;
        bool dirEntries = false;
        std::vector<std::string> gathered;
        std::vector<std::string> events; // sorted
        bool ordered = false; // else compared as a set: a search yields in the folder's order
    };
    const std::vector<std::string> topTxt { "src/B.TXT", "src/a.txt", "src/ro.txt" };
    const std::vector<std::string> allTxt { "src/B.TXT", "src/a.txt", "src/ro.txt", "src/sub/c.txt" };
    const Case cases[] = {
        // Wildcards: Recurse decides unless a leading "|" or ">" says otherwise; read-only
        // files are found, hidden ones and the files of hidden folders are not.
        { { "src/*.txt" }, false, {}, false, false, topTxt, {} },
        { { ">src/*.txt" }, false, {}, false, false, allTxt, {} },
        { { "|src/*.txt" }, true, {}, false, false, topTxt, {} },
        { { "src/*.txt" }, true, {}, false, false, allTxt, {} },
        // "*.*" finds names without a dot; the archive itself is passed over.
        { { "src/*.*" }, false, {}, false, false, { "src/B.TXT", "src/a.txt", "src/noext", "src/ro.txt" },
            {} },
        // Exclude lines without a folder match the name anywhere, with a folder the whole
        // path; both regardless of case.
        { { ">src/*" }, false, { "*.TMP" }, false, false,
            { "src/B.TXT", "src/a.txt", "src/noext", "src/ro.txt", "src/sub/c.txt" },
            { "skip5 src/sub/d.tmp" } },
        { { ">src/*" }, false, { "@SRC/SUB/*" }, false, false,
            { "src/B.TXT", "src/a.txt", "src/noext", "src/ro.txt" },
            { "skip5 src/sub/c.txt", "skip5 src/sub/d.tmp" } },
        { { "src/sub/d.tmp", "src/sub/c.txt" }, false, { "*.tmp" }, false, false, { "src/sub/c.txt" },
            { "skip5 src/sub/d.tmp" } },
        // Named files: a hidden one is not found, the archive itself is taken; named items
        // keep their order and come before what the searches find.
        { { "src/.hidden.txt", "src/self.zip", "src/missing.txt", "|src/sub/*.txt", "src/a.txt",
              "nowhere/*.txt" },
            false, {}, false, false, { "src/self.zip", "src/a.txt", "src/sub/c.txt" },
            { "nosuch nowhere/*.txt", "nosuch src/.hidden.txt", "nosuch src/missing.txt" }, true },
        { { "src/.hidden.txt" }, false, {}, true, false, { "src/.hidden.txt" }, {} },
        { { ">src/*.txt" }, false, {}, true, false,
            { "src/.hdir/e.txt", "src/.hidden.txt", "src/B.TXT", "src/a.txt", "src/ro.txt", "src/sub/c.txt" },
            {} },
        // A bare name lies in RootDir; a folder entry stays as it is.
        { { "a.txt", "src/sub/" }, false, {}, false, false, { "src/a.txt", "src/sub/" }, {}, true },
        { { ">src/*.txt" }, false, {}, false, true,
            { "src/B.TXT", "src/a.txt", "src/ro.txt", "src/sub/", "src/sub/c.txt" }, {} },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(n++));
        TvmCompressEx z;
        z.SetZipName(P("src/self.zip"));
        z.SetRootDir(P("src"));
        z.SetRecurse(c.recurse);
        z.SetIncludeHiddenFiles(c.hidden);
        z.SetAddDirEntriesOnRecurse(c.dirEntries);
        TvmCompressEx::TStrings exclude;
        for (const std::string& e : c.exclude)
            exclude.push_back(e[0] == '@' ? P(e.substr(1)) : e);
        z.SetExcludeList(exclude);
        std::vector<std::string> events;
        z.OnNoSuchFile = [&](TvmCompressEx*, const std::string& f) { events.push_back("nosuch " + Rel(f)); };
        z.OnSkippingFile = [&](TvmDeCompressEx*, TSkipReason r, const std::string& f, int, bool&) {
            events.push_back("skip" + std::to_string(int(r)) + " " + Rel(f));
        };
        for (const std::string& l : c.lines)
            z.FilesList().push_back(Line(l));
        z.ExpandFileList();

        std::vector<std::string> got;
        for (const std::string& f : z.FilesList())
            got.push_back(Rel(f));
        std::vector<std::string> want = c.gathered;
        if (!c.ordered) {
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
        }
        EXPECT_EQ(got, want);
        std::sort(events.begin(), events.end());
        EXPECT_EQ(events, c.events);
        int64_t total = 0;
        for (const std::string& f : z.FilesList())
            if (f.back() != '/')
                total += static_cast<int64_t>(fs::file_size(f));
        EXPECT_EQ(z.TotalBytes(), total);
    }
}

TEST_F(Gather, ShortStoredNames)
{
    for (const char* f :
        { "src/Long File Name.txt", "src/Long File Nombre.txt", "src/My Documents/report 2024.doc" })
        WriteFile(P(f), f);
    struct Case {
        const char* file;
        bool relative;
        const char* stored;
    };
    const Case cases[] = {
        { "src/a.txt", false, "a.txt" },
        { "src/Long File Name.txt", false, "LONG_F~1.TXT" },
        { "src/Long File Nombre.txt", false, "LONG_F~2.TXT" },
        // The root is shortened too, so that only the relative short folders remain.
        { "src/My Documents/report 2024.doc", true, "MY_DOC~1/REPORT~1.DOC" },
        { "src/My Documents/", true, "MY_DOC~1/" },
    };
    for (const Case& c : cases) {
        TvmCompressEx z;
        z.SetRootDir(P("src"));
        z.SetRelativePaths(c.relative);
        z.SetStore83Names(true);
        EXPECT_EQ(z.StoredNameOf(P(c.file)), c.stored) << c.file;
    }

    // The entries get those names.
    TvmCompressEx z;
    z.SetZipName(P("short.zip"));
    z.SetRootDir(P("src"));
    z.SetRelativePaths(true);
    z.SetStore83Names(true);
    z.FilesList() = { P("src/My Documents/report 2024.doc"), P("src/Long File Name.txt") };
    ASSERT_EQ(z.Zip(), 2);
    EXPECT_EQ(z.EntryDirectory(0) + z.EntryName(0), "MY_DOC~1/REPORT~1.DOC");
    EXPECT_EQ(z.EntryDirectory(1) + z.EntryName(1), "LONG_F~1.TXT");
}

TEST_F(Gather, NoCompressListStoresMatchingNamesWithTheLevelsFlags)
{
    WriteFile(P("src/packed.ZIP"), std::string(5000, 'z'));
    WriteFile(P("src/plain.txt"), std::string(5000, 't'));
    WriteFile(P("src/sub/other.zip"), std::string(5000, 'o'));
    for (int level : { 9, 1 }) {
        SCOPED_TRACE(level);
        const std::string zip = P("nc" + std::to_string(level) + ".zip");
        TvmCompressEx z;
        z.SetZipName(zip);
        z.SetPackLevel(level);
        // The folder line never matches: the candidate is the stored file name alone.
        z.SetNoCompressList({ "*/plain.txt", "*.zip" });
        z.FilesList() = { P("src/packed.ZIP"), P("src/plain.txt"), P("src/sub/other.zip") };
        ASSERT_EQ(z.Zip(), 3);
        TvmDeCompressEx r;
        r.SetZipName(zip);
        r.ReadArchive();
        ASSERT_EQ(r.EntryCount(), 3);
        const uint16_t levelBits = level == 9 ? 0x0002 : 0x0004;
        for (int i = 0; i < 3; ++i) {
            const TZipHeaderInfo* h = r.EntryHeader(i);
            const bool stored = h->FileName() != "plain.txt";
            EXPECT_EQ(h->CompressionMethod, stored ? ZipMethodStored : ZipMethodDeflated) << h->FileName();
            EXPECT_EQ(h->GeneralFlags & 0x0006, levelBits) << h->FileName();
            EXPECT_EQ(r.EntryPackedSize(i) == 5000, stored) << h->FileName();
        }
        std::string out;
        EXPECT_EQ(Shell("unzip -tq " + Quote(zip), &out), 0) << out;
    }
}

} // namespace

/*
 * Runs TDirSearch over a scratch tree built afresh for each test and checks what it returns. Walk
 * collects every path NextFile yields, relative to Root with folders ending in '/'. It checks each
 * path against its TFindRecord and checks that a folder comes before its contents. The tests
 * compare results as sets, so they rely on no order beyond that folder-first check. The cases
 * cover masks, the hidden and directory filter bits, recursion, wildcards in the start path, the
 * depth limit, links and special files.
 */
#include "common/Scratch.h"
#include "engine/vmDirSearch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class DirSearchTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own folder, removed again in TearDown.
        Root = twtest::MakeScratchFolder("tw-dirsearch-").string();
        for (const char* f : { "a.txt", "b.log", "README", ".hidden.txt", "sub/c.txt", "sub/deeper/d.txt",
                 ".hdir/e.txt", "sub2/f.TXT", "w/k.txt", "w/x1/suba/g.txt", "w/x1/suba/in/m.txt",
                 "w/x1/other/h.txt", "w/x2/subb/i.txt", "w/x2/j.txt", "w/x2/subc.txt" })
            Touch(f);
    }
    void TearDown() override { twtest::RemoveScratchFolder(Root); }

    void Touch(const std::string& rel)
    {
        // Writes the relative path as the file's content, so every file is non-empty and its size
        // differs with its path.
        fs::path p = fs::path(Root) / rel;
        // Creates any missing parent folders, so a nested path can be touched directly.
        fs::create_directories(p.parent_path());
        std::ofstream(p) << rel;
    }

    // Every path of the walk relative to Root, checking on the way that a folder comes
    // before anything inside it and that records describe what was returned.
    std::vector<std::string> Walk(
        const std::string& start, uint32_t filter, bool recurse, const std::string& mask)
    {
        TDirSearch ds(start, filter, recurse, mask);
        std::vector<std::string> out;
        std::set<std::string> seenFolders;
        // The start folder relative to Root, with a trailing '/'. It is empty for Root itself and
        // for Root + "/". Files found directly in it have no folder entry before them.
        std::string startRel = start.size() > Root.size() ? start.substr(Root.size() + 1) : std::string();
        if (!startRel.empty() && startRel.back() != '/')
            startRel += '/';
        TFindRecord rec;
        // An empty string ends the walk; each path returned comes with rec filled in.
        for (std::string p = ds.NextFile(rec); !p.empty(); p = ds.NextFile(rec)) {
            EXPECT_EQ(p.compare(0, Root.size() + 1, Root + "/"), 0) << p;
            std::string rel = p.substr(Root.size() + 1);
            // Folders come back with a trailing '/'.
            bool isDir = rel.back() == '/';
            EXPECT_EQ(rec.IsDirectory, isDir) << rel;
            EXPECT_EQ((rec.Attr & faDirectory) != 0, isDir) << rel;
            std::string name = isDir ? rel.substr(0, rel.size() - 1) : rel;
            EXPECT_EQ(fs::path(name).filename().string(), rec.Name);
            if (!isDir) {
                EXPECT_EQ(rec.Size, static_cast<int64_t>(fs::file_size(p))) << rel;
                // Every regular file found is expected to carry the archive attribute.
                EXPECT_TRUE(rec.Attr & faArchive);
            }
            // Searching from size - 2 skips a folder's own trailing '/'. "sub/deeper/" gives slash
            // 3 and parent "sub/"; "a.txt" gives npos and parent "".
            size_t slash = rel.rfind('/', rel.size() - 2);
            std::string parent = slash == std::string::npos ? std::string() : rel.substr(0, slash + 1);
            // When the start path holds wildcards, the folders it matches are not returned
            // themselves, so their contents have nothing to be checked against.
            if (parent != startRel && !HasPatternAbove(start)) {
                EXPECT_TRUE(seenFolders.count(parent)) << rel << " before its folder";
            }
            if (isDir)
                seenFolders.insert(rel);
            out.push_back(rel);
        }
        EXPECT_TRUE(ds.NextFile(rec).empty()); // stays over
        return out;
    }
    static bool HasPatternAbove(const std::string& start)
    {
        // Any of these characters counts as a pattern in the start path.
        return start.find_first_of("*?<>|") != std::string::npos;
    }

    static std::set<std::string> Set(const std::vector<std::string>& v) { return { v.begin(), v.end() }; }

    std::string Root;
};

constexpr uint32_t DefaultMask = 0x39; // directories, no hidden or system items

TEST_F(DirSearchTest, MasksFiltersAndRecursion)
{
    struct TCase {
        uint32_t Filter;
        bool Recurse;
        const char* Mask;
        std::set<std::string> Expected;
    };
    // Matching ignores case: "*.txt" finds "sub2/f.TXT" and "readm?" finds "README". In recursive
    // walks, folders are listed whatever the mask, e.g. "e*" lists every visible folder.
    const TCase cases[] = {
        { DefaultMask, false, "*.txt", { "a.txt" } },
        // A name without a dot is found by "*.*" and comes back without one.
        { DefaultMask, false, "*.*", { "a.txt", "b.log", "README" } },
        // ...and still by a mask naming it without the dot.
        { DefaultMask, false, "readm?", { "README" } },
        { DefaultMask, false, "*.", { "README" } },
        { DefaultMask, true, "*.txt",
            { "a.txt", "sub/", "sub/c.txt", "sub/deeper/", "sub/deeper/d.txt", "sub2/", "sub2/f.TXT", "w/",
                "w/k.txt", "w/x1/", "w/x1/suba/", "w/x1/suba/g.txt", "w/x1/suba/in/", "w/x1/suba/in/m.txt",
                "w/x1/other/", "w/x1/other/h.txt", "w/x2/", "w/x2/subb/", "w/x2/subb/i.txt", "w/x2/j.txt",
                "w/x2/subc.txt" } },
        // Hidden (dot) files and folders only when the filter holds the hidden bit.
        { DefaultMask | faHidden, false, "*.txt", { "a.txt", ".hidden.txt" } },
        { DefaultMask | faHidden, true, "e*",
            { "sub/", "sub/deeper/", "sub2/", ".hdir/", ".hdir/e.txt", "w/", "w/x1/", "w/x1/suba/",
                "w/x1/suba/in/", "w/x1/other/", "w/x2/", "w/x2/subb/" } },
        // Without the directory bit no folder is returned or entered.
        { DefaultMask & ~faDirectory, true, "*.txt", { "a.txt" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Mask << " filter " << c.Filter << " recurse " << c.Recurse);
        EXPECT_EQ(Set(Walk(Root, c.Filter, c.Recurse, c.Mask)), c.Expected);
    }
    // The start folder may be given with its trailing "/".
    EXPECT_EQ(Set(Walk(Root + "/", DefaultMask, false, "*.log")), std::set<std::string> { "b.log" });
}

TEST_F(DirSearchTest, WildcardsInStartPathSelectFoldersPerLevel)
{
    // With a trailing '/', the search runs inside each matching folder: suba and subb, not the
    // file subc.txt. Without recursion, suba/in is not entered.
    EXPECT_EQ(Set(Walk(Root + "/w/*/sub*/", DefaultMask, false, "*.txt")),
        (std::set<std::string> { "w/x1/suba/g.txt", "w/x2/subb/i.txt" }));
    // Without the slash and with recursion, the matched folders are searched and descended, so in/
    // and its file appear, while suba/ and subb/ themselves do not.
    EXPECT_EQ(Set(Walk(Root + "/w/*/sub*", DefaultMask, true, "*")),
        (std::set<std::string> {
            "w/x1/suba/g.txt", "w/x1/suba/in/", "w/x1/suba/in/m.txt", "w/x2/subb/i.txt" }));
    // The range pattern x<2-9> selects x2 but not x1.
    EXPECT_EQ(Set(Walk(Root + "/w/x<2-9>/", DefaultMask, false, "*")),
        (std::set<std::string> { "w/x2/j.txt", "w/x2/subc.txt" }));
    // Neither a pattern that matches nothing nor a missing path yields any result.
    EXPECT_TRUE(Walk(Root + "/nothing*/", DefaultMask, true, "*").empty());
    EXPECT_TRUE(Walk(Root + "/missing", DefaultMask, true, "*").empty());
}

TEST_F(DirSearchTest, StopsDescendingAtThirtyOneLevels)
{
    std::string rel = "deep";
    // Forty nested folders, each holding one file.
    for (int i = 1; i <= 40; ++i) {
        rel += "/l" + std::to_string(i);
        Touch(rel + "/f.txt");
    }
    int deepestFile = 0, deepestFolder = 0;
    for (const std::string& p : Walk(Root + "/deep", DefaultMask, true, "*.txt")) {
        // Counts slashes below deep/: "deep/l1/f.txt" and "deep/l1/" both give depth 1.
        int depth = static_cast<int>(std::count(p.begin(), p.end(), '/')) - 1; // below deep/
        if (p.back() == '/')
            deepestFolder = std::max(deepestFolder, depth);
        else
            deepestFile = std::max(deepestFile, depth);
    }
    // Thirty-one open levels: deep itself and l1..l30; l31 is listed but not entered.
    EXPECT_EQ(deepestFile, 30);
    EXPECT_EQ(deepestFolder, 31);
}

TEST_F(DirSearchTest, LinkedFoldersAreNotEnteredAndSpecialFilesSkipped)
{
    // sub2/loop points to sub and sub/up back to Root; entering up would repeat the tree without
    // end.
    fs::create_directory_symlink(fs::path(Root) / "sub", fs::path(Root) / "sub2" / "loop");
    fs::create_directory_symlink(Root, fs::path(Root) / "sub" / "up");
    fs::create_symlink(fs::path(Root) / "a.txt", fs::path(Root) / "sub2" / "alias.txt");
    // A link to nothing and a named pipe, both matching "*", must not be returned.
    fs::create_symlink(fs::path(Root) / "gone", fs::path(Root) / "sub2" / "dangling.txt");
    ASSERT_EQ(::mkfifo((Root + "/sub2/pipe.txt").c_str(), 0600), 0);
    auto found = Set(Walk(Root + "/sub2", DefaultMask, true, "*"));
    // The linked folder is listed but not entered (no sub2/loop/c.txt), while the file link is
    // returned like a file.
    EXPECT_EQ(found, (std::set<std::string> { "sub2/f.TXT", "sub2/loop/", "sub2/alias.txt" }));
    auto all = Walk(Root, DefaultMask, true, "*");
    // Listed once in the full walk, with nothing found through it.
    EXPECT_EQ(Set(all).count("sub/up/"), 1u);
    EXPECT_EQ(Set(all).count("sub/up/a.txt"), 0u);
}

} // namespace

// Stored-name and pattern-list rules of the writer.
#include "engine/vmCompressExRules.h"

#include <gtest/gtest.h>

namespace {

// One row of the stored-name table: the input path, the three rule flags, the list of relative
// prefixes and the expected stored name.
struct StoredCase {
    const char* path;
    bool storePaths, relative, volumes;
    std::vector<std::string> prefixes;
    const char* stored;
};

TEST(StoredName, Table)
{
    // With paths off only the file name is stored, so a folder stores as empty. With paths on the
    // leading slash is dropped unless volumes are kept. With relative paths on, a matching listed
    // prefix is cut off, and a path that matches none keeps its full form without the slash.
    const StoredCase cases[] = {
        { "/A/B.txt", false, false, false, {}, "B.txt" },
        { "/A/B.txt", true, false, false, {}, "A/B.txt" },
        { "/B.txt", true, false, false, {}, "B.txt" },
        { "/A/B.txt", true, false, true, {}, "/A/B.txt" },
        { "/A/X/B.txt", true, true, false, { "/A/" }, "X/B.txt" },
        { "/Other/B.txt", true, true, false, { "/A/" }, "Other/B.txt" },
        // Host paths are case-sensitive: /a/ is not a prefix of /A/X/.
        { "/A/X/B.txt", true, true, false, { "/a/" }, "A/X/B.txt" },
        { "/A/X/B.txt", true, true, false, { "/Q/", "/A/X/" }, "B.txt" },
        { "/A/X/", true, true, false, { "/A/" }, "X/" },
        { "/A/X/", false, false, false, {}, "" },
    };
    for (const StoredCase& c : cases) {
        TStoredNameRule r;
        r.StorePaths = c.storePaths;
        r.RelativePaths = c.relative;
        r.StoreVolumes = c.volumes;
        r.RelativePathList = c.prefixes;
        EXPECT_EQ(StoredNameFor(c.path, r), c.stored) << c.path;
    }
}

TEST(NormalizePath, CollapsesDotsAndNeverClimbsOut)
{
    EXPECT_EQ(NormalizePath("/a/./b//c/../d.txt"), "/a/b/d.txt");
    // Relative input is joined to the base, and ".." stops at the root, so "../../x" under /r ends
    // at /x.
    EXPECT_EQ(NormalizePath("../../x", "/r"), "/x");
    EXPECT_EQ(NormalizePath("sub/", "/r/"), "/r/sub/");
    EXPECT_EQ(NormalizePath("/.."), "/");
}

TEST(PatternList, FolderLinesMatchWholePathOthersTheName)
{
    // Pattern matching ignores case, unlike stored-name prefixes: A.TMP and /DATA match lower-case
    // patterns.
    const std::vector<std::string> list { "*.tmp", "/data/*" };
    EXPECT_TRUE(MatchesPatternList(list, "/x/y/A.TMP"));
    EXPECT_TRUE(MatchesPatternList(list, "/DATA/sub/f.txt"));
    // A pattern with a folder is anchored at the start of the path, so a data folder deeper down
    // does not match.
    EXPECT_FALSE(MatchesPatternList(list, "/other/data/f.txt"));
    EXPECT_FALSE(MatchesPatternList({}, "/a"));
    // A line with a folder never matches a bare file name.
    EXPECT_FALSE(MatchesPatternList({ "/data/*.zip" }, "a.zip"));
    EXPECT_TRUE(MatchesPatternList({ "*.zip" }, "a.zip"));
}

} // namespace

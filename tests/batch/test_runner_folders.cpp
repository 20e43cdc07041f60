// The runners' folder search: kinds, the start folder, hidden items, recursion, link loops.
#include "batch/FolderSearch.h"
#include "test_runner_support.h"

namespace {

using namespace rt;

TEST(RunnerFolderSearch, KindsStartFolderHiddenItemsAndRecursion)
{
    TScratch s;
    const std::string r = s.Work("r");
    WriteText(r + "/B.txt", "");
    WriteText(r + "/a.zip", "");
    WriteText(r + "/.hidden.txt", "");
    WriteText(r + "/sub/c.zip", "");
    WriteText(r + "/.git/objects/o.zip", "");
    fs::create_directories(r + "/sub/deep");
    // A link back up must not hold the search.
    fs::create_directory_symlink(r, r + "/sub/loop");

    auto rel = [&](std::vector<std::string> v) {
        for (std::string& p : v)
            p = p == r ? std::string(".") : p.substr(r.size() + 1);
        return v;
    };
    using V = std::vector<std::string>;
    // Files: hidden ones too, alphabetical within a folder, subfolders after.
    EXPECT_EQ(
        rel(FolderSearch(r, "*", fskFiles, true, false, false)), V({ ".hidden.txt", "a.zip", "B.txt" }));
    EXPECT_EQ(rel(FolderSearch(r, "*.zip", fskFiles, false, false, true)),
        V({ "a.zip", ".git/objects/o.zip", "sub/c.zip" }));
    // Folders: each once, hidden ones neither listed nor entered, links listed but not entered.
    EXPECT_EQ(
        rel(FolderSearch(r, "*", fskFolders, true, false, true)), V({ ".", "sub", "sub/deep", "sub/loop" }));
    EXPECT_EQ(rel(FolderSearch(r, "*", fskFolders, false, false, false)), V({ "sub" }));
    EXPECT_EQ(rel(FolderSearch(r, "*", fskFilesAndFolders, false, false, false)),
        V({ ".hidden.txt", "a.zip", "B.txt", "sub" }));
    EXPECT_TRUE(FolderSearch("  ", "*", fskFiles, true, false, true).empty());
    EXPECT_TRUE(FolderSearch(r + "/missing", "*", fskFiles, false, false, true).empty());
}

} // namespace

namespace {

TEST(RunnerItemPaths, MadeAbsoluteAgainstTheCurrentFolder)
{
    const std::string cwd = fs::current_path().string();
    using V = std::vector<std::string>;
    EXPECT_EQ(AbsoluteItemPaths({ "a.txt", "", "sub/../b/", "/x/y/", "/" }),
        V({ cwd + "/a.txt", cwd + "/b", "/x/y", "/" }));
}

} // namespace

// Folders by depth: the level count starts at the root, and the dialog only confirms with
// a root chosen.
#include "BatchQtTestSupport.h"

#include "batch/windows/AddFolderByDepthDlg.h"

#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

using FolderByDepth = BatchQtTest;

namespace {

void MakeTree(const std::string& root)
{
    for (const char* dir : { "a/x/deep", "a/y", "b", "c/z", ".hidden/h" })
        std::filesystem::create_directories(root + "/" + dir);
    WriteTextFile(root + "/file.txt", "not a folder");
    WriteTextFile(root + "/a/file.txt", "not a folder");
    std::filesystem::create_directory_symlink(root + "/a", root + "/link");
}

} // namespace

TEST_F(FolderByDepth, LevelsCountFromTheRoot)
{
    const std::string root = Path("root");
    MakeTree(root);
    using L = std::vector<std::string>;
    EXPECT_EQ(FoldersAtDepth(root, 2), (L { root + "/a", root + "/b", root + "/c" }));
    EXPECT_EQ(FoldersAtDepth(root + "/", 2), (L { root + "/a", root + "/b", root + "/c" }));
    EXPECT_EQ(FoldersAtDepth(root, 3), (L { root + "/a/x", root + "/a/y", root + "/c/z" }));
    EXPECT_EQ(FoldersAtDepth(root, 4), (L { root + "/a/x/deep" }));
    EXPECT_TRUE(FoldersAtDepth(root, 5).empty());
    EXPECT_TRUE(FoldersAtDepth(Path("missing"), 2).empty());
    EXPECT_TRUE(FoldersAtDepth("", 2).empty());
}

TEST_F(FolderByDepth, DialogAppendsTheFoldersOfTheChosenRoot)
{
    const std::string root = Path("root");
    MakeTree(root);
    SetSelectFolderHandler([&](const QString&, QWidget*) { return QString::fromStdString(root); });
    std::vector<std::string> list { "/kept/first" };
    WhenModal<TformAddFolderByDepthDlg>([](TformAddFolderByDepthDlg* dialog) {
        auto* ok = Child<QPushButton>(dialog, "OKBtn");
        EXPECT_FALSE(ok->isEnabled());
        EXPECT_EQ(Child<QSpinBox>(dialog, "SpinEdit1")->value(), 2);
        EXPECT_EQ(Child<QSpinBox>(dialog, "SpinEdit1")->minimum(), 2);
        Child<QToolButton>(dialog, "btnBrowse")->click();
        EXPECT_TRUE(ok->isEnabled());
        Child<QSpinBox>(dialog, "SpinEdit1")->setValue(3);
        ok->click();
    });
    ShowFolderByDepthDialog(list);
    EXPECT_EQ(
        list, (std::vector<std::string> { "/kept/first", root + "/a/x", root + "/a/y", root + "/c/z" }));

    WhenModal<TformAddFolderByDepthDlg>([](TformAddFolderByDepthDlg* dialog) { dialog->reject(); });
    ShowFolderByDepthDialog(list);
    EXPECT_EQ(list.size(), 4u);
}

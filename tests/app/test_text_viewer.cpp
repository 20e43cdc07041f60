// The text viewer window: binary files shown with dots, caption and menus, a missing file,
// and the temporary folder removed when the window closes.
#include "app/FastFileEdit.h"
#include "app/TextViewerDLG.h"
#include "lang/widgets/MessageBoxes.h"

#include "platform/PlatformTestSupport.h"

#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace {

QStringList Texts(const TLines& lines)
{
    QStringList texts;
    for (int i = 0; i < lines.Count(); ++i)
        texts.append(lines.Strings(i));
    return texts;
}

class TextViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageBoxHandler([this](const TMessageBoxRequest& request) {
            Messages.push_back(request.Text.toStdString());
            return IDOK;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHandler({});
        TTextViewerDLG::ExecHook = {};
    }
    QStringList Shown(const std::string& path)
    {
        TTextViewerDLG viewer;
        viewer.SetFileName(path);
        viewer.OpenFile();
        viewer.FinishLoading();
        return Texts(viewer.FastFileEdit1()->Lines());
    }

    TScratchFolder Dir;
    std::vector<std::string> Messages;
};

} // namespace

TEST_F(TextViewerTest, BinaryFilesShowDotsForControlAndNonAsciiBytes)
{
    // A byte below 6 in the first 8192 makes a binary: every byte of 128 or more and every
    // control byte but tab, CR and LF shows as a dot.
    WriteTextFile(Dir / "bin",
        std::string("\x00\x01"
                    "A\tB\xC3\xA9\x7F\r\nline\x1F\x05",
            16));
    EXPECT_TRUE(TTextViewerDLG::IsBinaryFile(Dir / "bin"));
    EXPECT_EQ(Shown(Dir / "bin"), QStringList({ "..A\tB..\x7F", "line.." }));

    // The same bytes after the first 8192 leave the file a text file.
    std::string late(8192, 'x');
    late += std::string("\x00\x01", 2);
    WriteTextFile(Dir / "late", late);
    EXPECT_FALSE(TTextViewerDLG::IsBinaryFile(Dir / "late"));
    EXPECT_EQ(Shown(Dir / "late").first().size(), 8194);

    // Byte 6 and above is text: UTF-8 shows as its characters.
    WriteTextFile(Dir / "text", "\x06 caf\xC3\xA9");
    EXPECT_FALSE(TTextViewerDLG::IsBinaryFile(Dir / "text"));
    EXPECT_EQ(Shown(Dir / "text"), QStringList({ QString::fromUtf8("\x06 caf\xC3\xA9") }));
    EXPECT_TRUE(Messages.empty());
}

TEST_F(TextViewerTest, CaptionMenusAndAMissingFile)
{
    TTextViewerDLG viewer;
    EXPECT_EQ(viewer.windowTitle(), "TextViewer");
    EXPECT_EQ(viewer.size(), QSize(696, 480));
    FastFileEdit* edit = viewer.FastFileEdit1();
    EXPECT_TRUE(edit->ReadOnly());
    EXPECT_FALSE(edit->WantTabs());
    EXPECT_FALSE(edit->AutoLineNum());
    EXPECT_EQ(edit->GutterWidth(), 0);
    EXPECT_EQ(edit->font().pixelSize(), 17);
    EXPECT_TRUE(edit->font().fixedPitch());
    QStringList menus;
    for (QAction* action : viewer.findChild<QMenuBar*>()->actions()) {
        menus.append(action->text());
        for (QAction* item : action->menu()->actions())
            menus.append(item->text());
    }
    EXPECT_EQ(menus, QStringList({ "&File", "E&xit", "&Help", "&About" }));

    viewer.SetFileName(Dir / "gone/a.txt");
    EXPECT_EQ(viewer.windowTitle(), "View - a.txt");
    EXPECT_FALSE(viewer.OpenFile());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0],
        "Cannot open file " + (Dir / "gone/a.txt") + ", it may be corrupted or require a password.");
}

TEST_F(TextViewerTest, ClosingRemovesTheFilesFolder)
{
    std::filesystem::create_directories(Dir / "TW0010");
    WriteTextFile(Dir / "TW0010/a.txt", "first\nsecond");
    QStringList seen;
    TTextViewerDLG::ExecHook = [&](TTextViewerDLG& viewer) { seen = Texts(viewer.FastFileEdit1()->Lines()); };
    TTextViewerDLG::ShowFile(nullptr, Dir / "TW0010/a.txt");
    EXPECT_EQ(seen, QStringList({ "first", "second" }));
    EXPECT_FALSE(std::filesystem::exists(Dir / "TW0010"));
    EXPECT_TRUE(std::filesystem::exists(Dir.Path()));
}

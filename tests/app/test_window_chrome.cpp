// The archive window's frame: menu titles in every language, the hint panel of the status
// bar, and a saved placement fitted into the screen.
#include "test_main_window_support.h"

#include "lang/LanguageFiles.h"
#include "platform/core/IniFile.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>

namespace {

// Collects the texts of only the visible actions of the menu bar; hidden actions are skipped.
QStringList MenuBarTitles(TForm1& window)
{
    QStringList titles;
    for (QAction* action : window.menuBar()->actions())
        if (action->isVisible())
            titles.append(action->text());
    return titles;
}

} // namespace

// A window built after each language is written as the default must show that language's titles,
// including the accelerator markers.
TEST_F(TMainWindowTest, MenuBarTitlesFollowTheLanguage)
{
    struct Case {
        const char* Language;
        QStringList Titles;
    };
    for (const Case& c : { Case { "English", { "&File", "&Batch", "&Action", "&Options", "&Help" } },
             Case { "Simplified Chinese", { "文件(&F)", "批处理(&B)", "操作(&A)", "选项(&O)", "帮助(&H)" } },
             Case { "Traditional Chinese",
                 { "檔案(&F)", "批次處理(&B)", "操作(&A)", "選項(&O)", "說明(&H)" } } }) {
        SCOPED_TRACE(c.Language);
        WriteDefaultLanguage(c.Language);
        TForm1 window;
        QStringList titles;
        // The menus are looked up by object name, which stays the same in every language, so only
        // their titles change.
        for (const char* name : { "File1", "Batch1", "Action1", "Options1", "Help1" })
            titles.append(window.findChild<QMenu*>(QString::fromLatin1(name))->title());
        EXPECT_EQ(titles, c.Titles);
        // What the menu bar draws is the menu's own action.
        for (const QString& title : MenuBarTitles(window))
            EXPECT_TRUE(c.Titles.contains(title)) << title.toStdString();
    }
    // Puts English back as the default so that windows built by later tests start in English.
    WriteDefaultLanguage("English");
}

TEST_F(TMainWindowTest, HintPanelTakesTheBarWhileAHintShows)
{
    TForm1 window;
    window.show();
    auto* hint = window.findChild<QLabel*>(QStringLiteral("HintPanel"));
    ASSERT_NE(hint, nullptr);
    auto showHint = [&](const QString& text) {
        QStatusTipEvent event(text);
        QCoreApplication::sendEvent(&window, &event);
    };
    // A status tip event with text shows the hint panel and hides the first status panel beneath
    // it.
    showHint(QStringLiteral("Open an archive"));
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), "Open an archive");
    EXPECT_FALSE(window.StatusPanel(0)->isVisible());

    // A load that ends while the hint is up (the mouse still on the Open button) leaves the
    // panels under it hidden instead of drawing the hint over them.
    CurStatus.ArchiveName = Fixture("01-infozip/methods.zip");
    // Reloading an archive while the hint is still showing must not make the panels visible again
    // or put a message in the status bar.
    window.ReloadArchive();
    EXPECT_TRUE(hint->isVisible());
    EXPECT_FALSE(window.StatusPanel(0)->isVisible());
    EXPECT_FALSE(window.StatusPanel(1)->isVisible());
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());

    // An empty status tip hides the hint and restores both panels; the second panel then shows the
    // totals of the loaded fixture.
    showHint(QString());
    EXPECT_FALSE(hint->isVisible());
    EXPECT_TRUE(window.StatusPanel(0)->isVisible());
    EXPECT_TRUE(window.StatusPanel(1)->isVisible());
    EXPECT_EQ(window.StatusPanel(1)->text(), "Total 7 file(s), 219 KB");
}

TEST_F(TMainWindowTest, PlacementFromALargerScreenIsFittedIntoThisOne)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        int Left, Top, Width, Height;
    };
    // The cases are a position far right and below the screen, one far left and above, and a size
    // three times the available area.
    for (const Case& c : { Case { 5000, 4000, 600, 400 }, Case { -3000, -2000, 600, 400 },
             Case { 10, 10, area.width() * 3, area.height() * 3 } }) {
        SCOPED_TRACE(testing::Message() << c.Left << "," << c.Top << " " << c.Width << "x" << c.Height);
        WriteSettingInteger(std::string(), "Form1", "Left", c.Left);
        WriteSettingInteger(std::string(), "Form1", "Top", c.Top);
        WriteSettingInteger(std::string(), "Form1", "Width", c.Width);
        WriteSettingInteger(std::string(), "Form1", "Height", c.Height);
        TForm1 window;
        const QRect placed(window.pos(), window.size());
        // The whole frame must lie inside the available area. The width is clamped to the area's
        // width, so 600 stays 600 while three times the width becomes exactly the area's width.
        EXPECT_TRUE(area.contains(placed))
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
        EXPECT_EQ(window.width(), std::min(c.Width, area.width()));
    }
}

// Every picture the windows ask the icon theme for is also in Tarnwell's compiled-in set, so a
// machine without an icon theme still shows each tool bar button and menu item with its picture.
#include "platform/desktop/ThemeIcons.h"
#include "test_main_window_support.h"

#include <QAction>
#include <QToolBar>
#include <QWidgetAction>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The icon names named in the program's forms ("iconset theme="), code (fromTheme) and the
// tool bar's table of choices (its first name, the one Tarnwell's own set must hold).
std::set<std::string> IconNamesInSources()
{
    const fs::path root = fs::path(TW_FIXTURES).parent_path().parent_path();
    const std::regex named(
        R"re((?:iconset theme="|fromTheme\((?:QStringLiteral\()?"|\{ ui->\w+, \{ ")([A-Za-z0-9_.-]+)")re");
    std::set<std::string> names;
    for (const char* layer : { "app", "batch", "lang", "platform" }) {
        for (const auto& entry : fs::recursive_directory_iterator(root / layer)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".ui" && ext != ".cpp" && ext != ".h"))
                continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string s = text.str();
            for (std::sregex_iterator it(s.begin(), s.end(), named), end; it != end; ++it)
                names.insert((*it)[1].str());
        }
    }
    return names;
}

// As on a machine whose icon theme holds none of the pictures.
class NoIconTheme : public TMainWindowTest {
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        FThemeName = QIcon::themeName();
        QIcon::setThemeName(QStringLiteral("tarnwell-test-no-such-theme"));
        InstallFallbackIcons();
    }
    void TearDown() override
    {
        QIcon::setThemeName(FThemeName);
        TMainWindowTest::TearDown();
    }
    QString FThemeName;
};

} // namespace

TEST(Icons, EveryNamedPictureHasACompiledInFallback)
{
    const std::set<std::string> names = IconNamesInSources();
    EXPECT_GE(names.size(), 10u) << "the scan found the forms' icons";
    for (const std::string& name : names)
        EXPECT_TRUE(HasFallbackIcon(QString::fromStdString(name)))
            << name << ": draw resources/icons/actions/" << name << ".svg";
    EXPECT_TRUE(HasFallbackIcon(QString::fromLatin1(ApplicationIconName)));
}

TEST_F(NoIconTheme, EveryToolBarButtonAndMenuItemShowsItsPicture)
{
    TForm1 window;
    int checked = 0;
    for (QToolBar* bar : window.findChildren<QToolBar*>()) {
        for (QAction* action : bar->actions()) {
            // Buttons only: separators and embedded widgets have no picture.
            if (action->isSeparator() || qobject_cast<QWidgetAction*>(action))
                continue;
            SCOPED_TRACE(action->objectName().toStdString());
            EXPECT_FALSE(action->icon().pixmap(32, 32).isNull());
            ++checked;
        }
    }
    // Menu items that name a picture get it too.
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->icon().name().isEmpty())
            continue;
        SCOPED_TRACE(action->objectName().toStdString());
        EXPECT_FALSE(action->icon().pixmap(16, 16).isNull());
        ++checked;
    }
    EXPECT_GT(checked, 0);
    EXPECT_FALSE(ApplicationIcon().pixmap(48, 48).isNull());
}

/*
 * Tests TvmLang on a real Qt window. It finds components by object name, looks up each listed
 * Component.Property path under its TranslationKey in the window's section of the current language
 * file, and writes the text into the matching Qt property: window title, label and button text,
 * combo items, tree and table headers, group titles and their radio buttons, and tab captions. It
 * also builds language menu items from the Languages folder. When an item is triggered it switches
 * the language and stores it. It calls the OnTranslate, OnBeforeTranslation and OnAfterTranslation
 * hooks, and a second TvmLang on the same window throws.
 */
#include "LangTestSupport.h"
#include "QtTestApp.h"

#include "lang/widgets/vmLang.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A small window in the shape the language files expect: components named as in the lists.
struct TTestWindow {
    QMainWindow window;
    QLabel* label;
    QPushButton* button;
    QComboBox* combo;
    QTreeWidget* tree;
    QTableView* table;
    // Two columns and no rows; only the horizontal header labels get translated.
    QStandardItemModel model { 0, 2 };
    QGroupBox* group;
    QTabWidget* tabs;
    // The Options menu. Its action, named MenuOptions, is what most tests pass to SetMainMenu.
    QMenu* options;

    TTestWindow()
    {
        // Matches the [TestDlg] section that LanguageText writes.
        window.setObjectName("TestDlg");
        window.setWindowTitle("Designed title");
        auto* central = new QWidget(&window);
        auto* layout = new QVBoxLayout(central);
        window.setCentralWidget(central);
        label = new QLabel("Designed label", central);
        label->setObjectName("Label1");
        button = new QPushButton("Designed button", central);
        button->setObjectName("Button1");
        combo = new QComboBox(central);
        combo->setObjectName("ComboBox1");
        combo->addItems({ "one", "two", "three" });
        tree = new QTreeWidget(central);
        // A QTreeWidget answers to the ListView1 paths. Its column 0 keeps "Name" because only
        // Columns[1] is listed.
        tree->setObjectName("ListView1");
        tree->setHeaderLabels({ "Name", "Size" });
        table = new QTableView(central);
        table->setObjectName("TableView1");
        model.setHorizontalHeaderLabels({ "Filename", "Path" });
        table->setModel(&model);
        group = new QGroupBox("Designed group", central);
        // The group's Caption becomes its title, and its Items are its radio buttons in order.
        group->setObjectName("RGUnzExtract");
        auto* groupLayout = new QVBoxLayout(group);
        for (const char* text : { "Always ask user", "Overwrite" })
            groupLayout->addWidget(new QRadioButton(text, group));
        tabs = new QTabWidget(central);
        auto* page = new QWidget;
        // The page, not the tab widget, carries the name; its Caption becomes the text of its tab.
        page->setObjectName("TabSheet1");
        tabs->addTab(page, "Designed page");
        for (QWidget* w : std::initializer_list<QWidget*> { label, button, combo, tree, table, group, tabs })
            layout->addWidget(w);
        options = window.menuBar()->addMenu("&Options");
        options->menuAction()->setObjectName("MenuOptions");
        options->addAction("Settings ...");
    }
};

// Label1.Missing names no property and NoSuchComponent names no component. Both are listed and
// present in the file, yet the tests expect every other text to arrive.
const QStringList kPaths
    = { "TestDlg.Caption", "Label1.Caption", "Button1.Caption", "Button1.Hint", "ComboBox1.Items[1]",
          "ListView1.Columns[1].Caption", "TableView1.Columns[0].Caption", "RGUnzExtract.Caption",
          "RGUnzExtract.Items[1]", "TabSheet1.Caption", "Label1.Missing", "NoSuchComponent.Caption" };

// Builds a language file whose value for each path is the word, a space and the path. For example,
// word "de" stores "de Label1.Caption" under the key of Label1.Caption. A non-empty selector shows
// up in the submenu caption, as in "&Language (Sprache)".
std::string LanguageText(const std::string& word, const std::string& selector = "")
{
    std::string text
        = "[Common]\nLanguage=" + word + " language\nLanguageSelector=" + selector + "\n[TestDlg]\n";
    for (const QString& path : kPaths)
        text += TranslationKey(path.toStdString()) + "=" + word + " " + path.toStdString() + "\n";
    // An empty value keeps the designed text.
    text += TranslationKey("Label1.Caption") + "x=\n";
    return text;
}

class TvmLangTest : public LangTest { };

TEST_F(TvmLangTest, TranslatesAndRetranslatesAWindow)
{
    AddLanguageFile("Deutsch", LanguageText("de", "Sprache"));
    AddLanguageFile("Francais", LanguageText("fr"));
    WriteDefaultLanguage("Deutsch");
    TTestWindow w;
    // With only the window and the paths given, TvmLang translates at construction.
    // OnTranslateMayChangeTheText passes false and sees no translation until Translate is called.
    auto* lang = new TvmLang(&w.window, kPaths);
    EXPECT_EQ(lang->CurrentLanguage(), "Deutsch");
    EXPECT_EQ(lang->SubmenuCaption(), "&Language (Sprache)");

    // Parts that are not listed, combo item 0 and tree column 0, keep their designed texts; the
    // Hint path fills both the tool tip and the status tip.
    auto check = [&](const QString& word) {
        EXPECT_EQ(w.window.windowTitle(), word + " TestDlg.Caption");
        EXPECT_EQ(w.label->text(), word + " Label1.Caption");
        EXPECT_EQ(w.button->text(), word + " Button1.Caption");
        EXPECT_EQ(w.button->toolTip(), word + " Button1.Hint");
        EXPECT_EQ(w.button->statusTip(), word + " Button1.Hint");
        EXPECT_EQ(w.combo->itemText(0), "one");
        EXPECT_EQ(w.combo->itemText(1), word + " ComboBox1.Items[1]");
        EXPECT_EQ(w.tree->headerItem()->text(0), "Name");
        EXPECT_EQ(w.tree->headerItem()->text(1), word + " ListView1.Columns[1].Caption");
        EXPECT_EQ(w.model.headerData(0, Qt::Horizontal).toString(), word + " TableView1.Columns[0].Caption");
        EXPECT_EQ(w.group->title(), word + " RGUnzExtract.Caption");
        EXPECT_EQ(w.group->findChildren<QRadioButton*>()[1]->text(), word + " RGUnzExtract.Items[1]");
        EXPECT_EQ(w.tabs->tabText(0), word + " TabSheet1.Caption");
    };
    check("de");
    // A second Translate must leave exactly the same texts.
    lang->Translate();
    check("de");

    // Switching from the menu retranslates the open window and remembers the language.
    lang->SetMainMenu(w.options->menuAction());
    // One item per Languages file, showing that file's Language value; the current language is
    // checked.
    QList<QAction*> items = lang->LanguageItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "de language");
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[1]->isChecked());
    QMenu* submenu = w.options->findChild<QMenu*>("LanguageSubmenu");
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(submenu->title(), "&Language (Sprache)");
    EXPECT_EQ(w.options->actions().size(), 3); // designed item, separator, submenu

    items[1]->trigger();
    check("fr");
    EXPECT_EQ(ReadDefaultLanguage(), "Francais");
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_FALSE(items[0]->isChecked());
    // Francais has no LanguageSelector, so the submenu caption has no parenthesis.
    EXPECT_EQ(submenu->title(), "&Language");
    lang->Translate();
    check("fr");
}

TEST_F(TvmLangTest, OnTranslateMayChangeTheText)
{
    AddLanguageFile("Deutsch", LanguageText("de"));
    WriteDefaultLanguage("Deutsch");
    TTestWindow w;
    auto* lang = new TvmLang(&w.window, kPaths, false);
    QStringList seen;
    lang->OnTranslate
        = [&](TvmLang*, QObject* component, const QString& property, const QString& old, QString& value) {
              seen << component->objectName() + "." + property + ":" + old;
              value = value.toUpper();
          };
    int before = 0, after = 0;
    lang->OnBeforeTranslation = [&] { ++before; };
    lang->OnAfterTranslation = [&] { ++after; };
    EXPECT_EQ(w.label->text(), "Designed label"); // not translated on its own
    lang->Translate();
    EXPECT_EQ(w.label->text(), "DE LABEL1.CAPTION");
    EXPECT_TRUE(seen.contains("Label1.Caption:Designed label"));
    EXPECT_TRUE(seen.contains("TestDlg.Caption:Designed title"));
    // Each hook fires once for the single Translate call.
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
}

TEST_F(TvmLangTest, BuiltInLanguageWithoutLanguagesFolder)
{
    WriteDefaultLanguage("german"); // no such file: English is built in
    TTestWindow w;
    auto* lang = new TvmLang(&w.window, kPaths);
    // The unknown stored name is replaced by English in the store as well.
    EXPECT_EQ(lang->CurrentLanguage(), "English");
    EXPECT_EQ(ReadDefaultLanguage(), "English");
    EXPECT_EQ(w.label->text(), "Designed label"); // no [TestDlg] section: the window stays as designed
    lang->SetMainMenu(w.options->menuAction());
    lang->SetPopupMenu(w.options);
    // Without a Languages folder no items are made. The Options menu keeps only its designed item,
    // with no separator or submenu.
    EXPECT_TRUE(lang->LanguageItems().isEmpty());
    EXPECT_EQ(w.options->actions().size(), 1);

    // The same window already has a TvmLang. The constructor throws with the message checked
    // below, and TvmLang::Of still returns the first one.
    EXPECT_THROW(TvmLang second(&w.window), std::runtime_error);
    try {
        TvmLang third(&w.window);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Only one TvmLang allowed!");
    }
    EXPECT_EQ(TvmLang::Of(&w.window), lang);
}

TEST_F(TvmLangTest, ItemsGoAfterAMenuItemWithoutSubmenu)
{
    AddLanguageFile("Deutsch", LanguageText("de"));
    AddLanguageFile("english", "[Common]\nLanguage=English\n");
    WriteDefaultLanguage("English"); // no English.lng: the built-in English
    TTestWindow w;
    QAction* settings = w.options->actions().first();
    QAction* last = w.options->addAction("Last");
    auto* lang = new TvmLang(&w.window, kPaths);
    // With no submenu and no separator, the items go straight after the settings item and before
    // the later Last item.
    lang->SetUseSubmenu(false);
    lang->SetInsertMenuSeparator(false);
    lang->SetMainMenu(settings);
    QList<QAction*> actions = w.options->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[1]->text(), "de language");
    EXPECT_FALSE(actions[1]->isChecked());
    EXPECT_EQ(actions[2]->text(), "English");
    EXPECT_TRUE(actions[2]->isChecked()); // the main menu compares names ignoring case
    EXPECT_EQ(actions[3], last);

    actions[1]->trigger();
    EXPECT_EQ(w.label->text(), "de Label1.Caption");
    EXPECT_EQ(w.options->title(), "&Options"); // the window's own menu keeps its caption
    EXPECT_EQ(ReadDefaultLanguage(), "Deutsch");
    // Choosing the language that is current changes nothing but the check marks.
    w.label->setText("changed");
    actions[1]->trigger();
    EXPECT_EQ(w.label->text(), "changed");
    EXPECT_TRUE(actions[1]->isChecked());
    EXPECT_FALSE(actions[2]->isChecked());
}

} // namespace

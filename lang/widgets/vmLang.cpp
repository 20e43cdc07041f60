#include "lang/widgets/vmLang.h"

#include "lang/TextUtil.h"
#include "platform/core/AppFolders.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBox>
#include <QTreeView>
#include <QTreeWidget>
#include <stdexcept>

namespace {

QWidget* CheckOwner(QWidget* owner)
{
    if (owner && TvmLang::Of(owner))
        throw std::runtime_error("Only one TvmLang allowed!");
    return owner;
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The Qt property that stands for a property name of the language files, when the object
// has it and it can be written.
QMetaProperty WritableProperty(QObject* object, const char* name)
{
    const QMetaObject* meta = object->metaObject();
    int index = meta->indexOfProperty(name);
    if (index < 0)
        return QMetaProperty();
    QMetaProperty property = meta->property(index);
    return property.isWritable() ? property : QMetaProperty();
}

// A page of a tab widget or tool box carries its caption in its container.
bool SetPageCaption(QObject* object, const QString& value, QString* oldValue)
{
    auto* page = qobject_cast<QWidget*>(object);
    if (!page || !page->parentWidget())
        return false;
    QWidget* parent = page->parentWidget();
    if (auto* stack = qobject_cast<QStackedWidget*>(parent)) {
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
            int index = tabs->indexOf(page);
            if (index < 0)
                return false;
            if (oldValue)
                *oldValue = tabs->tabText(index);
            else
                tabs->setTabText(index, value);
            return true;
        }
    }
    // QToolBox keeps its pages inside scroll areas; walk up a few levels to find it.
    for (QWidget* w = parent; w; w = w->parentWidget()) {
        if (auto* box = qobject_cast<QToolBox*>(w)) {
            int index = box->indexOf(page);
            if (index < 0)
                return false;
            if (oldValue)
                *oldValue = box->itemText(index);
            else
                box->setItemText(index, value);
            return true;
        }
    }
    return false;
}

// The Qt property names that stand for a caption, hint or other text of the files.
QList<QByteArray> QtPropertiesFor(QObject* object, const QString& name, bool isOwner)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (SameName(name, "Caption")) {
        // A menu is a pop-up window of its own, but its caption is the title the menu bar
        // shows, not a window title.
        if (qobject_cast<QGroupBox*>(object) || qobject_cast<QMenu*>(object))
            return { "title" };
        if (isOwner || (widget && widget->isWindow()) || qobject_cast<QDockWidget*>(object))
            return { "windowTitle" };
        for (const char* candidate : { "text", "title", "windowTitle" })
            if (WritableProperty(object, candidate).isValid())
                return { candidate };
        return {};
    }
    if (SameName(name, "Hint"))
        return { "toolTip", "statusTip" };
    if (SameName(name, "Text")) {
        for (const char* candidate : { "text", "plainText", "currentText", "title" })
            if (WritableProperty(object, candidate).isValid())
                return { candidate };
        return {};
    }
    // Other names map to the Qt property of the same name ("PlaceholderText" ->
    // "placeholderText"), when there is one.
    QString qtName = name;
    if (!qtName.isEmpty())
        qtName[0] = qtName[0].toLower();
    return { qtName.toLatin1() };
}

void ReplaceLine(QStringList& lines, int index, const QString& value)
{
    if (index < lines.size())
        lines[index] = value;
    else if (lines.isEmpty() && index == 0)
        lines.append(value);
}

} // namespace

TvmLang::TvmLang(QWidget* owner, bool autoTranslate)
    : QObject(CheckOwner(owner))
    , FOwner(owner)
{
    Init(nullptr, autoTranslate);
}

TvmLang::TvmLang(QWidget* owner, const QStringList& langProperties, bool autoTranslate)
    : QObject(CheckOwner(owner))
    , FOwner(owner)
{
    Init(&langProperties, autoTranslate);
}

TvmLang::~TvmLang() = default;

void TvmLang::Init(const QStringList* langProperties, bool autoTranslate)
{
    setObjectName(QStringLiteral("vmLang"));
    if (langProperties) {
        FLangProperties = *langProperties;
    } else if (FOwner) {
        for (const std::string& path : BuiltinPropertyList(FOwner->objectName().toStdString()))
            FLangProperties.append(QString::fromStdString(path));
    }
    LoadCurrentLanguage(FLanguage);
    FAutoTranslate = autoTranslate;
    if (FAutoTranslate && FOwner)
        Translate();
}

TvmLang* TvmLang::Of(QWidget* owner)
{
    return owner ? owner->findChild<TvmLang*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QString TvmLang::About() const
{
    return QStringLiteral("Puts the texts of the current language on a window and switches the language.");
}

QString TvmLang::ExeName() const
{
    return QString::fromStdString(ExecutablePath());
}

void TvmLang::SetAutoTranslate(bool value)
{
    if (value == FAutoTranslate)
        return;
    FAutoTranslate = value;
    BuildLanguageMenus();
}

void TvmLang::SetInsertMenuSeparator(bool value)
{
    if (value == FInsertMenuSeparator)
        return;
    FInsertMenuSeparator = value;
    BuildLanguageMenus();
}

void TvmLang::SetUseSubmenu(bool value)
{
    if (value == FUseSubmenu)
        return;
    FUseSubmenu = value;
    BuildLanguageMenus();
}

void TvmLang::SetMainMenu(QAction* value)
{
    if (value == FMainMenu)
        return;
    FMainMenu = value;
    BuildLanguageMenus();
}

void TvmLang::SetPopupMenu(QMenu* value)
{
    if (value == FPopupMenu)
        return;
    FPopupMenu = value;
    BuildLanguageMenus();
}

QList<QAction*> TvmLang::LanguageItems() const
{
    QList<QAction*> items;
    for (const auto& list : { FMainItems, FPopupItems })
        for (const QPointer<QAction>& item : list)
            if (item)
                items.append(item);
    return items;
}

// ---- translation ----------------------------------------------------------------------

void TvmLang::Translate()
{
    if (!FOwner)
        return;
    if (OnBeforeTranslation)
        OnBeforeTranslation();
    std::string section = FOwner->objectName().toStdString();
    for (const QString& line : FLangProperties) {
        if (line.trimmed().isEmpty())
            continue;
        std::string key = TranslationKey(line.toStdString());
        QString value = QString::fromStdString(FLanguage.Store.ReadString(section, key, std::string()));
        ApplyValue(line, value);
    }
    if (OnAfterTranslation)
        OnAfterTranslation();
    ApplyFont();
}

void TvmLang::ApplyFont()
{
    // There is no character set to choose in Qt; the name and size apply when the file
    // names them (the built-in files keep the desktop's font).
    QFont font = FOwner->font();
    bool changed = false;
    QString name = FontName().trimmed();
    if (!name.isEmpty() && QFontDatabase::hasFamily(name)) {
        font.setFamily(name);
        changed = true;
    }
    if (FLanguage.Font.SizeGiven && FLanguage.Font.Size > 0) {
        font.setPointSize(FLanguage.Font.Size);
        changed = true;
    }
    if (changed)
        FOwner->setFont(font);
}

QObject* TvmLang::FindOwned(QObject* from, const QString& name) const
{
    const QList<QObject*> children = from->findChildren<QObject*>();
    for (QObject* child : children)
        if (SameName(child->objectName(), name))
            return child;
    return nullptr;
}

void TvmLang::ApplyValue(const QString& path, const QString& value)
{
    if (path.trimmed().isEmpty() || value.trimmed().isEmpty())
        return;
    if (path.contains('[') || path.contains(']')) {
        ApplyIndexed(path, value);
        return;
    }
    QObject* current = FOwner;
    QString rest = path;
    while (current && rest.contains('.')) {
        int dot = rest.indexOf('.');
        QString part = rest.left(dot).trimmed();
        rest = rest.mid(dot + 1);
        current = SameName(current->objectName(), part) ? current : FindOwned(current, part);
    }
    if (!current)
        return;
    QString propertyName = rest.trimmed();
    bool isOwner = current == FOwner;
    QString newValue = value;

    // Captions of tab and tool-box pages live in their container.
    QString pageCaption;
    bool isPage
        = !isOwner && SameName(propertyName, "Caption") && SetPageCaption(current, QString(), &pageCaption);
    const QList<QByteArray> qtNames
        = isPage ? QList<QByteArray>() : QtPropertiesFor(current, propertyName, isOwner);

    if (OnTranslate) {
        QString oldValue = pageCaption;
        if (!isPage && !qtNames.isEmpty())
            oldValue = current->property(qtNames.first().constData()).toString();
        OnTranslate(this, current, propertyName, oldValue, newValue);
    }
    if (isPage) {
        SetPageCaption(current, newValue, nullptr);
        return;
    }
    for (const QByteArray& qtName : qtNames) {
        QMetaProperty property = WritableProperty(current, qtName.constData());
        if (!property.isValid())
            continue;
        switch (property.metaType().id()) {
        case QMetaType::QString:
            property.write(current, newValue);
            break;
        case QMetaType::Int: {
            bool ok = false;
            int number = newValue.trimmed().toInt(&ok);
            property.write(current, ok ? number : 0);
            break;
        }
        default:
            break; // other kinds are left alone
        }
    }
}

namespace {

// "Items[n]": lines of a string list, or captions of list items; a radio group's items are the
// radio buttons inside it, in order.
void SetIndexedItem(QObject* component, int index, const QString& value)
{
    if (auto* combo = qobject_cast<QComboBox*>(component)) {
        if (index < combo->count())
            combo->setItemText(index, value);
        else if (combo->count() == 0 && index == 0)
            combo->addItem(value);
    } else if (auto* list = qobject_cast<QListWidget*>(component)) {
        bool sorted = list->isSortingEnabled();
        list->setSortingEnabled(false);
        if (index < list->count())
            list->item(index)->setText(value);
        else if (list->count() == 0 && index == 0)
            list->addItem(value);
        list->setSortingEnabled(sorted);
    } else if (auto* tree = qobject_cast<QTreeWidget*>(component)) {
        if (QTreeWidgetItem* item = tree->topLevelItem(index))
            item->setText(0, value);
    } else if (auto* group = qobject_cast<QGroupBox*>(component)) {
        const QList<QRadioButton*> buttons = group->findChildren<QRadioButton*>();
        if (index < buttons.size())
            buttons[index]->setText(value);
    }
}

template <class TEdit> void SetEditLine(TEdit* edit, int index, const QString& value)
{
    QStringList lines = edit->toPlainText().split('\n');
    if (edit->toPlainText().isEmpty())
        lines.clear();
    ReplaceLine(lines, index, value);
    edit->setPlainText(lines.join('\n'));
}

// "Lines[n]": one line of a memo.
void SetIndexedLine(QObject* component, int index, const QString& value)
{
    if (auto* memo = qobject_cast<QPlainTextEdit*>(component))
        SetEditLine(memo, index, value);
    else if (auto* rich = qobject_cast<QTextEdit*>(component))
        SetEditLine(rich, index, value);
}

// "Tabs[n]": a tab's caption.
void SetIndexedTab(QObject* component, int index, const QString& value)
{
    if (auto* tabs = qobject_cast<QTabWidget*>(component)) {
        if (index < tabs->count())
            tabs->setTabText(index, value);
    } else if (auto* bar = qobject_cast<QTabBar*>(component)) {
        if (index < bar->count())
            bar->setTabText(index, value);
    }
}

// "Columns[n].Caption": a column caption of a list view or table.
void SetColumnCaption(QObject* component, int index, const QString& value)
{
    if (auto* tree = qobject_cast<QTreeWidget*>(component)) {
        if (index < tree->columnCount())
            tree->headerItem()->setText(index, value);
    } else if (auto* table = qobject_cast<QTableWidget*>(component)) {
        if (index < table->columnCount()) {
            if (QTableWidgetItem* header = table->horizontalHeaderItem(index))
                header->setText(value);
            else
                table->setHorizontalHeaderItem(index, new QTableWidgetItem(value));
        }
    } else if (auto* view = qobject_cast<QAbstractItemView*>(component)) {
        QAbstractItemModel* model = view->model();
        if (model && index < model->columnCount()
            && model->headerData(index, Qt::Horizontal, Qt::DisplayRole).toString() != value)
            model->setHeaderData(index, Qt::Horizontal, value, Qt::DisplayRole);
    }
}

// "Panels[n].Text": a status bar panel.
void SetPanelText(QObject* component, int index, const QString& value)
{
    if (auto* bar = qobject_cast<QStatusBar*>(component)) {
        const QList<QLabel*> panels = bar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        if (index < panels.size())
            panels[index]->setText(value);
    }
}

} // namespace

void TvmLang::ApplyIndexed(const QString& path, const QString& value)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*([^.\\[\\]]+)\\.([^.\\[\\]]+)\\[([^\\]]*)\\]\\s*(?:\\.(.+))?$"));
    QRegularExpressionMatch match = pattern.match(path);
    if (!match.hasMatch())
        return;
    QObject* component = FindOwned(FOwner, match.captured(1).trimmed());
    if (!component)
        return;
    QString property = match.captured(2).trimmed();
    bool ok = false;
    int index = match.captured(3).trimmed().toInt(&ok);
    if (!ok)
        index = 0;
    if (index < 0)
        return;
    QString sub = match.captured(4).trimmed();

    if (sub.isEmpty()) {
        if (SameName(property, "Items"))
            SetIndexedItem(component, index, value);
        else if (SameName(property, "Lines"))
            SetIndexedLine(component, index, value);
        else if (SameName(property, "Tabs"))
            SetIndexedTab(component, index, value);
    } else if (SameName(property, "Columns") && SameName(sub, "Caption")) {
        SetColumnCaption(component, index, value);
    } else if (SameName(property, "Panels") && SameName(sub, "Text")) {
        SetPanelText(component, index, value);
    }
}

// ---- language menu --------------------------------------------------------------------

void TvmLang::BuildItems(QWidget* container, QAction* before, QList<QPointer<QAction>>& items,
    QPointer<QMenu>& submenu, bool ignoreCase)
{
    const std::vector<std::string> files = ListLanguageFiles();
    if (files.empty())
        return;
    QWidget* target = container;
    if (FInsertMenuSeparator) {
        auto* separator = new QAction(container);
        separator->setSeparator(true);
        container->insertAction(before, separator);
    }
    if (FUseSubmenu) {
        submenu = new QMenu(SubmenuCaption(), container);
        submenu->setObjectName(QStringLiteral("LanguageSubmenu"));
        container->insertAction(before, submenu->menuAction());
        target = submenu;
        before = nullptr;
    }
    QString current = CurrentLanguage();
    for (const std::string& file : files) {
        QString path = QString::fromStdString(file);
        QString name = QString::fromStdString(LanguageNameOfFile(file));
        TQuickIni ini;
        QString caption = name;
        if (LoadLanguageFile(file, ini))
            caption = QString::fromStdString(ini.ReadString("Common", "Language", name.toStdString()));
        auto* item = new QAction(caption, target);
        item->setCheckable(true);
        item->setToolTip(path);
        item->setStatusTip(path);
        item->setData(path);
        item->setChecked(name.compare(current, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0);
        connect(item, &QAction::triggered, this, [this, item] { LanguageMenuClick(item); });
        target->insertAction(before, item);
        items.append(item);
    }
}

void TvmLang::BuildLanguageMenus()
{
    if (FMainMenu && !FMainItemsMade) {
        QWidget* container = nullptr;
        QAction* before = nullptr;
        QMenu* own = FMainMenu->menu();
        if (own && !own->actions().isEmpty()) {
            container = own;
        } else {
            // Right after the item in the menu or menu bar that holds it.
            for (QObject* holder : FMainMenu->associatedObjects()) {
                if (qobject_cast<QMenu*>(holder) || qobject_cast<QMenuBar*>(holder)) {
                    container = static_cast<QWidget*>(holder);
                    break;
                }
            }
            if (container) {
                const QList<QAction*> actions = container->actions();
                int at = actions.indexOf(FMainMenu.data());
                before = (at >= 0 && at + 1 < actions.size()) ? actions[at + 1] : nullptr;
            }
        }
        if (container) {
            FMainItemsMade = true;
            BuildItems(container, before, FMainItems, FMainSubmenu, true);
        }
    }
    if (FPopupMenu && !FPopupItemsMade) {
        FPopupItemsMade = true;
        BuildItems(FPopupMenu, nullptr, FPopupItems, FPopupSubmenu, false);
    }
}

void TvmLang::LanguageMenuClick(QAction* item)
{
    if (!item)
        return;
    QString path = item->data().toString();
    for (QAction* other : LanguageItems())
        other->setChecked(other->data().toString() == path);
    QString name = QFileInfo(path).completeBaseName();
    if (name == CurrentLanguage() || !QFileInfo(path).isFile())
        return;
    if (!LoadLanguageFromFile(FLanguage, path.toStdString()))
        return;
    WriteDefaultLanguage(FLanguage.Name);
    Translate();
    // Only the language submenus are renamed: without a submenu the items sit in a menu
    // of the window's own, whose caption must stay.
    for (QMenu* submenu : { FMainSubmenu.data(), FPopupSubmenu.data() })
        if (submenu)
            submenu->setTitle(SubmenuCaption());
}

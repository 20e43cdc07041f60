/*
 * Keeps an ordered, duplicate-free list of paths, capped at FMaximum, and mirrors it into menus.
 * Every change to the list or to a display setting runs BuildMenus. BuildMenus removes all the
 * actions the list made earlier, tracked in FMenuItems, then adds fresh ones to the file menu and
 * the pop-up menu. The list is stored in an INI section as F0, F1, … entries. Load replaces the
 * list from that section and is called whenever the storage name, key or display mode changes.
 * Save writes the section back, and the destructor calls it when AutoSave is set. A click on a
 * file item goes to OnMRUItemClick with the item's path.
 */
#include "app/vmMRUFileList.h"

#include "lang/DLogFile.h"
#include "lang/SettingsLocation.h"
#include "platform/core/IniFile.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>

TMRUMenuItem::TMRUMenuItem(TvmMRUFileList* owner, int itemNumber, const QString& caption, QObject* parent)
    : QAction(caption, parent)
    , FOwner(owner)
    , FItemNumber(itemNumber)
    , FFullCaption(caption)
{
}

QString MRUAccelerator(int j)
{
    // Thirty-six characters, so positions 0 to 35 get an accelerator and any other j gets an empty
    // prefix.
    static const char digits[] = "1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (j < 0 || j >= 36)
        return {};
    return QStringLiteral("&") + QLatin1Char(digits[j]) + QLatin1Char(' ');
}

QString ShortenPath(const QString& path, int maxWidth, const std::function<int(const QString&)>& width)
{
    if (maxWidth <= 0)
        return path;
    // Linux paths have no drive; the root "/" plays its part, so the last steps drop it.
    int slash = path.lastIndexOf(QLatin1Char('/'));
    QString folder = slash >= 0 ? path.left(slash + 1) : QString();
    const QString name = slash >= 0 ? path.mid(slash + 1) : path;
    static const QString dots = QStringLiteral(".../");
    // Each pass removes one more leading folder, and the loop stops at the first form that fits or
    // when only the name is left.
    while (width(folder + name) > maxWidth && !folder.isEmpty()) {
        // The last step for an absolute path drops the root, turning "/.../" into ".../"; the next
        // pass then clears the folder.
        if (folder == QStringLiteral("/.../")) {
            folder = dots;
            continue;
        }
        QString lead;
        QString rest = folder;
        if (rest.startsWith(QLatin1Char('/'))) {
            lead = QStringLiteral("/");
            rest = rest.mid(1);
        }
        if (rest.startsWith(dots))
            rest = rest.mid(dots.size());
        int next = rest.indexOf(QLatin1Char('/'));
        if (next < 0) {
            folder.clear();
            continue;
        }
        rest = rest.mid(next + 1);
        // A relative path whose last folder is removed gets an empty folder, not ".../": a/b.zip
        // shortens straight to b.zip.
        folder = (lead.isEmpty() && rest.isEmpty()) ? QString() : lead + dots + rest;
    }
    return folder + name;
}

TvmMRUFileList::TvmMRUFileList(QObject* parent)
    : QObject(parent)
{
}

TvmMRUFileList::~TvmMRUFileList()
{
    // Save can throw from file writing, and the catch keeps the exception from leaving the
    // destructor.
    if (FAutoSave) {
        try {
            Save();
        } catch (...) {
            // A destructor lets nothing out; the list is as it was on disk.
            LogHandledException("saving the recent-file list");
        }
    }
    RemoveMenuItems();
}

void TvmMRUFileList::SetMaximum(int value)
{
    // Clamped to 0..255; the list is trimmed and the menus rebuilt only when the new maximum is
    // below the current count.
    FMaximum = value < 0 ? 0 : (value > 255 ? 255 : value);
    if (FItems.size() > FMaximum) {
        Trim();
        BuildMenus();
    }
}

void TvmMRUFileList::SetAddToTop(bool value)
{
    FAddToTop = value;
    BuildMenus();
}

void TvmMRUFileList::SetFileMenu(QMenu* menu)
{
    RemoveMenuItems();
    FFileMenu = menu;
    BuildMenus();
}

void TvmMRUFileList::SetPopupMenu(QMenu* menu)
{
    RemoveMenuItems();
    FPopupMenu = menu;
    BuildMenus();
}

void TvmMRUFileList::SetUseSubmenu(bool value)
{
    FUseSubmenu = value;
    BuildMenus();
}

void TvmMRUFileList::SetInsertSeparator(bool value)
{
    FInsertSeparator = value;
    BuildMenus();
}

void TvmMRUFileList::SetSubmenuName(const QString& value)
{
    FSubmenuName = value;
    BuildMenus();
}

void TvmMRUFileList::SetShowClearItem(bool value)
{
    FShowClearItem = value;
    BuildMenus();
}

void TvmMRUFileList::SetShowRemoveObsolete(bool value)
{
    FShowRemoveObsolete = value;
    BuildMenus();
}

void TvmMRUFileList::SetClearItemName(const QString& value)
{
    FClearItemName = value;
    BuildMenus();
}

void TvmMRUFileList::SetRemoveObsoleteName(const QString& value)
{
    FRemoveObsoleteName = value;
    BuildMenus();
}

void TvmMRUFileList::SetMaxCaptionWidth(int value)
{
    FMaxCaptionWidth = value < 0 ? 0 : value;
    BuildMenus();
}

void TvmMRUFileList::SetMRUDisplay(TMRUDisplay value)
{
    FMRUDisplay = value;
    // Reloading replaces the in-memory list with what is on disk, so changes not yet saved are
    // lost here and in the two setters below.
    Load();
}

void TvmMRUFileList::SetAutoSaveName(const QString& value)
{
    static const QString forbidden = QStringLiteral("<>|\"");
    bool bad = value.size() > 255;
    for (QChar c : value)
        if (c.unicode() < 32 || forbidden.contains(c))
            bad = true;
    // The check runs before assignment, so a rejected name leaves the stored name and the list
    // untouched.
    if (bad)
        throw EMruFileError("Invalid Filename: " + value.toStdString() + "!");
    FAutoSaveName = value;
    Load();
}

void TvmMRUFileList::SetAutoSaveKey(const QString& value)
{
    FAutoSaveKey = value;
    Load();
}

QString TvmMRUFileList::StorageFile() const
{
    const QString name = FAutoSaveName.trimmed();
    if (name.isEmpty() || name.compare(QStringLiteral("APPNAME.INI"), Qt::CaseInsensitive) == 0)
        return QString::fromStdString(SettingsFile());
    if (name.startsWith(QLatin1Char('/')))
        return name;
    return QString::fromStdString(SettingsFolder()) + name;
}

void TvmMRUFileList::Trim()
{
    while (FItems.size() > FMaximum) {
        // The far end holds the oldest entry: the last one when new paths go on top, the first
        // otherwise.
        if (FAddToTop)
            FItems.removeLast();
        else
            FItems.removeFirst();
    }
}

void TvmMRUFileList::AddItem(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    // Host paths are case-sensitive: a.zip and A.zip are two archives.
    int at = FItems.indexOf(fileName);
    // A path already listed only moves to the near end; the count is unchanged, so no trim is
    // needed.
    if (at >= 0)
        FItems.move(at, FAddToTop ? 0 : FItems.size() - 1);
    else {
        if (FAddToTop)
            FItems.prepend(fileName);
        else
            FItems.append(fileName);
        Trim();
    }
    BuildMenus();
}

void TvmMRUFileList::RemoveItem(const QString& fileName)
{
    int at = FItems.indexOf(fileName);
    if (at < 0)
        return;
    FItems.removeAt(at);
    BuildMenus();
}

void TvmMRUFileList::ClearList()
{
    RemoveMenuItems();
    FItems.clear();
}

void TvmMRUFileList::RemoveObsolete()
{
    bool changed = false;
    // Walking backwards lets removeAt shift only entries that have already been checked.
    for (int i = FItems.size() - 1; i >= 0; --i) {
        bool remove = false;
        if (OnRemoveObsolete)
            OnRemoveObsolete(this, FItems[i], remove);
        else
            remove = !QFileInfo::exists(FItems[i]);
        if (remove) {
            FItems.removeAt(i);
            changed = true;
        }
    }
    if (changed)
        BuildMenus();
}

void TvmMRUFileList::Load()
{
    FItems.clear();
    const TIniFile ini(StorageFile().toStdString());
    // Keys are ignored: entries come in the order the section returns them, and empty values are
    // skipped.
    for (const auto& [key, value] : ini.ReadSectionValues(FAutoSaveKey.toStdString()))
        if (!value.empty())
            FItems.append(QString::fromStdString(value));
    BuildMenus();
}

void TvmMRUFileList::Save()
{
    TIniFile ini(StorageFile().toStdString(), false);
    const std::string key = FAutoSaveKey.toStdString();
    // Erasing first drops stale F-entries when the list has shrunk since the last save.
    ini.EraseSection(key);
    for (int i = 0; i < FItems.size(); ++i)
        ini.WriteString(key, "F" + std::to_string(i), FItems[i].toStdString());
    ini.UpdateFile();
}

QList<TMRUMenuItem*> TvmMRUFileList::MenuItems() const
{
    QList<TMRUMenuItem*> items;
    // Separators and submenu holders are not TMRUMenuItem and are skipped. Items come in creation
    // order: file-menu items first, then pop-up items.
    for (const QPointer<QAction>& action : FMenuItems)
        if (auto* item = qobject_cast<TMRUMenuItem*>(action.data()))
            items.append(item);
    return items;
}

void TvmMRUFileList::RemoveMenuItems()
{
    for (const QPointer<QAction>& action : FMenuItems) {
        if (!action)
            continue;
        if (QMenu* submenu = action->menu())
            submenu->deleteLater();
        for (QObject* w : action->associatedObjects())
            if (auto* menu = qobject_cast<QWidget*>(w))
                menu->removeAction(action);
        // Deferred deletion lets this run from inside an item's own triggered handler, as the
        // clear, remove-obsolete and remove-on-click paths do.
        action->deleteLater();
    }
    FMenuItems.clear();
}

QString TvmMRUFileList::CaptionOf(int j) const
{
    const QString& path = FItems[j];
    const QFileInfo info(path);
    QString text;
    switch (FMRUDisplay) {
    case mdFullPath: {
        // Widths are measured in the menu font, so FMaxCaptionWidth is a pixel width; with 0 the
        // full path is shown.
        const QFontMetrics metrics(QApplication::font("QMenu"));
        text = ShortenPath(
            path, FMaxCaptionWidth, [&metrics](const QString& s) { return metrics.horizontalAdvance(s); });
        break;
    }
    case mdFileNameExt:
        text = info.fileName();
        break;
    case mdFileNameOnly:
        text = info.completeBaseName();
        break;
    case mdCustom:
        text = path;
        if (OnGetDisplayName)
            OnGetDisplayName(const_cast<TvmMRUFileList*>(this), path, text);
        break;
    }
    // A literal "&" in a path must not become an accelerator.
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The accelerator follows the position j, so it is renumbered on every rebuild.
    return MRUAccelerator(j) + text;
}

TMRUMenuItem* TvmMRUFileList::MakeFileItem(int j, QObject* parent)
{
    // ItemNumber is 1-based, which leaves 0 for the clear and remove-obsolete items; ItemClicked
    // subtracts 1 again.
    auto* item = new TMRUMenuItem(this, j + 1, CaptionOf(j), parent);
    item->setToolTip(FItems[j]);
    item->setStatusTip(FItems[j]);
    connect(item, &QAction::triggered, this, [this, item] { ItemClicked(item); });
    // Tracking the item here lets RemoveMenuItems take it out of its menu on the next rebuild.
    FMenuItems.append(item);
    if (OnCreateMRUItem)
        OnCreateMRUItem(this, item);
    return item;
}

void TvmMRUFileList::BuildMenus()
{
    RemoveMenuItems();
    // An empty list leaves both menus without any of the list's items, including the separator and
    // the clear item. This is also why ClearList needs no rebuild.
    if (FItems.isEmpty())
        return;
    if (FFileMenu) {
        QMenu* target = FFileMenu;
        if (FInsertSeparator) {
            QAction* sep = FFileMenu->addSeparator();
            FMenuItems.append(sep);
        }
        if (FUseSubmenu) {
            auto* submenu = new QMenu(FSubmenuName, FFileMenu);
            QAction* holder = FFileMenu->addMenu(submenu);
            FMenuItems.append(holder);
            target = submenu;
        }
        for (int j = 0; j < FItems.size(); ++j)
            target->addAction(MakeFileItem(j, target));
        if (FShowClearItem || FShowRemoveObsolete)
            FMenuItems.append(target->addSeparator());
        if (FShowClearItem) {
            auto* clear = new TMRUMenuItem(this, 0, FClearItemName, target);
            connect(clear, &QAction::triggered, this, [this] { ClearList(); });
            target->addAction(clear);
            FMenuItems.append(clear);
        }
        if (FShowRemoveObsolete) {
            auto* obsolete = new TMRUMenuItem(this, 0, FRemoveObsoleteName, target);
            connect(obsolete, &QAction::triggered, this, [this] { RemoveObsolete(); });
            target->addAction(obsolete);
            FMenuItems.append(obsolete);
        }
    }
    if (FPopupMenu) {
        // Every item is inserted before the same original first action, so the files appear at the
        // top of the pop-up menu in list order.
        QAction* before = FPopupMenu->actions().isEmpty() ? nullptr : FPopupMenu->actions().first();
        for (int j = 0; j < FItems.size(); ++j)
            FPopupMenu->insertAction(before, MakeFileItem(j, FPopupMenu));
    }
}

void TvmMRUFileList::ItemClicked(TMRUMenuItem* item)
{
    const int at = item->ItemNumber() - 1;
    // Without a click handler the click does nothing, and the entry is not removed even when
    // FRemoveOnClick is set.
    if (at < 0 || at >= FItems.size() || !OnMRUItemClick)
        return;
    // The path is copied because the entry may be removed below before the handler runs.
    const QString path = FItems[at];
    if (FRemoveOnClick) {
        FItems.removeAt(at);
        BuildMenus();
    }
    OnMRUItemClick(this, path);
}

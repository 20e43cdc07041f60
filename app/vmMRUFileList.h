// The recent-file list: an ordered list of paths kept in the settings file and shown as menu
// items (numbered with accelerators) in a file menu and a pop-up menu.
#pragma once

#include <QAction>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class QMenu;
class TvmMRUFileList;

class EMruFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TMRUDisplay { mdFullPath, mdFileNameExt, mdFileNameOnly, mdCustom };

// A menu item made by the list; ItemNumber is the 1-based list position of a file item and 0
// for the clear and remove-obsolete items.
class TMRUMenuItem : public QAction {
    Q_OBJECT
public:
    TMRUMenuItem(TvmMRUFileList* owner, int itemNumber, const QString& caption, QObject* parent);
    int ItemNumber() const { return FItemNumber; }
    const QString& FullCaption() const { return FFullCaption; }
    TvmMRUFileList* Owner() const { return FOwner; }

private:
    TvmMRUFileList* FOwner;
    int FItemNumber;
    QString FFullCaption;
};

// path shortened to fit maxWidth (as measured by width) by replacing leading folders with
// ".../": /home/u/Data/a.zip becomes /.../u/Data/a.zip, /.../Data/a.zip, /.../a.zip, .../a.zip,
// a.zip, stopping at the first form that fits. maxWidth 0 keeps the path.
QString ShortenPath(const QString& path, int maxWidth, const std::function<int(const QString&)>& width);

// The accelerator prefix of the file item at 0-based position j: "&1 " ... "&0 ", "&A " ... "&Z ",
// nothing from the 37th on.
QString MRUAccelerator(int j);

class TvmMRUFileList : public QObject {
    Q_OBJECT
public:
    using TMRUClick = std::function<void(TvmMRUFileList* sender, const QString& fileName)>;
    using TMRURemoveObsolete = std::function<void(TvmMRUFileList* sender, const QString& item, bool& remove)>;
    using TMRUGetDisplayName
        = std::function<void(TvmMRUFileList* sender, const QString& fileName, QString& displayName)>;
    using TMRUOnCreateDestroyMRUItem = std::function<void(TvmMRUFileList* sender, TMRUMenuItem* item)>;

    explicit TvmMRUFileList(QObject* parent = nullptr);
    // Saves the list when AutoSave is set.
    ~TvmMRUFileList() override;

    int Maximum() const { return FMaximum; }
    void SetMaximum(int value); // drops entries from the far end when lower
    bool AddToTop() const { return FAddToTop; }
    void SetAddToTop(bool value);
    bool RemoveOnClick() const { return FRemoveOnClick; }
    void SetRemoveOnClick(bool value) { FRemoveOnClick = value; }
    QMenu* FileMenu() const { return FFileMenu; }
    void SetFileMenu(QMenu* menu);
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* menu);
    bool UseSubmenu() const { return FUseSubmenu; }
    void SetUseSubmenu(bool value);
    bool InsertSeparator() const { return FInsertSeparator; }
    void SetInsertSeparator(bool value);
    QString SubmenuName() const { return FSubmenuName; }
    void SetSubmenuName(const QString& value);
    bool ShowClearItem() const { return FShowClearItem; }
    void SetShowClearItem(bool value);
    bool ShowRemoveObsolete() const { return FShowRemoveObsolete; }
    void SetShowRemoveObsolete(bool value);
    QString ClearItemName() const { return FClearItemName; }
    void SetClearItemName(const QString& value);
    QString RemoveObsoleteName() const { return FRemoveObsoleteName; }
    void SetRemoveObsoleteName(const QString& value);
    int MaxCaptionWidth() const { return FMaxCaptionWidth; }
    void SetMaxCaptionWidth(int value);
    TMRUDisplay MRUDisplay() const { return FMRUDisplay; }
    void SetMRUDisplay(TMRUDisplay value);
    bool AutoSave() const { return FAutoSave; }
    void SetAutoSave(bool value) { FAutoSave = value; }
    // "APPNAME.INI" (or empty) means the settings file; another name is a file in the settings
    // folder, or the path itself when absolute. Raises EMruFileError for a name longer than 255
    // characters or holding a character no file name may hold.
    QString AutoSaveName() const { return FAutoSaveName; }
    void SetAutoSaveName(const QString& value);
    QString AutoSaveKey() const { return FAutoSaveKey; }
    void SetAutoSaveKey(const QString& value);
    // The file the list is stored in.
    QString StorageFile() const;

    const QStringList& Items() const { return FItems; }
    void AddItem(const QString& fileName);
    void RemoveItem(const QString& fileName);
    void ClearList();
    void RemoveObsolete();
    void Load();
    void Save();

    // The items made in the pop-up menu and the file menu, in menu order.
    QList<TMRUMenuItem*> MenuItems() const;

    TMRUClick OnMRUItemClick;
    TMRURemoveObsolete OnRemoveObsolete;
    TMRUGetDisplayName OnGetDisplayName;
    TMRUOnCreateDestroyMRUItem OnCreateMRUItem;

private:
    void RemoveMenuItems();
    void BuildMenus();
    void Trim();
    void ItemClicked(TMRUMenuItem* item);
    TMRUMenuItem* MakeFileItem(int j, QObject* parent);
    QString CaptionOf(int j) const;

    QStringList FItems;
    int FMaximum = 10;
    bool FAddToTop = true;
    bool FRemoveOnClick = false;
    QPointer<QMenu> FFileMenu;
    QPointer<QMenu> FPopupMenu;
    bool FUseSubmenu = false;
    bool FInsertSeparator = true;
    QString FSubmenuName = QStringLiteral("Reopen");
    bool FShowClearItem = true;
    bool FShowRemoveObsolete = true;
    QString FClearItemName = QStringLiteral("&Clear MRU List");
    QString FRemoveObsoleteName = QStringLiteral("&Remove Obsolete");
    int FMaxCaptionWidth = 400;
    TMRUDisplay FMRUDisplay = mdFullPath;
    bool FAutoSave = true;
    QString FAutoSaveName = QStringLiteral("APPNAME.INI");
    QString FAutoSaveKey = QStringLiteral("AppRecentList");
    QList<QPointer<QAction>> FMenuItems; // everything this list put into menus
};

// The translator every window carries: it puts the current language's texts on the
// window's widgets (found by objectName), and on the main window adds the language menu
// that switches the language at run time.
#pragma once

#include "lang/LanguageFiles.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

class TvmLang : public QObject {
    Q_OBJECT
public:
    // Sender, component, property name, its current text, and the text about to be set
    // (which the handler may change).
    using TLanguageNotifyEvent = std::function<void(TvmLang* sender, QObject* component,
        const QString& propertyName, const QString& oldValue, QString& newValue)>;

    // Loads the current language. The property list is the window's built-in list (by the
    // owner's objectName) unless one is given; with autoTranslate the window is translated
    // at once, so the window's own set-up code that follows sees the translated texts.
    // Throws std::runtime_error "Only one TvmLang allowed!" when owner already has one.
    explicit TvmLang(QWidget* owner, bool autoTranslate = true);
    TvmLang(QWidget* owner, const QStringList& langProperties, bool autoTranslate = true);
    ~TvmLang() override;

    // The translator of a window, or null.
    static TvmLang* Of(QWidget* owner);

    void Translate();
    void BuildLanguageMenus();
    void LanguageMenuClick(QAction* item);

    bool AutoTranslate() const { return FAutoTranslate; }
    void SetAutoTranslate(bool value);
    bool CollectNothing() const { return FCollectNothing; }
    void SetCollectNothing(bool value) { FCollectNothing = value; }
    QString About() const;
    QString ExeName() const;
    const QStringList& LangProperties() const { return FLangProperties; }
    void SetLangProperties(const QStringList& value) { FLangProperties = value; }
    bool InsertMenuSeparator() const { return FInsertMenuSeparator; }
    void SetInsertMenuSeparator(bool value);
    bool UseSubmenu() const { return FUseSubmenu; }
    void SetUseSubmenu(bool value);
    // A menu item: the language items go into its menu when it has items, else right after
    // it in the menu or menu bar that holds it.
    QAction* MainMenu() const { return FMainMenu; }
    void SetMainMenu(QAction* value);
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* value);
    QStringList IgnoreClass;
    QStringList IgnoreName { "helpkeyword", "imename", "helpfile", "version", "AutoSaveKey", "AutoSaveName" };

    std::function<void()> OnBeforeTranslation;
    std::function<void()> OnAfterTranslation;
    TLanguageNotifyEvent OnTranslate;

    QString CurrentLanguage() const { return QString::fromStdString(FLanguage.Name); }
    QString FontName() const { return QString::fromStdString(FLanguage.Font.Name); }
    int FontSize() const { return FLanguage.Font.Size; }
    int Charset() const { return LanguageCharset(FLanguage.Name); }
    QString SubmenuCaption() const { return QString::fromStdString(FLanguage.SubmenuCaption); }
    const TQuickIni& Store() const { return FLanguage.Store; }
    // The language items made so far (main menu first, then popup menu).
    QList<QAction*> LanguageItems() const;

private:
    void Init(const QStringList* langProperties, bool autoTranslate);
    void ApplyValue(const QString& path, const QString& value);
    void ApplyIndexed(const QString& path, const QString& value);
    void ApplyFont();
    QObject* FindOwned(QObject* from, const QString& name) const;
    void BuildItems(QWidget* container, QAction* before, QList<QPointer<QAction>>& items,
        QPointer<QMenu>& submenu, bool ignoreCase);

    QWidget* FOwner;
    TCurrentLanguage FLanguage;
    QStringList FLangProperties;
    bool FAutoTranslate = true;
    bool FCollectNothing = false;
    bool FInsertMenuSeparator = true;
    bool FUseSubmenu = true;
    QPointer<QAction> FMainMenu;
    QPointer<QMenu> FPopupMenu;
    bool FMainItemsMade = false;
    bool FPopupItemsMade = false;
    QList<QPointer<QAction>> FMainItems;
    QList<QPointer<QAction>> FPopupItems;
    QPointer<QMenu> FMainSubmenu;
    QPointer<QMenu> FPopupSubmenu;
};

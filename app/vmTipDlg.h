// The tip of the day: a small window showing one tip at a time from the current language's
// tips file, with next and previous buttons and the choice to show tips at start.
#pragma once

#include <QDialog>
#include <QFont>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;

class TvmTipForm : public QDialog {
    Q_OBJECT
public:
    explicit TvmTipForm(QWidget* parent = nullptr);

    // Takes the tips, the random flag and the caption text; index is the tip before the first
    // one shown (-1 for the start of the list).
    void Setup(const QStringList& tips, bool random, const QString& caption, int index);
    void NextTip();
    void PrevTip();
    int TipIndex() const { return FIndex; }

    QLabel* TipLbl;
    QLabel* TipTitleLbl;
    QCheckBox* ShowChk;
    QPushButton* Button_OK;
    QPushButton* Button_Prev;
    QPushButton* Button_Next;

private:
    void ShowCurrent();

    QStringList FTips;
    int FIndex = -1;
    bool FRandom = false;
    QString FCaption;
};

class TvmTipDlg : public QObject {
    Q_OBJECT
public:
    explicit TvmTipDlg(QObject* parent = nullptr);

    QString DlgCaption;
    QString TipTitle;
    QStringList Tips;
    QFont TipTitleFont;
    QFont TipFont;
    QString TipFile;
    bool RandomTips = false;
    bool ShowAtStartup = true;
    int Position = 0; // 0: centre of the screen; 1: centre of the main window
    int SelectedTip = -1;

    // Shows the window unless tips are switched off (always with force); returns the start-up
    // choice afterwards (false when nothing was shown).
    bool Execute(bool force = false);
};

// "ShowTipsAtStartup" in section "default" of the settings file (default true).
bool TipsAtStartup();
void SetTipsAtStartup(bool value);
// The tips file of the current language in the data folder's Tips/, else English.txt there.
QString CurrentTipsFile();
// At start (fromMenu false) only when tips are switched on; from the menu always.
void ShowTipOfTheDay(bool fromMenu);

// FastFileEdit: Tarnwell's own text control for large files. It paints only the visible
// lines of its line store (TLines) in a fixed-width font, with an optional gutter of line
// numbers, a caret, keyboard and mouse selection, drag-moving of a selection, the clipboard
// and a recorded edit history offered as Undo.
#pragma once

#include "app/FastFileLines.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QFont>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

class QPainter;

// Positions: a line index and a column (a character index, 0..LineLength) in the line, or a
// character offset in the whole text as TLineObj::StartPos counts it. Screen columns are
// what the user sees: a tab takes four, a wide (East Asian) character two.
class FastFileEdit : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int TabWidth = 4;
    static constexpr int LeftTextMargin = 4; // pixels
    static constexpr int TopMargin = 4; // pixels
    static constexpr int HistoryLimit = 100; // edits kept for Undo
    static constexpr int MinMaxLineLength = 60;
    static constexpr int ClearedGutterWidth = 20; // pixels, with AutoLineNum and no lines
    static constexpr QRgb DefaultModifiedLineColor = 0xFFE0E0E0;

    explicit FastFileEdit(QWidget* parent = nullptr);
    ~FastFileEdit() override;

    // ---- properties ----
    // The background (default: the palette's base colour, a text window's colour). Lines
    // that had the old colour get the new one.
    QColor Color() const { return FColor; }
    void SetColor(const QColor& color);
    QColor ModifiedLineColor() const { return FModifiedLineColor; }
    void SetModifiedLineColor(const QColor& color);
    // Line numbers in the gutter, whose width then follows the line count.
    bool AutoLineNum() const { return FAutoLineNum; }
    void SetAutoLineNum(bool value);
    int GutterWidth() const { return FGutterWidth; }
    void SetGutterWidth(int pixels);
    TLines& Lines() { return FLines; }
    const TLines& Lines() const { return FLines; }
    // Read-only: no caret, no typing, pasting or moving text; Ctrl+X only copies.
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    // With WantTabs the Tab key types a tab instead of moving the focus.
    bool WantTabs() const { return FWantTabs; }
    void SetWantTabs(bool value) { FWantTabs = value; }

    // ---- events ----
    // A file dropped on the control: its full path; DropAccepted answers the drop. Drops
    // are taken only while this is set.
    std::function<void(FastFileEdit* Sender, const std::string& Filename, bool& DropAccepted)> OnDropFiles;
    // Without AutoLineNum: paints the gutter part of a line (LineNo counts from 0); Tag is
    // the line's TLineObj::Tag and is stored back.
    std::function<void(FastFileEdit* Sender, QPainter& Canvas, const QRect& MarginRec, int LineNo, int& Tag)>
        OnPaintLeftMargin;
    std::function<void(FastFileEdit* Sender)> OnScroll; // TopLine or LeftCol changed
    std::function<void(FastFileEdit* Sender)> OnSelectionChange; // a new, non-empty selection
    std::function<void(FastFileEdit* Sender)> OnCaretPtChange; // the caret moved
    std::function<void(FastFileEdit* Sender)> OnEnter;
    std::function<void(FastFileEdit* Sender)> OnExit;
    std::function<void(FastFileEdit* Sender)> OnDblClick;
    std::function<void(
        FastFileEdit* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>
        OnMouseDown;

    // ---- view state ----
    int TopLine() const { return FTopLine; }
    void SetTopLine(int line); // kept between 0 and Count - VisibleLines + 1
    int LeftCol() const { return FLeftCol; }
    void SetLeftCol(int column); // kept between 0 and MaxLineLength - VisibleCols + 3
    int CaretLine() const { return FCaretLine; }
    int CaretCol() const { return FCaretCol; }
    // Moves the caret (clamped to the text); extend keeps the selection's anchor.
    void SetCaret(int line, int column, bool extend = false);
    int64_t SelAnchor() const { return FAnchor; }
    int64_t SelCaret() const { return FCaretPos; }
    int64_t SelStart() const { return std::min(FAnchor, FCaretPos); }
    int64_t SelEnd() const { return std::max(FAnchor, FCaretPos); }
    bool HasSelection() const { return FAnchor != FCaretPos; }
    void SetSelection(int64_t anchor, int64_t caret);
    // The selected text, lines joined by CR LF.
    QString SelText() const;
    int MaxLineLength() const { return FMaxLineLength; }
    int CharWidth() const { return FCharWidth; }
    int LineHeight() const { return FLineHeight; }
    int VisibleLines() const { return FVisibleLines; }
    int VisibleCols() const { return FVisibleCols; }

    // ---- commands ----
    void SelectAll();
    void CopyToClipboard();
    // Copies only when ReadOnly.
    void CutToClipboard();
    void PasteFromClipboard();
    // Types text at the caret, replacing the selection (nothing when ReadOnly).
    void InsertText(const QString& text);
    // Deletes the selection (nothing when ReadOnly or empty).
    void DeleteSelection();
    bool CanUndo() const { return !FReadOnly && !FHistory.empty(); }
    int HistoryCount() const { return static_cast<int>(FHistory.size()); }
    // Takes back the last recorded edit.
    void Undo();

    // ---- positions ----
    int64_t OffsetOf(int line, int column) const;
    void PositionOf(int64_t offset, int& line, int& column) const;
    int ScreenColumn(int line, int column) const;
    // The column of the character boundary nearest to a screen column.
    int TextColumn(int line, int screenColumn) const;
    // The position under a point of the viewport (below the last line: its end). False
    // over the gutter.
    bool PositionAt(const QPoint& point, int& line, int& column) const;
    // The viewport point where a position's character cell starts.
    QPoint PointOf(int line, int column) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct THistoryItem {
        int64_t Pos = 0; // where the edit happened
        QString Removed; // the text it took away (CR LF between lines)
        QString Inserted; // the text it put there
        int64_t AnchorBefore = 0;
        int64_t CaretBefore = 0;
    };

    void LinesChanged();
    void LinesCleared();
    void MeasureFont();
    void UpdateGutter();
    void UpdateMetrics();
    void UpdateScrollBars();
    int MaxTopLine() const;
    int MaxLeftCol() const;
    void NoteLineWidth(int screenColumns);
    void EnsureCaretVisible();
    void MoveCaretTo(int64_t offset, bool extend);
    void Notify();
    QString TextRange(int64_t from, int64_t to) const;
    // Replaces the text between two offsets; records the edit for Undo when record is set.
    void ReplaceRange(int64_t from, int64_t to, const QString& text, bool record);
    int64_t WordMove(int64_t offset, bool forward) const;
    // Keys the control handles itself; each step says whether the key was its own.
    bool KeyCommand(QKeyEvent* event);
    int64_t CharacterStep(bool forward) const;
    void MoveToLine(int line, bool extend);
    void MoveToOffset(int64_t offset, bool extend);
    bool CaretKey(int key, bool ctrl, bool shift);
    std::optional<bool> EditKey(int key, bool ctrl); // empty: not an editing key
    bool ControlKey(int key);
    void PaintLine(QPainter& painter, int line, int y, int viewWidth);
    void DrawSegment(QPainter& painter, const QString& text, int from, int to, int x0, int y,
        const QColor& fg, const QColor* bg);
    void RestartBlink();

    TLines FLines;
    QColor FColor;
    QColor FModifiedLineColor;
    QFont FPaintFont; // the font with its advance rounded to whole pixels
    bool FAutoLineNum = true;
    int FGutterWidth = 0;
    bool FReadOnly = false;
    bool FWantTabs = false;

    int FTopLine = 0;
    int FLeftCol = 0;
    int FCaretLine = 0;
    int FCaretCol = 0;
    int FDesiredCol = 0; // screen column kept across vertical moves
    int64_t FAnchor = 0;
    int64_t FCaretPos = 0;
    int FMaxLineLength = MinMaxLineLength;
    int FCharWidth = 8;
    int FLineHeight = 16;
    int FAscent = 12;
    int FVisibleLines = 0;
    int FVisibleCols = 0;

    int64_t FReportedAnchor = 0;
    int64_t FReportedCaret = 0;
    int FReportedLine = 0;
    int FReportedCol = 0;
    bool FSelecting = false; // the left button is down, extending the selection
    bool FDragging = false; // the left button went down inside the selection
    bool FSettingScroll = false;
    bool FCaretShown = true;
    QBasicTimer FBlink;
    std::deque<THistoryItem> FHistory;
};

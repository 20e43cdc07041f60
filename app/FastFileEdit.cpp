#include "app/FastFileEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>

namespace {

constexpr QRgb kFocusedGutterColor = 0xFFEEEEAA; // light yellow
constexpr QRgb kGutterColor = 0xFFD0D0D0; // light grey
constexpr QRgb kGutterEdgeColor = 0xFF808080; // grey
constexpr QRgb kSilver = 0xFFC0C0C0;
constexpr int kDefaultPointSize = 10;
// The caret is drawn this far below the line's top and this much shorter than the line.
constexpr int kCaretTop = 5;
constexpr int kCaretWidth = 2;

bool IsWideCharacter(char16_t u)
{
    return (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF && u != 0x303F)
        || (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F)
        || (u >= 0xFF00 && u <= 0xFF60) || (u >= 0xFFE0 && u <= 0xFFE6);
}

// Screen columns of the character at i, and in step how many code units it takes.
int CharColumns(const QString& text, int i, int& step)
{
    const char16_t u = text.at(i).unicode();
    step = 1;
    if (u == u'\t')
        return FastFileEdit::TabWidth;
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
        step = 2;
        return 2;
    }
    return IsWideCharacter(u) ? 2 : 1;
}

bool IsWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

// A character is part of a word for Ctrl+Left and Ctrl+Right when its code is above 32.
bool IsWordBreak(QChar c)
{
    return c.unicode() <= u' ';
}

int DigitCount(int n)
{
    int digits = 1;
    for (; n >= 10; n /= 10)
        ++digits;
    return digits;
}

QString NormalizeBreaks(const QString& text, QStringList& pieces)
{
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    pieces = plain.split(QLatin1Char('\n'));
    return pieces.join(QLatin1String("\r\n"));
}

} // namespace

FastFileEdit::FastFileEdit(QWidget* parent)
    : QAbstractScrollArea(parent)
    , FColor(palette().color(QPalette::Base))
    , FModifiedLineColor(QColor::fromRgba(DefaultModifiedLineColor))
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAcceptDrops(true);
    setAcceptDrops(true);

    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(kDefaultPointSize);
    fixed.setFixedPitch(true);
    setFont(fixed);

    FLines.SetNewLineColor(FColor.rgba());
    FLines.OnChange = [this] { LinesChanged(); };
    FLines.OnCleared = [this] { LinesCleared(); };
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!FSettingScroll)
            SetTopLine(value);
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!FSettingScroll)
            SetLeftCol(value);
    });
    MeasureFont();
    LinesCleared();
}

FastFileEdit::~FastFileEdit()
{
    FLines.OnChange = nullptr;
    FLines.OnCleared = nullptr;
}

// ---- properties --------------------------------------------------------------------------

void FastFileEdit::SetColor(const QColor& color)
{
    const QRgb old = FColor.rgba();
    FColor = color;
    FLines.ReplaceBackColor(old, color.rgba());
    FLines.SetNewLineColor(color.rgba());
    viewport()->update();
}

void FastFileEdit::SetModifiedLineColor(const QColor& color)
{
    FModifiedLineColor = color;
    viewport()->update();
}

void FastFileEdit::SetAutoLineNum(bool value)
{
    FAutoLineNum = value;
    UpdateGutter();
    UpdateMetrics();
    UpdateScrollBars();
    viewport()->update();
}

void FastFileEdit::SetGutterWidth(int pixels)
{
    FGutterWidth = std::max(0, pixels);
    UpdateMetrics();
    UpdateScrollBars();
    viewport()->update();
}

void FastFileEdit::SetReadOnly(bool value)
{
    FReadOnly = value;
    viewport()->update();
}

// ---- metrics and scrolling ---------------------------------------------------------------

void FastFileEdit::MeasureFont()
{
    // The grid needs whole pixels: letter spacing rounds the font's advance to the grid's.
    const QFont base = font();
    const qreal advance = QFontMetricsF(base).horizontalAdvance(QLatin1Char('x'));
    FCharWidth = std::max(1, qRound(advance));
    FPaintFont = base;
    FPaintFont.setLetterSpacing(QFont::AbsoluteSpacing, FCharWidth - advance);
    const QFontMetrics metrics(FPaintFont);
    FLineHeight = std::max(1, metrics.height() + std::max(0, metrics.leading()));
    FAscent = metrics.ascent();
}

void FastFileEdit::UpdateGutter()
{
    if (FAutoLineNum && FLines.Count() > 0)
        FGutterWidth = (DigitCount(FLines.Count()) + 1) * FCharWidth;
}

void FastFileEdit::UpdateMetrics()
{
    const QSize client = viewport()->size();
    FVisibleLines = std::max(0, (client.height() - TopMargin) / FLineHeight - 1);
    FVisibleCols = std::max(0, (client.width() - FGutterWidth - LeftTextMargin) / FCharWidth - 1);
    // The view does not show past the end after a resize.
    FTopLine = std::min(FTopLine, MaxTopLine());
    FLeftCol = std::min(FLeftCol, MaxLeftCol());
}

int FastFileEdit::MaxTopLine() const
{
    const int count = FLines.Count();
    return std::max(0, std::min(count - 1, count - FVisibleLines + 1));
}

int FastFileEdit::MaxLeftCol() const
{
    return std::max(0, FMaxLineLength - FVisibleCols + 3);
}

void FastFileEdit::UpdateScrollBars()
{
    FSettingScroll = true;
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, MaxTopLine());
    vertical->setPageStep(std::max(1, FVisibleLines));
    vertical->setSingleStep(1);
    vertical->setValue(FTopLine);
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, MaxLeftCol());
    horizontal->setPageStep(std::max(1, FVisibleCols));
    horizontal->setSingleStep(1);
    horizontal->setValue(FLeftCol);
    FSettingScroll = false;
}

void FastFileEdit::SetTopLine(int line)
{
    line = std::clamp(line, 0, MaxTopLine());
    if (line == FTopLine)
        return;
    FTopLine = line;
    UpdateScrollBars();
    viewport()->update();
    if (OnScroll)
        OnScroll(this);
}

void FastFileEdit::SetLeftCol(int column)
{
    column = std::clamp(column, 0, MaxLeftCol());
    if (column == FLeftCol)
        return;
    FLeftCol = column;
    UpdateScrollBars();
    viewport()->update();
    if (OnScroll)
        OnScroll(this);
}

void FastFileEdit::NoteLineWidth(int screenColumns)
{
    if (screenColumns > FMaxLineLength) {
        FMaxLineLength = screenColumns;
        UpdateScrollBars();
    }
}

void FastFileEdit::EnsureCaretVisible()
{
    if (FLines.Count() == 0)
        return;
    const int screen = ScreenColumn(FCaretLine, FCaretCol);
    NoteLineWidth(ScreenColumn(FCaretLine, FLines.GetLineObj(FCaretLine).LineLength));
    if (FCaretLine < FTopLine)
        SetTopLine(FCaretLine);
    else if (FCaretLine > FTopLine + FVisibleLines)
        SetTopLine(FCaretLine - FVisibleLines);
    if (screen < FLeftCol)
        SetLeftCol(screen);
    else if (screen > FLeftCol + FVisibleCols)
        SetLeftCol(screen - FVisibleCols);
}

void FastFileEdit::scrollContentsBy(int, int)
{
    // TopLine and LeftCol decide what is painted; the scroll bars only set them.
    viewport()->update();
}

void FastFileEdit::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const int top = FTopLine;
    const int left = FLeftCol;
    UpdateMetrics();
    UpdateScrollBars();
    if ((top != FTopLine || left != FLeftCol) && OnScroll)
        OnScroll(this);
}

void FastFileEdit::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        MeasureFont();
        UpdateGutter();
        UpdateMetrics();
        UpdateScrollBars();
        viewport()->update();
    }
}

// ---- the lines ---------------------------------------------------------------------------

void FastFileEdit::LinesChanged()
{
    FMaxLineLength = std::max(FMaxLineLength, FLines.MaxLengthSeen());
    UpdateGutter();
    UpdateMetrics();
    const int64_t length = FLines.TextLength();
    FAnchor = std::min(FAnchor, length);
    FCaretPos = std::min(FCaretPos, length);
    PositionOf(FCaretPos, FCaretLine, FCaretCol);
    UpdateScrollBars();
    viewport()->update();
}

void FastFileEdit::LinesCleared()
{
    FMaxLineLength = MinMaxLineLength;
    if (FAutoLineNum)
        FGutterWidth = ClearedGutterWidth;
    FTopLine = FLeftCol = 0;
    FCaretLine = FCaretCol = FDesiredCol = 0;
    FAnchor = FCaretPos = 0;
    FReportedAnchor = FReportedCaret = 0;
    FReportedLine = FReportedCol = 0;
    FHistory.clear();
}

// ---- positions ---------------------------------------------------------------------------

int64_t FastFileEdit::OffsetOf(int line, int column) const
{
    if (FLines.Count() == 0)
        return 0;
    line = std::clamp(line, 0, FLines.Count() - 1);
    const TLineObj& obj = FLines.GetLineObj(line);
    return obj.StartPos + std::clamp(column, 0, obj.LineLength);
}

void FastFileEdit::PositionOf(int64_t offset, int& line, int& column) const
{
    if (FLines.Count() == 0) {
        line = column = 0;
        return;
    }
    line = FLines.LineAtOffset(std::max<int64_t>(offset, 0));
    const TLineObj& obj = FLines.GetLineObj(line);
    column = static_cast<int>(std::clamp<int64_t>(offset - obj.StartPos, 0, obj.LineLength));
}

int FastFileEdit::ScreenColumn(int line, int column) const
{
    if (line < 0 || line >= FLines.Count())
        return 0;
    const QString text = FLines.Strings(line);
    const int end = std::min(column, static_cast<int>(text.size()));
    int screen = 0;
    for (int i = 0, step = 1; i < end; i += step)
        screen += CharColumns(text, i, step);
    return screen;
}

int FastFileEdit::TextColumn(int line, int screenColumn) const
{
    if (line < 0 || line >= FLines.Count())
        return 0;
    const QString text = FLines.Strings(line);
    int screen = 0;
    for (int i = 0, step = 1; i < text.size(); i += step) {
        const int width = CharColumns(text, i, step);
        // The nearer boundary of the character wins.
        if (screenColumn < screen + (width + 1) / 2)
            return i;
        screen += width;
    }
    return static_cast<int>(text.size());
}

bool FastFileEdit::PositionAt(const QPoint& point, int& line, int& column) const
{
    if (point.x() < FGutterWidth)
        return false;
    const int count = FLines.Count();
    if (count == 0) {
        line = column = 0;
        return true;
    }
    const int dy = point.y() - TopMargin;
    const int row = dy >= 0 ? dy / FLineHeight : -((-dy + FLineHeight - 1) / FLineHeight);
    line = FTopLine + row;
    if (line >= count) {
        line = count - 1;
        column = FLines.GetLineObj(line).LineLength;
        return true;
    }
    line = std::max(line, 0);
    const double cells = static_cast<double>(point.x() - FGutterWidth - LeftTextMargin) / FCharWidth;
    const int screen = std::max(0, FLeftCol + static_cast<int>(std::lround(cells)));
    column = TextColumn(line, screen);
    return true;
}

QPoint FastFileEdit::PointOf(int line, int column) const
{
    return QPoint(FGutterWidth + LeftTextMargin + (ScreenColumn(line, column) - FLeftCol) * FCharWidth,
        TopMargin + (line - FTopLine) * FLineHeight);
}

// ---- caret and selection -----------------------------------------------------------------

void FastFileEdit::MoveCaretTo(int64_t offset, bool extend)
{
    offset = std::clamp<int64_t>(offset, 0, FLines.TextLength());
    PositionOf(offset, FCaretLine, FCaretCol);
    FCaretPos = OffsetOf(FCaretLine, FCaretCol);
    if (!extend)
        FAnchor = FCaretPos;
    EnsureCaretVisible();
    RestartBlink();
    viewport()->update();
    Notify();
}

void FastFileEdit::SetCaret(int line, int column, bool extend)
{
    MoveCaretTo(OffsetOf(line, column), extend);
    FDesiredCol = ScreenColumn(FCaretLine, FCaretCol);
}

void FastFileEdit::SetSelection(int64_t anchor, int64_t caret)
{
    FAnchor = std::clamp<int64_t>(anchor, 0, FLines.TextLength());
    MoveCaretTo(caret, true);
    FDesiredCol = ScreenColumn(FCaretLine, FCaretCol);
}

void FastFileEdit::Notify()
{
    if (HasSelection() && (FAnchor != FReportedAnchor || FCaretPos != FReportedCaret)) {
        FReportedAnchor = FAnchor;
        FReportedCaret = FCaretPos;
        if (OnSelectionChange)
            OnSelectionChange(this);
    }
    if (FCaretLine != FReportedLine || FCaretCol != FReportedCol) {
        FReportedLine = FCaretLine;
        FReportedCol = FCaretCol;
        if (OnCaretPtChange)
            OnCaretPtChange(this);
    }
}

QString FastFileEdit::TextRange(int64_t from, int64_t to) const
{
    if (to <= from || FLines.Count() == 0)
        return QString();
    int l1, c1, l2, c2;
    PositionOf(from, l1, c1);
    PositionOf(to, l2, c2);
    if (l1 == l2)
        return FLines.Strings(l1).mid(c1, c2 - c1);
    QString text = FLines.Strings(l1).mid(c1);
    for (int line = l1 + 1; line < l2; ++line) {
        text += QLatin1String("\r\n");
        text += FLines.Strings(line);
    }
    text += QLatin1String("\r\n");
    text += FLines.Strings(l2).left(c2);
    return text;
}

QString FastFileEdit::SelText() const
{
    return TextRange(SelStart(), SelEnd());
}

// ---- editing -----------------------------------------------------------------------------

void FastFileEdit::ReplaceRange(int64_t from, int64_t to, const QString& text, bool record)
{
    QStringList pieces;
    const QString inserted = NormalizeBreaks(text, pieces);
    THistoryItem item;
    item.Pos = from;
    item.Removed = TextRange(from, to);
    item.Inserted = inserted;
    item.AnchorBefore = FAnchor;
    item.CaretBefore = FCaretPos;

    if (FLines.Count() == 0) {
        FLines.InsertLines(0, pieces);
    } else {
        int l1, c1, l2, c2;
        PositionOf(from, l1, c1);
        PositionOf(to, l2, c2);
        const QString suffix = FLines.Strings(l2).mid(c2);
        pieces.first().prepend(FLines.Strings(l1).left(c1));
        pieces.last().append(suffix);
        FLines.SetString(l1, pieces.first());
        if (l2 > l1)
            FLines.DeleteRange(l1 + 1, l2 - l1);
        if (pieces.size() > 1)
            FLines.InsertLines(l1 + 1, pieces.mid(1));
    }
    if (record) {
        if (static_cast<int>(FHistory.size()) >= HistoryLimit)
            FHistory.pop_front();
        FHistory.push_back(std::move(item));
    }
    MoveCaretTo(from + inserted.size(), false);
    FDesiredCol = ScreenColumn(FCaretLine, FCaretCol);
}

void FastFileEdit::InsertText(const QString& text)
{
    if (FReadOnly)
        return;
    ReplaceRange(SelStart(), SelEnd(), text, true);
}

void FastFileEdit::DeleteSelection()
{
    if (FReadOnly || !HasSelection())
        return;
    ReplaceRange(SelStart(), SelEnd(), QString(), true);
}

void FastFileEdit::Undo()
{
    if (!CanUndo())
        return;
    THistoryItem item = std::move(FHistory.back());
    FHistory.pop_back();
    ReplaceRange(item.Pos, item.Pos + item.Inserted.size(), item.Removed, false);
    SetSelection(item.AnchorBefore, item.CaretBefore);
}

void FastFileEdit::SelectAll()
{
    FAnchor = 0;
    MoveCaretTo(FLines.TextLength(), true);
}

void FastFileEdit::CopyToClipboard()
{
    if (HasSelection())
        QGuiApplication::clipboard()->setText(SelText());
}

void FastFileEdit::CutToClipboard()
{
    CopyToClipboard();
    DeleteSelection();
}

void FastFileEdit::PasteFromClipboard()
{
    if (FReadOnly)
        return;
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty())
        InsertText(text);
}

// ---- keyboard ----------------------------------------------------------------------------

int64_t FastFileEdit::WordMove(int64_t offset, bool forward) const
{
    int line, column;
    PositionOf(offset, line, column);
    if (FLines.Count() == 0)
        return 0;
    const QString text = FLines.Strings(line);
    const int length = static_cast<int>(text.size());
    if (forward) {
        if (column >= length)
            return line + 1 < FLines.Count() ? OffsetOf(line + 1, 0) : offset;
        while (column < length && !IsWordBreak(text.at(column)))
            ++column;
        while (column < length && IsWordBreak(text.at(column)))
            ++column;
    } else {
        if (column == 0)
            return line > 0 ? OffsetOf(line - 1, FLines.GetLineObj(line - 1).LineLength) : 0;
        while (column > 0 && IsWordBreak(text.at(column - 1)))
            --column;
        while (column > 0 && !IsWordBreak(text.at(column - 1)))
            --column;
    }
    return OffsetOf(line, column);
}

// One character left or right of the caret, a surrogate pair as one, across line ends.
int64_t FastFileEdit::CharacterStep(bool forward) const
{
    const int count = FLines.Count();
    if (count == 0)
        return 0;
    const int lastLine = count - 1;
    const QString text = FLines.Strings(FCaretLine);
    if (forward) {
        if (FCaretCol >= text.size())
            return FCaretLine < lastLine ? OffsetOf(FCaretLine + 1, 0) : FCaretPos;
        const int n = FCaretCol + 1 < text.size() && text.at(FCaretCol).isHighSurrogate()
                && text.at(FCaretCol + 1).isLowSurrogate()
            ? 2
            : 1;
        return FCaretPos + n;
    }
    if (FCaretCol == 0)
        return FCaretLine > 0 ? OffsetOf(FCaretLine - 1, FLines.GetLineObj(FCaretLine - 1).LineLength) : 0;
    const int n = FCaretCol >= 2 && text.at(FCaretCol - 1).isLowSurrogate()
            && text.at(FCaretCol - 2).isHighSurrogate()
        ? 2
        : 1;
    return FCaretPos - n;
}

// Vertical moves keep the screen column the caret had.
void FastFileEdit::MoveToLine(int line, bool extend)
{
    line = std::clamp(line, 0, std::max(0, FLines.Count() - 1));
    const int desired = FDesiredCol;
    MoveCaretTo(OffsetOf(line, TextColumn(line, desired)), extend);
    FDesiredCol = desired;
}

void FastFileEdit::MoveToOffset(int64_t offset, bool extend)
{
    MoveCaretTo(offset, extend);
    FDesiredCol = ScreenColumn(FCaretLine, FCaretCol);
}

bool FastFileEdit::CaretKey(int key, bool ctrl, bool shift)
{
    const int count = FLines.Count();
    const int lastLine = std::max(0, count - 1);
    switch (key) {
    case Qt::Key_PageUp:
        MoveToLine(FCaretLine - FVisibleLines, shift);
        return true;
    case Qt::Key_PageDown:
        MoveToLine(FCaretLine + FVisibleLines, shift);
        return true;
    case Qt::Key_Up:
        MoveToLine(FCaretLine - 1, shift);
        return true;
    case Qt::Key_Down:
        MoveToLine(FCaretLine + 1, shift);
        return true;
    case Qt::Key_Left:
        MoveToOffset(ctrl ? WordMove(FCaretPos, false) : CharacterStep(false), shift);
        return true;
    case Qt::Key_Right:
        MoveToOffset(ctrl ? WordMove(FCaretPos, true) : CharacterStep(true), shift);
        return true;
    case Qt::Key_Home:
        MoveToOffset(OffsetOf(ctrl ? 0 : FCaretLine, 0), shift);
        return true;
    case Qt::Key_End: {
        const int line = ctrl ? lastLine : FCaretLine;
        MoveToOffset(OffsetOf(line, count ? FLines.GetLineObj(line).LineLength : 0), shift);
        return true;
    }
    default:
        return false;
    }
}

std::optional<bool> FastFileEdit::EditKey(int key, bool ctrl)
{
    switch (key) {
    case Qt::Key_Delete:
        if (ctrl)
            return false;
        if (HasSelection())
            DeleteSelection();
        else if (!FReadOnly && FCaretPos < FLines.TextLength())
            ReplaceRange(FCaretPos, CharacterStep(true), QString(), true);
        return true;
    case Qt::Key_Backspace:
        if (HasSelection())
            DeleteSelection();
        else if (!FReadOnly && FCaretPos > 0)
            ReplaceRange(CharacterStep(false), FCaretPos, QString(), true);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (FReadOnly)
            return false; // the dialog's default button may want it
        InsertText(QStringLiteral("\r\n"));
        return true;
    case Qt::Key_Tab:
        InsertText(QStringLiteral("\t"));
        return true;
    default:
        return std::nullopt;
    }
}

bool FastFileEdit::ControlKey(int key)
{
    switch (key) {
    case Qt::Key_A:
        SelectAll();
        return true;
    case Qt::Key_C:
        CopyToClipboard();
        return true;
    case Qt::Key_X:
        CutToClipboard();
        return true;
    case Qt::Key_V:
        PasteFromClipboard();
        return true;
    case Qt::Key_Z:
        Undo();
        return true;
    default:
        return false;
    }
}

bool FastFileEdit::KeyCommand(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::AltModifier)
        return false;
    const bool ctrl = (mods & Qt::ControlModifier) != 0;
    const bool shift = (mods & Qt::ShiftModifier) != 0;
    if (CaretKey(event->key(), ctrl, shift))
        return true;
    if (const std::optional<bool> edited = EditKey(event->key(), ctrl))
        return *edited;
    if (ctrl)
        return ControlKey(event->key());
    // Anything else that types a printable character inserts it.
    const QString text = event->text();
    if (text.isEmpty() || text.at(0).unicode() < u' ' || text.at(0).unicode() == 0x7F)
        return false;
    InsertText(text);
    return true;
}

bool FastFileEdit::event(QEvent* event)
{
    // The control's own keys come before the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool ctrlLetter = mods == Qt::ControlModifier
            && (key->key() == Qt::Key_A || key->key() == Qt::Key_C || key->key() == Qt::Key_X
                || key->key() == Qt::Key_V || key->key() == Qt::Key_Z);
        const bool plain = (mods & ~Qt::ShiftModifier) == 0
            && (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace || !key->text().isEmpty());
        if (ctrlLetter || (plain && key->key() != Qt::Key_Escape)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void FastFileEdit::keyPressEvent(QKeyEvent* event)
{
    if (KeyCommand(event))
        event->accept();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

bool FastFileEdit::focusNextPrevChild(bool next)
{
    if (FWantTabs)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// ---- mouse and drops ---------------------------------------------------------------------

void FastFileEdit::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->modifiers(), point.x(), point.y());
    int line, column;
    if (event->button() != Qt::LeftButton || !PositionAt(point, line, column))
        return;
    const int64_t offset = OffsetOf(line, column);
    if (HasSelection() && offset >= SelStart() && offset < SelEnd()) {
        FDragging = true;
        viewport()->setCursor(Qt::DragMoveCursor);
        return;
    }
    FSelecting = true;
    SetCaret(line, column, false);
}

void FastFileEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (!FSelecting || !(event->buttons() & Qt::LeftButton))
        return;
    QPoint point = event->position().toPoint();
    point.setX(std::max(point.x(), FGutterWidth));
    int line, column;
    if (PositionAt(point, line, column))
        SetCaret(line, column, true);
}

void FastFileEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    FSelecting = false;
    if (!FDragging)
        return;
    FDragging = false;
    viewport()->setCursor(Qt::IBeamCursor);
    QPoint point = event->position().toPoint();
    point.setX(std::max(point.x(), FGutterWidth));
    int line, column;
    if (FReadOnly || !PositionAt(point, line, column))
        return;
    int64_t drop = OffsetOf(line, column);
    const int64_t start = SelStart();
    const int64_t end = SelEnd();
    if (drop >= start && drop <= end)
        return; // dropped on itself
    const QString moved = SelText();
    ReplaceRange(start, end, QString(), true);
    if (drop > end)
        drop -= end - start;
    ReplaceRange(drop, drop, moved, true);
    SetSelection(drop, drop + moved.size());
}

void FastFileEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    int line, column;
    if (event->button() == Qt::LeftButton && PositionAt(event->position().toPoint(), line, column)
        && FLines.Count() > 0) {
        const QString text = FLines.Strings(line);
        int start = column;
        int end = column;
        while (start > 0 && IsWordCharacter(text.at(start - 1)))
            --start;
        while (end < text.size() && IsWordCharacter(text.at(end)))
            ++end;
        FSelecting = false;
        FDragging = false;
        if (end > start)
            SetSelection(OffsetOf(line, start), OffsetOf(line, end));
    }
    if (OnDblClick)
        OnDblClick(this);
}

void FastFileEdit::dragEnterEvent(QDragEnterEvent* event)
{
    if (OnDropFiles && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FastFileEdit::dragMoveEvent(QDragMoveEvent* event)
{
    if (OnDropFiles && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FastFileEdit::dropEvent(QDropEvent* event)
{
    if (!OnDropFiles || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) {
        event->ignore();
        return;
    }
    bool accepted = false;
    OnDropFiles(this, urls.first().toLocalFile().toStdString(), accepted);
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

// ---- focus and caret ---------------------------------------------------------------------

void FastFileEdit::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    RestartBlink();
    viewport()->update();
    if (OnEnter)
        OnEnter(this);
}

void FastFileEdit::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    FBlink.stop();
    FSelecting = false;
    viewport()->update();
    if (OnExit)
        OnExit(this);
}

void FastFileEdit::RestartBlink()
{
    FCaretShown = true;
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && !FReadOnly && flash > 0)
        FBlink.start(flash / 2, this);
    else
        FBlink.stop();
}

void FastFileEdit::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != FBlink.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    FCaretShown = !FCaretShown;
    viewport()->update();
}

// ---- painting ----------------------------------------------------------------------------

void FastFileEdit::DrawSegment(QPainter& painter, const QString& text, int from, int to, int x0, int y,
    const QColor& fg, const QColor* bg)
{
    // Runs of plain ASCII are drawn as one string (the paint font's advance is the grid's);
    // anything else goes to its own cell, so that fallback fonts cannot push the grid.
    const int firstVisible = FLeftCol - 2;
    const int lastVisible = FLeftCol + FVisibleCols + 3;
    painter.setPen(fg);
    QString run;
    int runStart = 0;
    auto flush = [&] {
        if (!run.isEmpty())
            painter.drawText(QPoint(x0 + runStart * FCharWidth, y + FAscent), run);
        run.clear();
    };
    int screen = 0;
    for (int i = 0, step = 1; i < text.size() && i < to; i += step) {
        const int width = CharColumns(text, i, step);
        if (i >= from && screen + width >= firstVisible && screen <= lastVisible) {
            if (bg)
                painter.fillRect(x0 + screen * FCharWidth, y, width * FCharWidth, FLineHeight, *bg);
            const char16_t u = text.at(i).unicode();
            if (u > u' ' && u < 0x7F) {
                if (run.isEmpty())
                    runStart = screen;
                run += text.at(i);
            } else {
                flush();
                if (u != u'\t' && u != u' ')
                    painter.drawText(QPoint(x0 + screen * FCharWidth, y + FAscent), text.mid(i, step));
            }
        } else {
            flush();
        }
        screen += width;
        if (screen > lastVisible)
            break;
    }
    flush();
}

void FastFileEdit::PaintLine(QPainter& painter, int line, int y, int viewWidth)
{
    TLineObj& obj = FLines.GetLineObj(line);
    const QColor back = obj.Changed ? FModifiedLineColor : QColor::fromRgba(obj.BackColor);
    painter.fillRect(QRect(FGutterWidth, y, viewWidth - FGutterWidth, FLineHeight), back);
    if (FGutterWidth > 0) {
        const QRect margin(0, y, FGutterWidth, FLineHeight);
        if (FAutoLineNum) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(margin.adjusted(0, 0, -LeftTextMargin, 0), Qt::AlignRight | Qt::AlignVCenter,
                QString::number(line + 1));
        } else if (OnPaintLeftMargin) {
            int tag = obj.Tag;
            painter.save();
            OnPaintLeftMargin(this, painter, margin, line, tag);
            painter.restore();
            obj.Tag = tag;
        }
    }

    const QString text = FLines.Strings(line);
    const int length = static_cast<int>(text.size());
    int screenLength = 0;
    for (int i = 0, step = 1; i < length; i += step)
        screenLength += CharColumns(text, i, step);
    NoteLineWidth(screenLength);

    const int x0 = FGutterWidth + LeftTextMargin - FLeftCol * FCharWidth;
    painter.save();
    painter.setClipRect(QRect(FGutterWidth, 0, viewWidth - FGutterWidth, viewport()->height()));
    const QColor textColour = palette().color(QPalette::Text);
    int from = length;
    int to = length;
    bool breakSelected = false;
    if (HasSelection()) {
        const int64_t start = SelStart();
        const int64_t end = SelEnd();
        const int64_t lineEnd = obj.StartPos + obj.LineLength;
        if (end > obj.StartPos && start <= lineEnd) {
            from = static_cast<int>(std::max<int64_t>(start - obj.StartPos, 0));
            to = static_cast<int>(std::min<int64_t>(end - obj.StartPos, obj.LineLength));
            breakSelected = end > lineEnd;
        }
    }
    DrawSegment(painter, text, 0, from, x0, y, textColour, nullptr);
    if (from < to || breakSelected) {
        const QColor highlight
            = hasFocus() ? palette().color(QPalette::Highlight) : QColor::fromRgba(kSilver);
        const QColor highlightText = palette().color(QPalette::HighlightedText);
        DrawSegment(painter, text, from, to, x0, y, highlightText, &highlight);
        if (breakSelected) // one cell after the text shows that the line break is selected too
            painter.fillRect(x0 + screenLength * FCharWidth, y, FCharWidth, FLineHeight, highlight);
        DrawSegment(painter, text, to, length, x0, y, textColour, nullptr);
    }
    painter.restore();
}

void FastFileEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const int width = viewport()->width();
    const int height = viewport()->height();
    painter.fillRect(QRect(FGutterWidth, 0, width - FGutterWidth, height), FColor);
    if (FGutterWidth > 0) {
        painter.fillRect(QRect(0, 0, FGutterWidth, height),
            QColor::fromRgba(hasFocus() ? kFocusedGutterColor : kGutterColor));
        painter.setPen(QColor::fromRgba(kSilver));
        painter.drawLine(FGutterWidth - 2, 0, FGutterWidth - 2, height);
        painter.setPen(QColor::fromRgba(kGutterEdgeColor));
        painter.drawLine(FGutterWidth - 1, 0, FGutterWidth - 1, height);
    }
    const int count = FLines.Count();
    // The top margin takes the background of the line above the first one shown.
    QColor top = FColor;
    if (FTopLine > 0 && FTopLine - 1 < count) {
        const TLineObj& above = FLines.GetLineObj(FTopLine - 1);
        top = above.Changed ? FModifiedLineColor : QColor::fromRgba(above.BackColor);
    }
    painter.fillRect(QRect(FGutterWidth, 0, width - FGutterWidth, TopMargin), top);

    painter.setFont(FPaintFont);
    for (int line = FTopLine, y = TopMargin; line < count && y < height; ++line, y += FLineHeight)
        PaintLine(painter, line, y, width);

    if (hasFocus() && !FReadOnly && FCaretShown && FCaretLine >= FTopLine) {
        const int screen = ScreenColumn(FCaretLine, FCaretCol);
        if (screen >= FLeftCol) {
            const int x = FGutterWidth + LeftTextMargin + (screen - FLeftCol) * FCharWidth;
            const int y = (FCaretLine - FTopLine) * FLineHeight + kCaretTop;
            painter.fillRect(x, y, kCaretWidth, FLineHeight - 2, palette().color(QPalette::Text));
        }
    }
}

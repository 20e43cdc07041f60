/*
 * Holds text lines as records that either point into one shared byte block (a text handed over
 * whole, or a file read in steps) or own an edited copy in a pool whose freed slots are reused.
 * Each record keeps its start as a character offset, with two characters counted per line break,
 * so every edit shifts the starts of the lines after it and LineAtOffset can binary-search them. A
 * file load is BeginLoad followed by LoadStep until it returns false; each step reads more bytes
 * and splits only whole lines. If the bytes turn out not to be UTF-8, the step reads the rest of
 * the file and decodes all of it through AdoptText. Edits, loads and Clear call OnChange; Clear
 * calls OnCleared first.
 */
#include "app/FastFileLines.h"

#include "lang/LanguageFiles.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/CodePage.h"
#include "platform/core/SysIo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Two characters per line break, as the offsets count them.
constexpr int64_t kBreakLength = 2;
// A rough line length for reserving records ahead of splitting a large text.
constexpr size_t kTypicalLineBytes = 48;
// The mark LoadStep skips at the start of a non-binary file; its size is kept apart because the
// literal also holds a terminating zero.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr size_t kByteOrderMarkSize = 3;

// Rec throws this for any index outside 0..Count-1, whichever method called it, so the message
// always names GetLineObj.
[[noreturn]] void IndexError()
{
    throw ELinesError("TLines.GetLineObj() - index out of bounds.");
}

// UTF-16 code units of valid UTF-8: every byte that starts a sequence counts one, a
// four-byte sequence (outside the basic plane) two.
int32_t Utf16Length(const char* data, size_t size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* end = p + size;
    int64_t units = 0;
    // Plain ASCII runs eight bytes at a time.
    while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        // No high bit set in any of the eight bytes means all eight are ASCII, one unit each.
        if ((word & 0x8080808080808080ULL) == 0) {
            units += 8;
            p += 8;
            continue;
        }
        // Otherwise each byte is judged on its own, so a sequence cut by the word boundary still
        // counts right: C3 A9 counts one for C3 and none for the continuation byte A9.
        for (int i = 0; i < 8; ++i, ++p)
            units += ((*p & 0xC0) != 0x80) + ((*p & 0xF8) == 0xF0);
    }
    for (; p < end; ++p)
        units += ((*p & 0xC0) != 0x80) + ((*p & 0xF8) == 0xF0);
    // Clamped because LineLength is a 32-bit count.
    return static_cast<int32_t>(std::min<int64_t>(units, INT32_MAX));
}

} // namespace

// The bytes the lines point into: a text handed over whole, or a file read in steps into a
// block left uninitialised until read (so its pages cost nothing before).
struct TLines::TTextBlock {
    // AdoptText fills Owned and BeginLoad fills Raw; Data points at whichever of the two holds the
    // bytes.
    std::string Owned;
    std::unique_ptr<char[]> Raw;
    const char* Data = nullptr;
};

struct TLines::TLoad {
    int Fd = -1;
    std::shared_ptr<TTextBlock> Block;
    size_t Size = 0; // bytes the file had when the load began
    size_t Read = 0; // bytes read so far
    size_t TextStart = 0; // after a byte-order mark
    size_t Scanned = 0; // where the first line not split yet starts
    bool Binary = false;
    // Reads up to maxBytes more (dotted for a binary); true once the file is all in.
    bool ReadMore(size_t maxBytes);
    // Resetting FLoad therefore also closes the file.
    ~TLoad()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

// Every byte at or above 0x80 and every control byte except tab, LF and CR becomes a dot. A binary
// file then reads as valid one-byte text and keeps its line breaks.
void DotControlBytes(char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (b >= 0x80 || (b < 0x20 && b != '\t' && b != '\n' && b != '\r'))
            data[i] = '.';
    }
}

// Splits at CR, LF or CR LF, and a final break adds no empty line: "a\r\nb\n" gives a and b, "\n"
// gives one empty line, and "" gives none.
QStringList SplitTextLines(const QString& text)
{
    QStringList lines;
    const int n = static_cast<int>(text.size());
    int start = 0;
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            i += (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

TLines::TLines() = default;
TLines::~TLines() = default;

const TLines::TLineRec& TLines::Rec(int index) const
{
    if (index < 0 || index >= Count())
        IndexError();
    return FLines[static_cast<size_t>(index)];
}

// Owned lines come from the pool; the others are decoded from their bytes in the shared block.
QString TLines::Strings(int index) const
{
    const TLineRec& r = Rec(index);
    if (r.Owned)
        return QString::fromStdString(FOwned[static_cast<size_t>(r.Offset)]);
    return QString::fromUtf8(FBuffer->Data + r.Offset, static_cast<qsizetype>(r.Bytes));
}

// For an owned line, Offset is its pool slot rather than a byte position. LineLength is the
// QString's UTF-16 length, the same unit Utf16Length counts. The caller sets StartPos.
TLines::TLineRec TLines::MakeOwned(const QString& text)
{
    TLineRec r;
    r.Owned = true;
    std::string bytes = text.toStdString();
    r.Bytes = static_cast<uint32_t>(std::min<size_t>(bytes.size(), UINT32_MAX));
    if (!FFreeOwned.empty()) {
        r.Offset = FFreeOwned.back();
        FFreeOwned.pop_back();
        FOwned[static_cast<size_t>(r.Offset)] = std::move(bytes);
    } else {
        r.Offset = static_cast<int64_t>(FOwned.size());
        FOwned.push_back(std::move(bytes));
    }
    r.Obj.LineLength = static_cast<int32_t>(text.size());
    r.Obj.BackColor = FNewLineColor;
    r.Obj.Changed = true;
    NoteLength(r.Obj.LineLength);
    return r;
}

void TLines::ReleaseOwned(const TLineRec& rec)
{
    if (!rec.Owned)
        return;
    // Swapping with an empty string frees the slot's memory, and the slot goes on the list for
    // reuse.
    std::string().swap(FOwned[static_cast<size_t>(rec.Offset)]);
    FFreeOwned.push_back(rec.Offset);
}

void TLines::ShiftFrom(int index, int64_t delta)
{
    if (delta == 0)
        return;
    for (size_t i = static_cast<size_t>(std::max(index, 0)); i < FLines.size(); ++i)
        FLines[i].Obj.StartPos += delta;
}

void TLines::NoteLength(int length)
{
    FMaxLengthSeen = std::max(FMaxLengthSeen, length);
}

void TLines::Changed()
{
    if (OnChange)
        OnChange();
}

void TLines::SetString(int index, const QString& text)
{
    // A copy, because the slot in FLines is overwritten below.
    const TLineRec old = Rec(index);
    TLineRec next = MakeOwned(text);
    next.Obj.StartPos = old.Obj.StartPos;
    next.Obj.BackColor = old.Obj.BackColor;
    next.Obj.Tag = old.Obj.Tag;
    ReleaseOwned(old);
    FLines[static_cast<size_t>(index)] = next;
    // Only the later lines move, by the change in length: replacing 5 characters with 8 shifts
    // them all by 3.
    ShiftFrom(index + 1, static_cast<int64_t>(next.Obj.LineLength) - old.Obj.LineLength);
    Changed();
}

int TLines::Add(const QString& text)
{
    Insert(Count(), text);
    return Count() - 1;
}

void TLines::Insert(int index, const QString& text)
{
    InsertLines(index, QStringList { text });
}

void TLines::InsertLines(int index, const QStringList& lines)
{
    if (index < 0 || index > Count())
        IndexError();
    if (lines.isEmpty())
        return;
    // At an existing line the new lines take its start. At the end they begin after the last line
    // and its break: one line of length 3 gives 5.
    int64_t pos = index < Count() ? FLines[static_cast<size_t>(index)].Obj.StartPos
                                  : TextLength() + (Count() ? kBreakLength : 0);
    std::vector<TLineRec> made;
    made.reserve(static_cast<size_t>(lines.size()));
    const int64_t first = pos;
    for (const QString& line : lines) {
        TLineRec r = MakeOwned(line);
        r.Obj.StartPos = pos;
        pos += r.Obj.LineLength + kBreakLength;
        made.push_back(r);
    }
    // The lines from index on are shifted before the new records go in, so the new starts, already
    // right, are not shifted twice.
    ShiftFrom(index, pos - first);
    FLines.insert(FLines.begin() + index, made.begin(), made.end());
    Changed();
}

void TLines::Delete(int index)
{
    DeleteRange(index, 1);
}

void TLines::DeleteRange(int index, int count)
{
    // A zero or negative count does nothing, even with a bad index.
    if (count <= 0)
        return;
    if (index < 0 || index >= Count() || count > Count() - index)
        IndexError();
    int64_t removed = 0;
    for (int i = index; i < index + count; ++i) {
        const TLineRec& r = FLines[static_cast<size_t>(i)];
        removed += r.Obj.LineLength + kBreakLength;
        ReleaseOwned(r);
    }
    FLines.erase(FLines.begin() + index, FLines.begin() + index + count);
    ShiftFrom(index, -removed);
    Changed();
}

void TLines::Clear()
{
    // Ends any load in progress, closing its file.
    FLoad.reset();
    FLines.clear();
    FLines.shrink_to_fit();
    FOwned.clear();
    FFreeOwned.clear();
    FBuffer.reset();
    FMaxLengthSeen = 0;
    if (OnCleared)
        OnCleared();
    Changed();
}

void TLines::AddObject(const QString&, void*)
{
    throw ELinesError("TLines.AddObject - invalid method");
}

void TLines::InsertObject(int, const QString&, void*)
{
    throw ELinesError("TLines.InsertObject - invalid method");
}

TLineObj& TLines::GetLineObj(int index)
{
    // Called only for its bounds check.
    Rec(index);
    return FLines[static_cast<size_t>(index)].Obj;
}

const TLineObj& TLines::GetLineObj(int index) const
{
    return Rec(index).Obj;
}

void TLines::Assign(const TLines& source)
{
    if (&source == this)
        return;
    // The byte block is shared rather than copied; the owned pool and its free list are copied.
    FLines = source.FLines;
    FBuffer = source.FBuffer;
    FOwned = source.FOwned;
    FFreeOwned = source.FFreeOwned;
    FMaxLengthSeen = source.FMaxLengthSeen;
    for (TLineRec& r : FLines)
        r.Obj.Changed = false;
    Changed();
}

QString TLines::Text() const
{
    QString text;
    text.reserve(static_cast<qsizetype>(std::min<int64_t>(TextLength() + kBreakLength, INT32_MAX)));
    // Every line, the last one included, is followed by CR LF.
    for (int i = 0; i < Count(); ++i) {
        text += Strings(i);
        text += QLatin1String("\r\n");
    }
    return text;
}

void TLines::SetText(const QString& text)
{
    SetTextBytes(text.toStdString());
}

void TLines::SetTextBytes(std::string bytes)
{
    // Invalid input is decoded by Qt and re-encoded, so the splitting and Utf16Length only ever
    // see valid UTF-8.
    if (!IsValidUtf8(bytes))
        bytes = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
    AdoptText(std::move(bytes));
}

void TLines::AdoptText(std::string bytes)
{
    Clear();
    auto block = std::make_shared<TTextBlock>();
    block->Owned = std::move(bytes);
    block->Data = block->Owned.data();
    FBuffer = block;
    FLines.reserve(block->Owned.size() / kTypicalLineBytes + 1);
    SplitLines(0, block->Owned.size(), true);
    Changed();
}

// Appends records after the last existing line and returns where the first unsplit byte starts.
// For "ab\r\ncd" the lines start at 0 and 4. With final set, a trailing break adds no empty line,
// because the loop ends once pos reaches end.
size_t TLines::SplitLines(size_t from, size_t end, bool final)
{
    const char* data = FBuffer->Data;
    int64_t startPos = 0;
    if (!FLines.empty()) {
        const TLineObj& last = FLines.back().Obj;
        startPos = last.StartPos + last.LineLength + kBreakLength;
    }
    size_t pos = from;
    while (pos < end) {
        // The line ends at the first CR or LF; CR LF is one break.
        const char* lf = static_cast<const char*>(std::memchr(data + pos, '\n', end - pos));
        const size_t lfAt = lf ? static_cast<size_t>(lf - data) : end;
        // CR is searched only before the first LF, so CR LF is one break and a lone CR is a break
        // of its own.
        const char* cr = static_cast<const char*>(std::memchr(data + pos, '\r', lfAt - pos));
        const size_t lineEnd = cr ? static_cast<size_t>(cr - data) : lfAt;
        if (lineEnd == end && !final)
            break; // the rest of this line is still to come
        TLineRec r;
        r.Offset = static_cast<int64_t>(pos);
        r.Bytes = static_cast<uint32_t>(std::min<size_t>(lineEnd - pos, UINT32_MAX));
        r.Obj.StartPos = startPos;
        r.Obj.LineLength = Utf16Length(data + pos, lineEnd - pos);
        r.Obj.BackColor = FNewLineColor;
        NoteLength(r.Obj.LineLength);
        startPos += r.Obj.LineLength + kBreakLength;
        FLines.push_back(r);
        pos = lineEnd;
        if (pos < end && data[pos] == '\r') {
            ++pos;
            if (pos < end && data[pos] == '\n')
                ++pos;
        } else if (pos < end) {
            ++pos; // LF
        }
    }
    return pos;
}

bool TLines::BeginLoad(const std::string& path, bool binary)
{
    Clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    auto load = std::make_unique<TLoad>();
    load->Fd = fd;
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    load->Size = static_cast<size_t>(st.st_size);
    load->Binary = binary;
    load->Block = std::make_shared<TTextBlock>();
    // Sized to the file as it was when opened, and at least one byte so the array is never empty.
    load->Block->Raw.reset(new char[std::max<size_t>(load->Size, 1)]);
    load->Block->Data = load->Block->Raw.get();
    FBuffer = load->Block;
    FLines.reserve(load->Size / kTypicalLineBytes + 1);
    FLoad = std::move(load);
    return true;
}

bool TLines::TLoad::ReadMore(size_t maxBytes)
{
    char* data = Block->Raw.get();
    // Never past the starting size, so bytes a growing file adds later are not read.
    const size_t want = std::min(maxBytes, Size - Read);
    int error = 0;
    const size_t got = ReadFull(Fd, data + Read, want, error);
    const bool ended = got < want; // shrank while being read, or cannot be read further
    if (Binary)
        DotControlBytes(data + Read, got);
    Read += got;
    return ended || Read >= Size;
}

// True while more steps are needed. False when nothing is loading, when the load has ended, or
// after the whole-text fallback.
bool TLines::LoadStep(size_t maxBytes)
{
    if (!FLoad)
        return false;
    TLoad& load = *FLoad;
    const bool final = load.ReadMore(maxBytes);
    const char* data = load.Block->Data;
    // Checked while nothing has been split yet, so only the text's first bytes can match.
    if (load.Scanned == 0 && !load.Binary && load.Read >= kByteOrderMarkSize
        && std::memcmp(data, kByteOrderMark, kByteOrderMarkSize) == 0)
        load.TextStart = load.Scanned = kByteOrderMarkSize;

    // Whole lines only: a line break at the very end may still be a CR before its LF.
    size_t end = load.Read;
    if (!final) {
        end = load.Scanned;
        size_t i = load.Read;
        // A CR as the very last byte is set aside, since its LF may come in the next read. For
        // "ab\ncd\r" the scan stops at the LF, end is 3, and "cd\r" waits.
        if (i > load.Scanned && data[i - 1] == '\r')
            --i;
        for (; i > load.Scanned; --i) {
            if (data[i - 1] == '\n' || data[i - 1] == '\r') {
                end = i;
                break;
            }
        }
    }
    // Only the new span of whole lines is checked. It ends just after a break byte, so no
    // multi-byte character is cut.
    if (!load.Binary && !IsValidUtf8(std::string_view(data + load.Scanned, end - load.Scanned))) {
        // Not UTF-8 after all: the rest is read now and the whole text decoded in one piece.
        while (!load.ReadMore(SIZE_MAX)) { }
        AdoptText(DecodeLanguageText(
            std::string_view(data + load.TextStart, load.Read - load.TextStart), ReadDefaultLanguage()));
        return false;
    }
    // Scanned moves to the first unsplit byte; the last step frees the load and closes the file.
    load.Scanned = SplitLines(load.Scanned, end, final);
    if (final)
        FLoad.reset();
    Changed();
    return !final;
}

bool TLines::LoadFromFile(const std::string& path)
{
    // BeginLoad may have set a block up before failing, so Clear drops it.
    if (!BeginLoad(path)) {
        Clear();
        return false;
    }
    while (LoadStep(SIZE_MAX)) { }
    return true;
}

int64_t TLines::TextLength() const
{
    if (FLines.empty())
        return 0;
    const TLineObj& last = FLines.back().Obj;
    // The end of the last line, without its break; an empty text is 0.
    return last.StartPos + last.LineLength;
}

int TLines::LineAtOffset(int64_t offset) const
{
    if (FLines.empty())
        return 0;
    auto it = std::upper_bound(FLines.begin(), FLines.end(), offset,
        [](int64_t value, const TLineRec& r) { return value < r.Obj.StartPos; });
    if (it == FLines.begin())
        return 0;
    return static_cast<int>(it - FLines.begin()) - 1;
}

// Recolours matching lines without calling OnChange.
void TLines::ReplaceBackColor(QRgb from, QRgb to)
{
    for (TLineRec& r : FLines)
        if (r.Obj.BackColor == from)
            r.Obj.BackColor = to;
}

// The line store of the text control FastFileEdit: one record per line with the line's
// character offset in the whole text, kept as running offsets so that an offset is turned
// into a line by binary search.
#pragma once

#include <QRgb>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Index and method errors of TLines, with the texts the control has always used.
class ELinesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the store keeps for each line.
struct TLineObj {
    // Character offset of the line in the whole text, counting two characters per line
    // break: the first line starts at 0, each next one at StartPos + LineLength + 2.
    int64_t StartPos = 0;
    int32_t LineLength = 0; // characters (UTF-16 code units) of the line
    QRgb BackColor = 0; // the line's background; the control's colour when it was made
    int32_t Tag = 0; // handed to the control's OnPaintLeftMargin
    bool Changed = false; // inserted or edited since loading; painted in ModifiedLineColor
};

// Lines loaded from a file stay in one shared block of UTF-8 bytes and are decoded only when
// asked for, so a large file costs little more than its own size; edited lines get their own
// text. Not thread-safe.
class TLines {
public:
    TLines();
    ~TLines();
    TLines(const TLines&) = delete;
    TLines& operator=(const TLines&) = delete;

    int Count() const { return static_cast<int>(FLines.size()); }
    // The text of a line; ELinesError for an index outside the list.
    QString Strings(int index) const;
    // Replaces a line's text (shifting the later lines) and marks it Changed.
    void SetString(int index, const QString& text);
    // A new line (marked Changed) at the end or before index (Count() appends). Returns its index.
    int Add(const QString& text);
    void Insert(int index, const QString& text);
    // Several new lines before index in one step.
    void InsertLines(int index, const QStringList& lines);
    void Delete(int index);
    // count lines from index in one step.
    void DeleteRange(int index, int count);
    // Empties the store; the owner resets its view (OnCleared).
    void Clear();
    // Objects belong to the store: these always fail with ELinesError.
    [[noreturn]] void AddObject(const QString& text, void* object);
    [[noreturn]] void InsertObject(int index, const QString& text, void* object);
    // The record of a line; ELinesError "TLines.GetLineObj() - index out of bounds.".
    TLineObj& GetLineObj(int index);
    const TLineObj& GetLineObj(int index) const;
    // Copies the lines of source with their colours and tags, then clears every Changed flag.
    void Assign(const TLines& source);

    // The lines, each followed by CR LF.
    QString Text() const;
    // Replaces everything by text split into lines at CR, LF and CR LF; the lines are not
    // marked Changed (a final line break adds no empty line).
    void SetText(const QString& text);
    // The same from UTF-8 bytes, which the store keeps as they are (invalid sequences are
    // replaced first).
    void SetTextBytes(std::string bytes);
    // Loads a text file: UTF-8 (a byte-order mark is dropped), or, when it is not valid
    // UTF-8, the code page of the interface language as for language files. False when the
    // file cannot be read (the store is then empty).
    bool LoadFromFile(const std::string& path);

    // The same in steps, so that a large file shows its first lines at once: BeginLoad
    // opens the file (false when it cannot) and empties the store; every LoadStep reads and
    // splits up to maxBytes more and returns true while the file goes on. Lines appear as
    // they are read; a file found not to be UTF-8 is decoded again as a whole. With binary
    // every byte goes through DotControlBytes first. Clear and a new load end a load.
    bool BeginLoad(const std::string& path, bool binary = false);
    bool LoadStep(size_t maxBytes);
    bool Loading() const { return FLoad != nullptr; }

    // Characters of the whole text (line breaks count two); offsets run from 0 to this.
    int64_t TextLength() const;
    // The line holding offset (clamped to the text); 0 for an empty store.
    int LineAtOffset(int64_t offset) const;
    // The longest line the store has held, in characters.
    int MaxLengthSeen() const { return FMaxLengthSeen; }

    // The background new lines get (the control's colour).
    void SetNewLineColor(QRgb color) { FNewLineColor = color; }
    // Gives every line whose background is from the colour to the colour to.
    void ReplaceBackColor(QRgb from, QRgb to);

    // The owner's hooks: after every change of the lines, and after Clear.
    std::function<void()> OnChange;
    std::function<void()> OnCleared;

private:
    struct TLoad;
    struct TTextBlock;
    struct TLineRec {
        TLineObj Obj;
        int64_t Offset = 0; // in FBuffer, or the index in FOwned
        uint32_t Bytes = 0;
        bool Owned = false;
    };
    // Splits valid UTF-8 into lines and keeps it as the shared block.
    void AdoptText(std::string bytes);
    // Adds the lines that end in the block between from and end (the rest of the text when
    // final); returns where the first line not added starts.
    size_t SplitLines(size_t from, size_t end, bool final);
    void EndLoad();
    const TLineRec& Rec(int index) const;
    TLineRec MakeOwned(const QString& text);
    void ReleaseOwned(const TLineRec& rec);
    void ShiftFrom(int index, int64_t delta);
    void NoteLength(int length);
    void Changed();

    std::vector<TLineRec> FLines;
    std::shared_ptr<const TTextBlock> FBuffer; // the loaded text
    std::unique_ptr<TLoad> FLoad; // a load in steps under way
    std::vector<std::string> FOwned; // texts of edited and added lines
    std::vector<int64_t> FFreeOwned; // slots of FOwned no line uses
    QRgb FNewLineColor = 0xFFFFFFFF;
    int FMaxLengthSeen = 0;
};

// Splits text into lines at CR, LF and CR LF; a final line break adds no empty line.
QStringList SplitTextLines(const QString& text);
// How a binary file is shown as text: every byte of 128 or more, and every byte below 32
// but tab, LF and CR, becomes ".".
void DotControlBytes(char* data, size_t size);

#include "app/ShellItem.h"

#include "engine/vmDeCompressEx.h"
#include "lang/DLogFile.h"
#include "platform/desktop/ShellTypeInfo.h"

#include <cmath>
#include <cstdio>
#include <unordered_set>

const std::string* InternTypeName(const std::string& name)
{
    static std::unordered_set<std::string> names;
    return &*names.insert(name).first;
}

std::string EntryNameOf(const TShellItem& item)
{
    std::string name = item.DisplayName;
    const size_t mark = std::char_traits<char>::length(EncryptedMark);
    if (item.Encrypted && name.size() >= mark && name.compare(name.size() - mark, mark, EncryptedMark) == 0)
        name.resize(name.size() - mark);
    return item.Path + name;
}

void MakeAttrText(uint32_t attributes, char (&text)[6])
{
    std::snprintf(text, sizeof text, "-----");
    if (attributes & 0x20)
        text[0] = 'A';
    if (attributes & 0x10)
        text[0] = 'D';
    if (attributes & 0x01)
        text[1] = 'R';
    if (attributes & 0x04)
        text[2] = 'S';
    if (attributes & 0x02)
        text[3] = 'H';
}

void MakeCrcText(uint32_t crc, char (&text)[9])
{
    std::snprintf(text, sizeof text, "%.4X", static_cast<unsigned>(crc));
}

int32_t RatioOf(int64_t packed, int64_t unpacked)
{
    int64_t percent = 0;
    if (unpacked > 0) {
        double exact = 100.0 * static_cast<double>(packed) / static_cast<double>(unpacked);
        double rounded = std::nearbyint(exact); // the default rounding mode: half to even
        percent = rounded >= 100.0 ? 100 : static_cast<int64_t>(rounded);
        if (percent < 0)
            percent = 0;
    }
    return static_cast<int32_t>(100 - percent);
}

namespace {

bool IsBlank(const std::string& s)
{
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    return true;
}

} // namespace

bool MakeShellItem(const TvmDeCompressEx& reader, int i, TShellItem& item)
{
    const std::string& name = reader.EntryName(i);
    if (IsBlank(name))
        return false;
    item = TShellItem();
    item.Order = i;
    try {
        item.IconIndex = ShellSmallIconIndex(name);
    } catch (...) {
        // The entry is listed all the same, with the generic file icon.
        LogHandledException("icon of an entry");
        item.IconIndex = 0;
    }
    item.Encrypted = reader.EntryIsEncrypted(i);
    item.DisplayName = item.Encrypted ? name + EncryptedMark : name;
    item.Path = reader.EntryDirectory(i);
    try {
        item.TypeName = InternTypeName(ShellTypeName(name));
    } catch (...) {
        // The entry is listed all the same, without a type name.
        LogHandledException("type name of an entry");
        item.TypeName = nullptr;
    }
    try {
        item.ModifiedTime = reader.EntryDateTime(i);
    } catch (...) {
        // The entry is listed all the same, without a time.
        LogHandledException("time of an entry");
        item.ModifiedTime = 0;
    }
    item.Unpacked = reader.EntryUnpackedSize(i);
    item.Packed = reader.EntryPackedSize(i);
    item.Ratio = RatioOf(item.Packed, item.Unpacked);
    MakeAttrText(reader.EntryAttributes(i), item.AttrText);
    MakeCrcText(reader.EntryCrc(i), item.CrcText);
    return true;
}

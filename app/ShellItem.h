// One listed archive entry of the archive window, with what its row shows, and how a record
// is made from an entry of the reader.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

class TvmDeCompressEx;

struct TShellItem {
    int32_t Order = 0; // position in the archive directory; orders entries that compare equal
    bool Encrypted = false;
    char AttrText[6] = "-----";
    char CrcText[9] = "0000";
    std::string DisplayName; // file name; an encrypted entry's is followed by "  *"
    std::string Path; // stored folder part
    const std::string* TypeName = nullptr; // shared text of the type (see InternTypeName)
    time_t ModifiedTime = 0; // 0 when it could not be read
    int32_t IconIndex = 0;
    int32_t Ratio = 0; // saving in percent, 0-100
    // Entries of 2 GiB and more exist; 32-bit fields would show them negative.
    int64_t Unpacked = 0;
    int64_t Packed = 0;
};

// The mark that follows the name of an encrypted entry.
inline constexpr const char* EncryptedMark = "  *";

// The stored folder plus name of a listed entry, what the commands pass on for its row: the
// shown name without the encrypted mark that was put after it (a name that itself holds
// "  *" keeps it).
std::string EntryNameOf(const TShellItem& item);

// The one shared copy of a type name (type names repeat for every entry of a type).
const std::string* InternTypeName(const std::string& name);

// "A----" style text of an attribute byte: A (0x20) or D (0x10) first, then R (0x01), S (0x04),
// H (0x02); the fifth place stays "-".
void MakeAttrText(uint32_t attributes, char (&text)[6]);
// Upper-case hexadecimal, at least four digits.
void MakeCrcText(uint32_t crc, char (&text)[9]);
// 100 minus the packed size in percent of the unpacked size (round half to even, at most 100);
// 100 for an empty entry, 0 for one that grew.
int32_t RatioOf(int64_t packed, int64_t unpacked);

// The record of entry i of reader; false for folder entries (blank file name), which are not
// listed. A field whose lookup fails keeps its empty value.
bool MakeShellItem(const TvmDeCompressEx& reader, int i, TShellItem& item);

#include "lang/MessageTexts.h"

#include "lang/LanguageFiles.h"
#include "lang/QuickIni.h"
#include "lang/TextUtil.h"
#include "platform/core/AtomicFile.h"

#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace {

// The language file is parsed again only when it changed on disk (path, size or time),
// which keeps "every lookup reads the file" without parsing it for every label.
struct TParsedFile {
    std::string Path;
    off_t Size = -1;
    struct timespec Time { };
    TQuickIni Store;
};

std::mutex gLock;
TParsedFile gFile;
TQuickIni gBuiltin[3]; // english, gb2312, big5, loaded on first use
bool gBuiltinLoaded[3] = {};

const TQuickIni& Builtin(int index)
{
    static const char* const names[] = { "English", "Simplified Chinese", "Traditional Chinese" };
    if (!gBuiltinLoaded[index]) {
        LoadBuiltinLanguage(names[index], gBuiltin[index]);
        gBuiltinLoaded[index] = true;
    }
    return gBuiltin[index];
}

// A value in quotes keeps blanks at its ends ("File read error. ").
std::string Unquote(std::string value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The stores a lookup consults, in order: the current language's file when it exists,
// else its built-in texts and then the English ones, so that boxes and labels never come up
// empty. visit is called under the lock for each until it returns true.
template <class TVisit> bool VisitStores(TVisit visit)
{
    std::string name = ReadDefaultLanguage();
    std::string path = IsPlainLanguageName(name) ? LanguagesFolder() + name + ".lng" : std::string();
    std::lock_guard<std::mutex> guard(gLock);
    struct stat st { };
    if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (gFile.Path != path || gFile.Size != st.st_size || gFile.Time.tv_sec != st.st_mtim.tv_sec
            || gFile.Time.tv_nsec != st.st_mtim.tv_nsec) {
            gFile.Path.clear();
            if (!LoadLanguageFile(path, gFile.Store))
                gFile.Store.Clear();
            gFile.Path = path;
            gFile.Size = st.st_size;
            gFile.Time = st.st_mtim;
        }
        return visit(gFile.Store);
    }
    int index = LanguageCharset(name) == 134 ? 1 : LanguageCharset(name) == 136 ? 2 : 0;
    return visit(Builtin(index)) || (index != 0 && visit(Builtin(0)));
}

// Looks key up; returns false when no source has a non-empty text.
bool Lookup(std::string_view section, std::string_view key, std::string& out)
{
    return VisitStores([&](const TQuickIni& store) {
        out = Unquote(store.ReadString(section, key, std::string()));
        return !out.empty();
    });
}

// The English texts of section [EngineMessages] (its keys) that the stores hold.
std::vector<std::string> EngineMessageKeys()
{
    std::vector<std::string> keys;
    VisitStores([&](const TQuickIni& store) {
        store.ForEachKey("EngineMessages", [&](std::string_view key) { keys.emplace_back(key); });
        return false;
    });
    return keys;
}

} // namespace

std::string LanguageFile()
{
    return LanguagesFolder() + ReadDefaultLanguage() + ".lng";
}

std::string ReadSectionKey(std::string_view key, std::string_view section, const std::string& def)
{
    std::string value;
    return Lookup(section, key, value) ? value : def;
}

std::string TranslateEngineMessage(const std::string& message)
{
    // The longest text the message begins with, and the longest it ends with (the system's
    // cause after a name), each no longer than the message.
    std::string head, tail;
    for (const std::string& key : EngineMessageKeys()) {
        if (key.size() > head.size() && message.compare(0, key.size(), key) == 0)
            head = key;
        if (key.size() > tail.size() && key.size() <= message.size()
            && message.compare(message.size() - key.size(), key.size(), key) == 0)
            tail = key;
    }
    if (head.size() + tail.size() > message.size())
        tail.clear(); // one text covers the whole message
    std::string out = message;
    if (!tail.empty())
        out.replace(out.size() - tail.size(), tail.size(), ReadSectionKey(tail, "EngineMessages", tail));
    if (!head.empty())
        out.replace(0, head.size(), ReadSectionKey(head, "EngineMessages", head));
    return out;
}

std::string ReadSectionText(int n, std::string_view section, const std::string& def)
{
    return ReadSectionKey(std::to_string(n), section, def);
}

std::string ReadMessage(int n, const std::string& def)
{
    return ReadSectionKey("msg" + std::to_string(n), "Message", def);
}

std::string ReadMessageBoxCaption(int n, const std::string& def)
{
    return ReadSectionText(n, "Messagebox", def);
}

std::string DefaultProcessText(int n)
{
    static const char* const texts[] = { "Preparing ...", "User canceled - quitting ...", "Extracting ...",
        "Adding ...", "please wait ...", "&Cancel", "&Ok", "&Pause", "&Background process", "Compress",
        "Decompress", "Password required:", "Enter a valid password :", "* press Cancel button to skip",
        "Mask password", "Invalid Password, cannot open:", "Yes (Y)", "Yes to all (A)", "Rename (R)",
        "No (N)", "No to all (L)", "Rename to all (M)",
        "Overwrite file:", "File of the same name already existed:", "Replace the existed file:",
        "With the file:", "Last changed:", "Size:", "To:", "Sending email...",
        "If password above wrong then:", "Always ask user for password", "Always Skip",
        "Password required:" };
    if (n < 0 || n >= static_cast<int>(sizeof texts / sizeof texts[0]))
        return std::string();
    return texts[n];
}

std::string ReadProcessText(int n, std::string_view section)
{
    return ReadSectionText(n, section, DefaultProcessText(n));
}

bool IsSimplifiedChinese()
{
    return EqualsIgnoreCase(ReadDefaultLanguage(), "simplified chinese");
}

bool IsTraditionalChinese()
{
    return EqualsIgnoreCase(ReadDefaultLanguage(), "traditional chinese");
}

std::string ConfirmQuestionText(int code)
{
    switch (code & 0x7F) {
    case 0:
        return ReadMessage(9);
    case 3:
        return ReadMessage(6);
    case 4:
        return ReadMessage(7) + "\n" + ReadMessage(8);
    case 6:
        return ReadMessage(1) + "\n" + ReadMessage(2);
    case 7:
        return ReadMessage(51) + ReadMessage(52) + "\n" + ReadMessage(53);
    case 8:
        return ReadMessage(56);
    default:
        return std::string();
    }
}

/*
 * Answers type names and icon indexes of file names from one process-wide cache keyed by extension
 * and guarded by a single mutex. The first request for an extension asks QMimeDatabase by
 * extension alone and stores the type's comment and an icon slot. Later requests for that
 * extension read the cache. Icon slots are shared by types with one icon name and only ever
 * appended, so a handed-out index stays valid. ShellSmallIcon turns a slot into a QIcon the first
 * time it is asked for.
 */
#include "platform/desktop/ShellTypeInfo.h"

#include "platform/core/PathNames.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QStyle>

#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

struct TTypeInfo {
    std::string TypeName;
    // Index into TCache::Icons; 0 is the generic slot.
    int IconIndex = 0;
};

struct TIconSlot {
    QString IconName;
    QString GenericIconName;
    QIcon Icon; // made on first use, on the GUI thread
    // Set once the theme was tried, even when nothing was found, so a null icon is not looked up
    // again.
    bool Made = false;
};

struct TCache {
    std::mutex Mutex;
    std::unordered_map<std::string, TTypeInfo> ByExtension;
    std::unordered_map<std::string, int> IconByName;
    std::vector<TIconSlot> Icons;
    size_t Lookups = 0;

    TCache()
    {
        // Slot 0: what files of no known type show.
        Icons.push_back({ QStringLiteral("application-octet-stream"), QStringLiteral("application-x-generic"),
            {}, false });
    }
};

TCache& Cache()
{
    static TCache cache;
    return cache;
}

// The extension as the file name's last "." starts it, dot included; "" for none (a name
// ending in "." has none either).
std::string ExtensionOf(std::string_view fileName)
{
    const std::string name = PathLastPart(fileName);
    // "a.tar.gz" gives ".gz"; "a." and "Makefile" give "".
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size())
        return {};
    return name.substr(dot);
}

std::string FallbackTypeName(const std::string& extension)
{
    if (extension.empty())
        return "File";
    return QString::fromStdString(extension.substr(1)).toUpper().toStdString() + " File";
}

// Caller holds the cache's mutex.
int IconIndexFor(TCache& cache, const QMimeType& type)
{
    const QString name = type.iconName();
    // Types sharing an icon name share one slot, so the list grows with icon names rather than
    // extensions.
    auto found = cache.IconByName.find(name.toStdString());
    if (found != cache.IconByName.end())
        return found->second;
    int index = static_cast<int>(cache.Icons.size());
    cache.Icons.push_back({ name, type.genericIconName(), {}, false });
    cache.IconByName.emplace(name.toStdString(), index);
    return index;
}

const TTypeInfo& InfoOf(const std::string& fileName, TCache& cache)
{
    const std::string ext = ExtensionOf(fileName);
    auto found = cache.ByExtension.find(ext);
    // Keys are compared as written, so ".ZIP" and ".zip" are cached and counted separately.
    if (found != cache.ByExtension.end())
        return found->second;

    TTypeInfo info;
    if (!ext.empty()) {
        ++cache.Lookups;
        // A stand-in name: the answer must depend on the extension only, whatever row asked first.
        QMimeDatabase db;
        QMimeType type = db.mimeTypeForFile(
            QStringLiteral("a") + QString::fromStdString(ext), QMimeDatabase::MatchExtension);
        // The default type is what an unknown extension yields; it keeps the fallback name and
        // icon 0.
        if (type.isValid() && !type.isDefault()) {
            info.TypeName = type.comment().toStdString();
            info.IconIndex = IconIndexFor(cache, type);
        }
    }
    if (info.TypeName.empty())
        info.TypeName = FallbackTypeName(ext);
    // The empty extension is cached too. The returned reference stays valid because entries are
    // never erased and rehashing does not move them.
    return cache.ByExtension.emplace(ext, std::move(info)).first->second;
}

} // namespace

std::string ShellTypeName(const std::string& fileName)
{
    TCache& cache = Cache();
    std::lock_guard lock(cache.Mutex);
    return InfoOf(fileName, cache).TypeName;
}

int ShellSmallIconIndex(const std::string& fileName)
{
    TCache& cache = Cache();
    std::lock_guard lock(cache.Mutex);
    return InfoOf(fileName, cache).IconIndex;
}

QIcon ShellSmallIcon(int index)
{
    TCache& cache = Cache();
    std::lock_guard lock(cache.Mutex);
    if (index < 0 || static_cast<size_t>(index) >= cache.Icons.size())
        index = 0;
    TIconSlot& slot = cache.Icons[static_cast<size_t>(index)];
    if (!slot.Made) {
        slot.Icon = QIcon::fromTheme(slot.IconName);
        if (slot.Icon.isNull() && !slot.GenericIconName.isEmpty())
            slot.Icon = QIcon::fromTheme(slot.GenericIconName);
        // standardIcon needs a QApplication; without one the slot stays null.
        if (slot.Icon.isNull() && qobject_cast<QApplication*>(QCoreApplication::instance()))
            slot.Icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
        slot.Made = true;
    }
    return slot.Icon;
}

size_t ShellTypeLookupCount()
{
    TCache& cache = Cache();
    std::lock_guard lock(cache.Mutex);
    return cache.Lookups;
}

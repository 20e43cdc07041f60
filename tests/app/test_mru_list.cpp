// The recent-file list: capacity, order, accelerators, storage in the settings file and the
// shortening of long paths.
#include "app/vmMRUFileList.h"
#include "lang/SettingsLocation.h"
#include "platform/core/IniFile.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <filesystem>

namespace {

QString ArchivePath(int n)
{
    return QStringLiteral("/data/archives/a%1.zip").arg(n);
}

} // namespace

TEST(MRUFileList, KeepsFifteenNewestFirstWithAccelerators)
{
    std::error_code ec;
    std::filesystem::remove(SettingsFile(), ec);
    QMenu popup;
    {
        TvmMRUFileList list;
        list.SetMaximum(15);
        list.SetPopupMenu(&popup);
        list.Load();
        for (int n = 1; n <= 16; ++n)
            list.AddItem(ArchivePath(n));
        ASSERT_EQ(list.Items().size(), 15);
        EXPECT_EQ(list.Items().first(), ArchivePath(16));
        EXPECT_EQ(list.Items().last(), ArchivePath(2)); // the oldest went

        list.AddItem(ArchivePath(2)); // re-opening the oldest moves it up, nothing is dropped
        EXPECT_EQ(list.Items().size(), 15);
        EXPECT_EQ(list.Items().first(), ArchivePath(2));
        EXPECT_EQ(list.Items().last(), ArchivePath(3));

        const QList<TMRUMenuItem*> items = list.MenuItems();
        ASSERT_EQ(items.size(), 15);
        EXPECT_TRUE(items[0]->text().startsWith("&1 "));
        EXPECT_TRUE(items[9]->text().startsWith("&0 "));
        EXPECT_TRUE(items[10]->text().startsWith("&A "));
        EXPECT_EQ(items[0]->toolTip(), ArchivePath(2));
        EXPECT_EQ(popup.actions().size(), 15);

        QString chosen;
        list.OnMRUItemClick = [&chosen](TvmMRUFileList*, const QString& name) { chosen = name; };
        items[1]->trigger();
        EXPECT_EQ(chosen, ArchivePath(16));
    }
    const TIniFile ini(SettingsFile());
    EXPECT_EQ(ini.ReadSection("AppRecentList").size(), 15u);
    EXPECT_EQ(ini.ReadString("AppRecentList", "F0", ""), ArchivePath(2).toStdString());
    EXPECT_EQ(ini.ReadString("AppRecentList", "F14", ""), ArchivePath(3).toStdString());

    TvmMRUFileList again;
    again.SetAutoSave(false);
    again.Load();
    EXPECT_EQ(again.Items().size(), 15);
    EXPECT_EQ(again.Items().first(), ArchivePath(2));
}

TEST(MRUFileList, HostPathsDifferingInCaseAreTwoEntries)
{
    TvmMRUFileList list;
    list.SetAutoSave(false);
    list.AddItem("/tmp/A.ZIP");
    list.AddItem("/tmp/a.zip");
    EXPECT_EQ(list.Items().size(), 2);
    list.RemoveItem("/tmp/A.ZIP");
    EXPECT_EQ(list.Items(), QStringList({ "/tmp/a.zip" }));
}

TEST(MRUFileList, LongPathsAreShortenedFromTheFront)
{
    auto width = [](const QString& s) { return static_cast<int>(s.size()); };
    const QString path = "/home/u/Data/Archives/backup.zip";
    EXPECT_EQ(ShortenPath(path, 0, width), path);
    EXPECT_EQ(ShortenPath(path, 100, width), path);
    EXPECT_EQ(ShortenPath(path, 31, width), "/.../u/Data/Archives/backup.zip");
    EXPECT_EQ(ShortenPath(path, 30, width), "/.../Data/Archives/backup.zip");
    EXPECT_EQ(ShortenPath(path, 24, width), "/.../Archives/backup.zip");
    EXPECT_EQ(ShortenPath(path, 15, width), "/.../backup.zip");
    EXPECT_EQ(ShortenPath(path, 14, width), ".../backup.zip");
    EXPECT_EQ(ShortenPath(path, 13, width), "backup.zip");
    EXPECT_EQ(ShortenPath(path, 5, width), "backup.zip"); // nothing left to drop
}

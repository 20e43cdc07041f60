// The entry list's records and texts: ratio, attribute and CRC texts, size texts, filling of
// numbered texts, dates and times in several locales, and sorting by date and by 64-bit sizes.
#include "app/EntryListModel.h"
#include "app/EntryTexts.h"
#include "app/ShellItem.h"

#include <gtest/gtest.h>

#include <QDateTime>

TEST(EntryTexts, RatioAttributeAndCrcTexts)
{
    EXPECT_EQ(RatioOf(0, 0), 100);
    EXPECT_EQ(RatioOf(120, 100), 0);
    EXPECT_EQ(RatioOf(1, 8), 88); // 12.5 rounds to even: 12
    EXPECT_EQ(RatioOf(3, 8), 62); // 37.5 rounds to even: 38
    EXPECT_EQ(RatioOf(1, 5368709120LL), 100); // 64-bit sizes do not overflow
    EXPECT_EQ(RatioText(5), "  5%");
    EXPECT_EQ(RatioText(100), "100%");

    struct AttrCase {
        uint32_t Attr;
        const char* Text;
    };
    for (const AttrCase& c : { AttrCase { 0x20, "A----" }, AttrCase { 0x23, "AR-H-" },
             AttrCase { 0x30, "D----" }, AttrCase { 0x04, "--S--" }, AttrCase { 0, "-----" } }) {
        char text[6];
        MakeAttrText(c.Attr, text);
        EXPECT_STREQ(text, c.Text) << c.Attr;
    }
    char crc[9];
    MakeCrcText(0x1A2B, crc);
    EXPECT_STREQ(crc, "1A2B");
    MakeCrcText(0x1A2B3, crc);
    EXPECT_STREQ(crc, "1A2B3");
    MakeCrcText(0x1F, crc);
    EXPECT_STREQ(crc, "001F");
}

TEST(EntryTexts, SizeTextsAndNumberedTexts)
{
    struct Case {
        int64_t Size;
        const char* Text;
    };
    for (const Case& c :
        { Case { 0, "0 bytes" }, Case { 1023, "1023 bytes" }, Case { 1024, "1 KB" }, Case { 2047, "1 KB" },
            Case { 1536, "1 KB" }, Case { 2000000, "1,953 KB" }, Case { 5368709120LL, "5,242,880 KB" } })
        EXPECT_EQ(SizeText(c.Size, "%d bytes").toStdString(), c.Text) << c.Size;

    EXPECT_EQ(FormatInt("Total %d file(s),", 3), "Total 3 file(s),");
    EXPECT_EQ(FormatInt("%3d%%", 7), "  7%%");
    // A language text with conversions it should not have is filled safely.
    EXPECT_EQ(FormatInt("%s %n %d", 1), "%s %n 1");
    EXPECT_EQ(FormatStr("Cannot find %s - gone %d", "/a.zip"), "Cannot find /a.zip - gone %d");
    EXPECT_EQ(FormatStr("no conversion", "x"), "no conversion");
}

// The locales of the built-in languages (Hong Kong reads the Traditional Chinese file) show a
// date and a time Qt can write: no zone, no "B" Qt does not know, no empty brackets.
TEST(EntryTexts, ModifiedTextInTheLocalesOfTheBuiltInLanguages)
{
    const time_t afternoon = QDateTime(QDate(2024, 3, 5), QTime(15, 4, 7)).toSecsSinceEpoch();
    const time_t midnight = QDateTime(QDate(2024, 3, 5), QTime(0, 0)).toSecsSinceEpoch();
    struct Case {
        const char* Locale;
        const char* Afternoon;
        const char* Midnight;
    };
    for (const Case& c :
        { Case { "en_US", "3/5/24 3:04:07 PM", "3/5/24" }, Case { "zh_CN", "2024/3/5 15:04:07", "2024/3/5" },
            Case { "zh_TW",
                "2024/3/5 \u4e0b\u5348"
                "3:04:07",
                "2024/3/5" },
            Case { "zh_HK",
                "5/3/2024 \u4e0b\u5348"
                "3:04:07",
                "5/3/2024" } }) {
        const QLocale locale(QString::fromLatin1(c.Locale));
        EXPECT_EQ(ModifiedText(afternoon, locale).toStdString(), c.Afternoon) << c.Locale;
        EXPECT_EQ(ModifiedText(midnight, locale).toStdString(), c.Midnight) << c.Locale;
    }
    // Quoted literals keep their letters; a zone in any brackets goes with them.
    EXPECT_EQ(ListTimeFormat(QStringLiteral("H:mm:ss 'ch'. t")), QStringLiteral("H:mm:ss 'ch'."));
    EXPECT_EQ(ListTimeFormat(QStringLiteral("Bh:mm [t]")), QStringLiteral("APh:mm"));
    EXPECT_EQ(ListTimeFormat(QStringLiteral("H:mm:ss (t)")), QStringLiteral("H:mm:ss"));
}

namespace {

TShellItem Item(int order, const char* name, int64_t unpacked, time_t modified)
{
    TShellItem item;
    item.Order = order;
    item.DisplayName = name;
    item.Unpacked = unpacked;
    item.Packed = unpacked / 2;
    item.ModifiedTime = modified;
    return item;
}

time_t LocalTime(int y, int mo, int d)
{
    return static_cast<time_t>(QDateTime(QDate(y, mo, d), QTime(12, 0)).toSecsSinceEpoch());
}

QStringList Names(const TEntryListModel& model)
{
    QStringList names;
    for (int r = 0; r < model.rowCount(); ++r)
        names.append(model.CellText(r, 0));
    return names;
}

} // namespace

TEST(EntryListModel, ModifiedSortsByTimeNotByText)
{
    TEntryListModel model;
    std::vector<TShellItem> items;
    // Whatever the short date format, the later date must follow the earlier one.
    items.push_back(Item(0, "new.txt", 1, LocalTime(2007, 1, 2)));
    items.push_back(Item(1, "old.txt", 1, LocalTime(2006, 12, 15)));
    items.push_back(Item(2, "mid.txt", 1, LocalTime(2006, 12, 31)));
    model.SetEntries(std::move(items));
    model.SortEntryList(3, false);
    EXPECT_EQ(Names(model), QStringList({ "old.txt", "mid.txt", "new.txt" }));
    model.SortEntryList(3, true);
    EXPECT_EQ(Names(model), QStringList({ "new.txt", "mid.txt", "old.txt" }));
}

TEST(EntryListModel, SizesSortAsSixtyFourBitValuesAndTiesKeepArchiveOrder)
{
    TEntryListModel model;
    std::vector<TShellItem> items;
    items.push_back(Item(0, "b", 3LL << 31, 0)); // 6 GiB
    items.push_back(Item(1, "a", 10, 0));
    items.push_back(Item(2, "c", 1LL << 31, 0)); // 2 GiB: negative as a 32-bit value
    items.push_back(Item(3, "d", 10, 0));
    model.SetEntries(std::move(items));
    model.SortEntryList(4, false);
    EXPECT_EQ(Names(model), QStringList({ "a", "d", "c", "b" }));
    EXPECT_EQ(model.CellText(2, 4), "2147483648");
    model.SortEntryList(9, false); // all equal: archive order
    EXPECT_EQ(Names(model), QStringList({ "b", "a", "c", "d" }));
}

TEST(EntryListModel, TypeAheadWrapsAndIgnoresCase)
{
    TEntryListModel model;
    std::vector<TShellItem> items;
    for (const char* name : { "alpha.txt", "Beta.txt", "gamma.txt", "beta2.txt  *" })
        items.push_back(Item(static_cast<int>(items.size()), name, 1, 0));
    model.SetEntries(std::move(items));
    EXPECT_EQ(model.ListViewDataFind("be", 0, true), 1);
    EXPECT_EQ(model.ListViewDataFind("be", 2, true), 3);
    EXPECT_EQ(model.ListViewDataFind("AL", 1, true), 0);
    EXPECT_EQ(model.ListViewDataFind("AL", 1, false), -1);
    EXPECT_EQ(model.ListViewDataFind("zz", 0, true), -1);
}

/*
 * Tests ShellTypeName, ShellSmallIconIndex and ShellSmallIcon against Qt's MIME database. Known
 * extensions give the MIME type's comment; unknown ones give the upper-cased extension followed by
 * " File"; names with no extension give "File". Lookups are cached per extension, as counted by
 * ShellTypeLookupCount, and icon indexes are shared per icon, with 0 for the generic one.
 */
#include "platform/desktop/ShellTypeInfo.h"

#include <QMimeDatabase>
#include <gtest/gtest.h>

namespace {

std::string CommentOf(const char* mimeType)
{
    // Asks the installed database, so the expected texts follow its language instead of being
    // fixed strings.
    return QMimeDatabase().mimeTypeForName(QString::fromLatin1(mimeType)).comment().toStdString();
}

} // namespace

TEST(ShellTypeInfo, TypeNameIsTheMimeCommentOrTheExtensionFallback)
{
    ASSERT_FALSE(CommentOf("application/zip").empty()) << "shared-mime-info is not installed";
    // The extension's case and any folder part are ignored. A trailing dot or a dot only in a
    // folder name means no extension, while a name starting with a dot counts as having one.
    struct {
        const char* name;
        std::string typeName;
    } cases[] = {
        { "a.zip", CommentOf("application/zip") },
        { "dir/Report.ZIP", CommentOf("application/zip") },
        { "notes.txt", CommentOf("text/plain") },
        { "x.abcqz", "ABCQZ File" },
        { "x.Qz9", "QZ9 File" },
        { "README", "File" },
        { "trailing.", "File" },
        { "some.dir/noext", "File" },
        { ".qzhidden", "QZHIDDEN File" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShellTypeName(c.name), c.typeName) << c.name;
}

TEST(ShellTypeInfo, EachExtensionReachesTheMimeDatabaseOnce)
{
    // Extensions no other test uses, so the count starts from a cold cache for them.
    const size_t before = ShellTypeLookupCount();
    // Thousands of calls over two new extensions and extension-less names raise the count by
    // exactly 2, so ShellTypeName and ShellSmallIconIndex share one cache, and a name without an
    // extension never reaches the database.
    for (int i = 0; i < 1000; ++i) {
        ShellTypeName("f" + std::to_string(i) + ".cachetestone");
        ShellSmallIconIndex("g" + std::to_string(i) + ".cachetesttwo");
        ShellTypeName("h" + std::to_string(i) + ".cachetesttwo");
        ShellTypeName("no_extension_" + std::to_string(i));
    }
    EXPECT_EQ(ShellTypeLookupCount() - before, 2u);
}

TEST(ShellTypeInfo, IconIndexesAreSharedPerIconAndUnknownTypesGetTheGenericOne)
{
    // A known type gets an index above 0, the same index whatever the extension's case, and a
    // different index from another type; unknown and extension-less names get 0.
    const int zip = ShellSmallIconIndex("a.zip");
    EXPECT_GT(zip, 0);
    EXPECT_EQ(ShellSmallIconIndex("b.ZIP"), zip);
    EXPECT_EQ(ShellSmallIconIndex("a.qqunknownqq"), 0);
    EXPECT_EQ(ShellSmallIconIndex("Makefile"), 0);
    EXPECT_NE(ShellSmallIconIndex("a.txt"), zip);

    // Every index gives an icon, if only the style's file icon; a stray index gives slot 0's.
    EXPECT_FALSE(ShellSmallIcon(0).isNull());
    EXPECT_FALSE(ShellSmallIcon(zip).isNull());
    // A negative index and a huge index both give the same icon as index 0, compared by cacheKey.
    EXPECT_EQ(ShellSmallIcon(-5).cacheKey(), ShellSmallIcon(0).cacheKey());
    EXPECT_EQ(ShellSmallIcon(1 << 30).cacheKey(), ShellSmallIcon(0).cacheKey());
}

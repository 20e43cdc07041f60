/*
 * Tests ShellOpenPath by registering TUrlRecorder as Qt's handler for the file URL scheme, so file
 * URLs opened through QDesktopServices are recorded instead of launched. Existing files and
 * folders must return true and give one URL each; missing or empty paths must return false and
 * give none.
 */
#include "platform/PlatformTestSupport.h"
#include "platform/desktop/ShellOpen.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Stands in for xdg-open: QDesktopServices hands file URLs to it instead.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    // URLs in the order they were received.
    QList<QUrl> Urls;
public slots:
    void Open(const QUrl& url) { Urls << url; }
};

} // namespace

TEST(ShellOpen, OpensExistingPathsAndRefusesMissingOnes)
{
    TUrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "Open");
    TScratchFolder dir;
    // The space and '#' would break a naively built URL; toLocalFile must give the path back
    // unchanged.
    WriteTextFile(dir / "with space#.txt", "x");

    EXPECT_TRUE(ShellOpenPath(dir / "with space#.txt"));
    EXPECT_TRUE(ShellOpenPath(dir.Path()));
    EXPECT_FALSE(ShellOpenPath(dir / "missing.txt"));
    EXPECT_FALSE(ShellOpenPath(""));
    // Unregistered before the ASSERT below, so an early return cannot leave the local recorder
    // installed as the handler.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    ASSERT_EQ(recorder.Urls.size(), 2);
    EXPECT_EQ(recorder.Urls[0].toLocalFile().toStdString(), dir / "with space#.txt");
    EXPECT_EQ(recorder.Urls[1].toLocalFile().toStdString(), dir.Path());
}

#include "test_shell_open.moc"

#include "batch/windows/RunnerWindowSupport.h"

#include "batch/CommandLine.h"
#include "batch/RunnerView.h"
#include "platform/desktop/ShellOpen.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

constexpr char kFullPathProperty[] = "FullPath";

int LabelWidth(const QLabel* label)
{
    return std::max(label->minimumWidth(), label->contentsRect().width());
}

// Fits the label's path again whenever the label changes its size (the first layout pass
// included, which comes after the runner has already set the texts).
class TReshortenOnResize : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            if (auto* label = qobject_cast<QLabel*>(watched))
                ReshortenPathLabel(label);
        return false;
    }
};

} // namespace

void SetPathLabel(QLabel* label, const std::string& path)
{
    if (!label->findChild<TReshortenOnResize*>(QString(), Qt::FindDirectChildrenOnly))
        label->installEventFilter(new TReshortenOnResize(label));
    label->setProperty(kFullPathProperty, QString::fromStdString(path));
    label->setToolTip(QString::fromStdString(path));
    ReshortenPathLabel(label);
}

void ReshortenPathLabel(QLabel* label)
{
    if (!label->property(kFullPathProperty).isValid())
        return;
    const std::string path = label->property(kFullPathProperty).toString().toStdString();
    const QFontMetrics metrics = label->fontMetrics();
    const std::string shown
        = ShortenPathToWidth(path, LabelWidth(label), [&metrics](const std::string& text) {
              return metrics.horizontalAdvance(QString::fromStdString(text));
          });
    label->setText(QString::fromStdString(shown));
}

void ApplyRunnerBorder(QDialog* window, bool commandLineMode)
{
    if (commandLineMode)
        window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    else
        window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

void RestoreDefaultCursor()
{
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(Qt::ArrowCursor);
}

bool OpenPathWithDesktop(const std::string& path, std::string& errorText)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        errorText = std::strerror(ENOENT);
        return false;
    }
    if (ShellOpenPath(path))
        return true;
    errorText = "No program is associated with this file";
    return false;
}

bool NobodyCanAnswer()
{
    if (!CmdLineMode)
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void WriteToStandardError(const std::string& text)
{
    std::fprintf(stderr, "tarnwell: %s\n", text.c_str());
    std::fflush(stderr);
}

#include "app/TextViewerDLG.h"

#include "app/AboutBox.h"
#include "app/BusyCursor.h"
#include "app/EntryTexts.h"
#include "app/FastFileEdit.h"
#include "lang/MessageTexts.h"
#include "lang/widgets/MessageBoxes.h"
#include "platform/core/PathNames.h"
#include "platform/core/SysIo.h"
#include "platform/core/TempFiles.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kViewerWidth = 696;
constexpr int kViewerHeight = 480;
constexpr int kViewerFontPixels = 17;

} // namespace

std::function<void(TTextViewerDLG&)> TTextViewerDLG::ExecHook;

TTextViewerDLG::TTextViewerDLG(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TextViewerDLG"));
    setWindowTitle(QString::fromStdString(ReadMessage(40, "TextViewer")));
    resize(kViewerWidth, kViewerHeight);

    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* file = bar->addMenu(QString::fromStdString(ReadMessage(42, "&File")));
    file->setObjectName(QStringLiteral("File1"));
    QAction* exit = file->addAction(QString::fromStdString(ReadMessage(41, "E&xit")));
    exit->setObjectName(QStringLiteral("Exit1"));
    connect(exit, &QAction::triggered, this, &QDialog::close);
    QMenu* help = bar->addMenu(QString::fromStdString(ReadMessage(43, "&Help")));
    help->setObjectName(QStringLiteral("Help1"));
    QAction* about = help->addAction(QString::fromStdString(ReadMessage(44, "&About")));
    about->setObjectName(QStringLiteral("About1"));
    connect(about, &QAction::triggered, this, [this] { ShowAboutBox(this); });

    FEdit = new FastFileEdit(this);
    FEdit->setObjectName(QStringLiteral("FastFileEdit1"));
    FEdit->SetReadOnly(true);
    FEdit->SetWantTabs(false);
    FEdit->SetAutoLineNum(false);
    FEdit->SetGutterWidth(0);
    FEdit->SetModifiedLineColor(FEdit->Color());
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(kViewerFontPixels);
    fixed.setFixedPitch(true);
    FEdit->setFont(fixed);
    FEdit->viewport()->setCursor(Qt::IBeamCursor);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(bar);
    layout->addWidget(FEdit);
    FEdit->setFocus();
}

TTextViewerDLG::~TTextViewerDLG()
{
    EndBusy();
}

void TTextViewerDLG::SetFileName(const std::string& path)
{
    FFileName = path;
    setWindowTitle(QString::fromStdString(ReadMessage(65, "View") + FormatStr(" - %s", PathLastPart(path))));
}

bool TTextViewerDLG::IsBinaryFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char probe[BinaryProbeSize];
    int error = 0;
    const size_t got = ReadFull(fd, probe, sizeof probe, error);
    ::close(fd);
    for (size_t i = 0; i < got; ++i)
        if (probe[i] < BinaryByteLimit)
            return true;
    return false;
}

bool TTextViewerDLG::OpenFile()
{
    struct stat st { };
    if (FFileName.empty() || ::stat(FFileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        ShowError(FormatStr(
            ReadMessage(50, "Cannot open file %s, it maybe corrupted or require password."), FFileName));
        return false;
    }
    if (!FBusy) {
        BeginBusyCursor();
        FBusy = true;
    }
    if (!FEdit->Lines().BeginLoad(FFileName, IsBinaryFile(FFileName))) {
        EndBusy();
        return false;
    }
    ContinueLoading(FirstSliceBytes);
    return true;
}

void TTextViewerDLG::ContinueLoading(size_t bytes)
{
    if (FEdit->Lines().LoadStep(bytes))
        QTimer::singleShot(0, this, [this] { ContinueLoading(SliceBytes); });
    else
        EndBusy();
}

void TTextViewerDLG::FinishLoading()
{
    while (FEdit->Lines().LoadStep(SIZE_MAX)) { }
    EndBusy();
}

void TTextViewerDLG::EndBusy()
{
    if (FBusy) {
        FBusy = false;
        EndBusyCursor();
    }
}

void TTextViewerDLG::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (auto* owner = parentWidget()) {
        QRect frame = geometry();
        frame.moveCenter(owner->window()->geometry().center());
        move(frame.topLeft());
    }
    if (!FLoaded)
        QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TTextViewerDLG::FormActivate()
{
    if (FLoaded)
        return;
    FLoaded = true;
    // The window shows before a large file takes its time to load.
    QCoreApplication::processEvents();
    OpenFile();
}

void TTextViewerDLG::done(int result)
{
    if (FDeleteFolderOnClose && !FFileName.empty()) {
        const size_t slash = FFileName.find_last_of('/');
        if (slash != std::string::npos && slash > 0)
            DeleteFolderTree(FFileName.substr(0, slash));
        FDeleteFolderOnClose = false;
    }
    QDialog::done(result);
}

void TTextViewerDLG::ShowFile(QWidget* owner, const std::string& path)
{
    TTextViewerDLG viewer(owner);
    viewer.SetFileName(path);
    viewer.SetDeleteFolderOnClose(true);
    if (ExecHook) {
        viewer.FormActivate();
        viewer.FinishLoading();
        ExecHook(viewer);
        viewer.done(QDialog::Rejected);
        return;
    }
    viewer.exec();
}

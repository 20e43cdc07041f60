#include "batch/ZipAndMail.h"

#include "batch/CompressRunnerView.h"
#include "lang/DLogFile.h"
#include "platform/core/FileAttributes.h"

#include <unistd.h>

bool ZipAndMail(ICompressView& view, const std::string& archivePath)
{
    bool sent = false;
    try {
        view.ShowRunnerWindow(false);
        sent = view.HandArchiveToMail(archivePath);
    } catch (...) {
        // Not sent: the archive is still deleted below, which is what matters here.
        LogHandledException("handing an archive to the mail program");
        sent = false;
    }
    if (::access(archivePath.c_str(), F_OK) == 0) {
        FileSetAttr(archivePath, 0);
        ::unlink(archivePath.c_str());
    }
    return sent;
}

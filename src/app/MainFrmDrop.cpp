// Drag and drop onto the main window: local files and folders are taken; the view opens them as
// File > Open does (a stereo folder by any of its files or by the folder itself).
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "app/MainFrm.h"
#include "ui/MorrowView.h"

namespace {

// The local paths a drag carries; empty when it carries none.
QStringList LocalPaths(const QMimeData* pData) {
    QStringList paths;
    if (!pData || !pData->hasUrls())
        return paths;
    for (const QUrl& url : pData->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

} // namespace

void CMainFrame::dragEnterEvent(QDragEnterEvent* pEvent) {
    if (!LocalPaths(pEvent->mimeData()).isEmpty())
        pEvent->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* pEvent) {
    const QStringList paths = LocalPaths(pEvent->mimeData());
    CMorrowView* pView = dynamic_cast<CMorrowView*>(GetActiveView());
    if (paths.isEmpty() || !pView)
        return;
    pEvent->acceptProposedAction();
    pView->OpenSourcePaths(paths);
}

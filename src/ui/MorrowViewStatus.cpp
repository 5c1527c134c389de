// What CMorrowView tells about its camera: the status line, and the morrow-warp command line
// that renders the same view.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QTimer>

#include "framework/Services.h"
#include "ui/CameraFreeMoveDialog.h"
#include "ui/CameraHistory.h"
#include "ui/MorrowView.h"

namespace {

// A number as morrow-warp reads it back exactly (QString::number ignores the locale).
QString Exact(double dValue) {
    return QString::number(dValue, 'g', 17);
}

} // namespace

QString CMorrowView::CameraCommandLine() const {
    const QString strSource = CommandSources();
    const CameraPose& p = m_NavPose;
    // The tool of this viewer's own build or installation, which draws what it draws.
    QString strLine =
        WarpToolPath() + QStringLiteral(" %1 --camera %2 %3 %4")
                             .arg(strSource, Exact(p.cop[0]), Exact(p.cop[1]), Exact(p.cop[2]));
    // The matrix in the data file's column order: c, then a, then b.
    for (int nColumn : {2, 0, 1})
        for (int nRow = 0; nRow < 3; ++nRow)
            strLine += QLatin1Char(' ') + Exact(p.P[nRow][nColumn]);
    return strLine + CommandOptions() + QStringLiteral(" -o view.bmp");
}

void CMorrowView::CopyCamera() {
    if (!LiveSource()) {
        ShowMessageBox(kLoadImageDataFirstText);
        return;
    }
    const QString strLine = CameraCommandLine();
    QApplication::clipboard()->setText(strLine);
    ShowStatus(QStringLiteral("Copied: %1").arg(strLine));
}

void CMorrowView::ShowNavigationStatus() {
    // During a drag the line is brought up to date a tenth of a second after the last update.
    if (m_StatusClock.isValid() && m_StatusClock.elapsed() < 100) {
        if (!m_pStatusTimer->isActive())
            m_pStatusTimer->start(100 - int(m_StatusClock.elapsed()));
        return;
    }
    m_StatusClock.start();
    // The camera of the picture on the screen, which the zone and the time below belong to (a
    // newer camera's frame may still be drawn).
    const CameraPose& p = m_ShownPose;
    // Short enough to fit beside the indicators of a small window.
    QString strText = QStringLiteral("Zoom %1%  camera (%2, %3, %4)")
                          .arg(QString::number(m_dZoom * 100.0, 'f', m_dZoom < 1.0 ? 1 : 0))
                          .arg(QString::number(p.cop[0], 'g', 4), QString::number(p.cop[1], 'g', 4),
                               QString::number(p.cop[2], 'g', 4));
    if (m_bLive && m_bHasLiveFrame) {
        strText += QStringLiteral("  zone %1  %2 ms (warp %3)")
                       .arg(m_LiveFrame.report.nZone)
                       .arg(QString::number(
                           (m_LiveFrame.nWarpNanoseconds + m_nLastDrawNanoseconds) / 1e6, 'f', 1))
                       .arg(QString::number(m_LiveFrame.nWarpNanoseconds / 1e6, 'f', 1));
    }
    strText += CompareStatus();
    if (const QString strViews = ViewSetStatus(); !strViews.isEmpty())
        strText += QStringLiteral("  ") + strViews;
    ShowStatus(strText + PathStatus());
}

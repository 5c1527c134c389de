// What CMorrowView tells about its camera: the status line, and the morrow-warp command line
// that renders the same view.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include "framework/Services.h"
#include "image/RgbdImport.h"
#include "ui/CameraFreeMoveDialog.h"
#include "ui/MorrowView.h"

namespace {

// A number as morrow-warp reads it back exactly (QString::number ignores the locale).
QString Exact(double dValue) {
    return QString::number(dValue, 'g', 17);
}

// A word for the shell: as it is when it holds nothing the shell treats specially.
QString ShellQuoted(const QString& str) {
    static const QRegularExpression s_Plain(QStringLiteral("^[A-Za-z0-9_./+,=:@%-]+$"));
    if (s_Plain.match(str).hasMatch())
        return str;
    QString strQuoted = str;
    strQuoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + strQuoted + QLatin1Char('\'');
}

} // namespace

QString CMorrowView::CameraCommandLine() const {
    QString strSource = ShellQuoted(m_strSourcePath);
    const QFileInfo info(m_strSourcePath);
    if (info.fileName() == QLatin1String("calib.txt")) {
        strSource = ShellQuoted(info.absolutePath());
    } else if (IsImageName(QFile::encodeName(m_strSourcePath).toStdString())) {
        // A colour image: its depth map and intrinsics from its camera file, spelt out.
        const std::string strCamera =
            SidecarPathOf(QFile::encodeName(m_strSourcePath).toStdString());
        CameraSidecar sidecar;
        std::string strError;
        if (ReadCameraSidecar(strCamera, sidecar, strError)) {
            const PinholeIntrinsics& k = sidecar.intrinsics;
            strSource += QStringLiteral(" --depth %1 --intrinsics %2 %3 %4 %5")
                             .arg(ShellQuoted(
                                 QFile::decodeName(SidecarDepthPath(strCamera, sidecar).c_str())))
                             .arg(Exact(k.fx), Exact(k.fy), Exact(k.cx), Exact(k.cy));
            if (sidecar.bHasDepthScale)
                strSource += QStringLiteral(" --depth-scale %1").arg(Exact(sidecar.dDepthScale));
        }
    }
    const CameraPose& p = m_NavPose;
    QString strLine = QStringLiteral("morrow-warp %1 --camera %2 %3 %4")
                          .arg(strSource, Exact(p.cop[0]), Exact(p.cop[1]), Exact(p.cop[2]));
    // The matrix in the data file's column order: c, then a, then b.
    for (int nColumn : {2, 0, 1})
        for (int nRow = 0; nRow < 3; ++nRow)
            strLine += QLatin1Char(' ') + Exact(p.P[nRow][nColumn]);
    return strLine + QStringLiteral(" -o view.bmp");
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
    const CameraPose& p = m_NavPose;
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
    ShowStatus(strText);
}

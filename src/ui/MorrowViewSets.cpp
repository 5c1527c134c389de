// View sets in CMorrowView: loading a source of one or several views, the raster that draws
// them (the synthesis from every view for imported sources, the seed raster for data files and
// on request), the per-view overlay, the status line's names and Copy Camera's inputs.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <new>
#include <string>
#include <thread>

#include "framework/Services.h"
#include "image/RgbdImport.h"
#include "image/ViewImage.h"
#include "platform/FrameWnd.h"
#include "synth/Synthesis.h"
#include "ui/ImageSlots.h"
#include "ui/MorrowView.h"
#include "ui/Resource.h"
#include "ui/ViewSetLoad.h"
#include "warp/Warp.h"

namespace {

std::string Quoted(const QString& strPath) {
    return "\"" + strPath.toStdString() + "\"";
}

// A count with thousands separators ("40,000").
std::string WithThousands(long n) {
    std::string str = std::to_string(n < 0 ? -n : n);
    for (int i = static_cast<int>(str.size()) - 3; i > 0; i -= 3)
        str.insert(static_cast<size_t>(i), ",");
    return n < 0 ? "-" + str : str;
}

// What was wrong with a data file that was still read: empty when nothing was.
std::string LoadProblems(const QString& strPath, const LoadReport& report) {
    std::string strText;
    if (!report.IsComplete()) {
        strText = "The data file " + Quoted(strPath) +
                  " is incomplete: " + WithThousands(report.nNumbersRead) + " numbers read of " +
                  WithThousands(kDataFileNumbers) + ".";
        if (report.bBadToken)
            strText += " Reading stopped at text that is not a number.";
        strText += " Pixels without data are black.";
    }
    if (report.nRecordsOutside > 0) {
        if (strText.empty())
            strText = "The data file " + Quoted(strPath) + ":";
        strText += " " + WithThousands(report.nRecordsOutside) +
                   (report.nRecordsOutside == 1 ? " record lay" : " records lay") +
                   " outside the 200 x 200 grid and " +
                   (report.nRecordsOutside == 1 ? "was" : "were") + " skipped.";
    }
    return strText;
}

// The message of a source that could not be opened, by its kind.
std::string LoadFailure(const std::vector<std::string>& paths, const std::string& strError) {
    if (paths.size() == 1 && IsStereoInput(paths[0]))
        return "Cannot open the stereo folder: " + strError + ".";
    bool bImages = true;
    for (const std::string& strPath : paths)
        bImages = bImages && IsImageName(strPath);
    if (bImages)
        return (paths.size() == 1 ? "Cannot open the RGB-D image: " : "Cannot open the views: ") +
               strError + ".";
    if (paths.size() == 1)
        return "Cannot open the data file " + Quoted(QFile::decodeName(paths[0].c_str())) + ".";
    return "Cannot open the files: " + strError + ".";
}

// A number as morrow-warp reads it back exactly (QString::number ignores the locale).
QString Exact(double dValue) {
    return QString::number(dValue, 'g', 17);
}

// A word for the shell: as it is when it holds nothing the shell treats specially.
QString ShellWord(const QString& str) {
    static const QRegularExpression s_Plain(QStringLiteral("^[A-Za-z0-9_./+,=:@%-]+$"));
    if (s_Plain.match(str).hasMatch())
        return str;
    QString strQuoted = str;
    strQuoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + strQuoted + QLatin1Char('\'');
}

// The message dock's lines of a load: what the import found in each view (the counts morrow-warp
// prints), or how far a data file was read.
QStringList LoadMessages(const QString& strPath, const LoadedViewSet& set) {
    QStringList lines;
    if (set.bDataFile) {
        const std::string strProblems = LoadProblems(strPath, set.dataReport);
        lines << QStringLiteral("Loaded the data file %1: %2 numbers read")
                     .arg(strPath,
                          QString::fromStdString(WithThousands(set.dataReport.nNumbersRead)));
        if (!strProblems.empty())
            lines << QString::fromStdString(strProblems);
        return lines;
    }
    for (size_t i = 0; i < set.imports.size() && i < set.names.size(); ++i) {
        const ImportReport& r = set.imports[i];
        lines << QStringLiteral("Imported %1: %2 x %3, depth %4 to %5, %6 samples of unknown depth "
                                "filled, %7 at infinity")
                     .arg(QString::fromStdString(set.names[i]))
                     .arg(r.nWidth)
                     .arg(r.nHeight)
                     .arg(QString::number(r.dNearest, 'g', 6), QString::number(r.dFarthest, 'g', 6))
                     .arg(r.nUnknown)
                     .arg(r.nAtInfinity);
    }
    return lines;
}

// Loads the files on a worker thread while the GUI thread goes on painting (the progress's clock,
// a window uncovered meanwhile); the user's input waits until the load has ended, so nothing can
// change the view or the document in between. The loaders report through set alone (no message
// boxes), so nothing of theirs needs the GUI thread.
bool LoadOffTheGuiThread(const std::vector<std::string>& names, LoadedViewSet& set) {
    QEventLoop loop;
    bool bLoaded = false;
    std::thread worker([&] {
        try {
            bLoaded = LoadViewSet(names, set);
        } catch (const std::bad_alloc&) {
            // Nothing may leave the thread; the loaders' own checks catch what they can size.
            set = LoadedViewSet();
            set.strError = "not enough memory to load the files";
            bLoaded = false;
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    return bLoaded;
}

} // namespace

bool CMorrowView::LoadSourceFiles(const QStringList& paths) {
    CImageSlots* pSlots = GetImageSlots();
    MORROW_ASSERT(pSlots != nullptr);
    if (!pSlots)
        return false;
    std::vector<std::string> names;
    for (const QString& strPath : paths)
        names.push_back(QFile::encodeName(strPath).toStdString());
    LoadedViewSet set;
    StartBusy(QStringLiteral("Loading %1").arg(QFileInfo(paths.front()).fileName()), 0);
    const bool bLoaded = LoadOffTheGuiThread(names, set);
    StopBusy();
    if (!bLoaded) {
        const std::string strFailure = LoadFailure(names, set.strError);
        AddMessage(QString::fromStdString(strFailure));
        ShowMessageBox(strFailure.c_str());
        return false;
    }

    // The new source replaces the old one only now; a live warp of the old one ends first.
    m_LiveRenderer.Stop();
    m_nDisplayMode = kDisplaySource;
    CViewImage* pImage = set.views.front().release();
    pSlots->SetSourceImage(pImage); // deletes the warped image, then the old source
    set.views.erase(set.views.begin());
    pSlots->SetMoreViews(std::move(set.views));
    SetReferences(std::move(set.references), set.referenceNames);
    m_strSourcePath = paths.front();
    m_ViewNames = set.names;
    m_ViewInputs = set.inputs;
    m_bImportedSource = !set.bDataFile;
    m_bWarpedSynthesized = false;
    m_SourceBytes.clear();
    RefreshDisplay(*pImage);
    ShowCommandImage(*pImage, 0, 0);
    RepaintNow();
    QString strStatus = QStringLiteral("Loaded %1").arg(paths.front());
    if (m_ViewNames.size() > 1)
        strStatus += QStringLiteral(" (%1)").arg(ViewSetStatus());
    // A captured image that cannot be read only means that view has nothing to compare with.
    for (const std::string& strProblem : set.referenceProblems)
        strStatus += QStringLiteral("; no captured view to compare: %1")
                         .arg(QFile::decodeName(strProblem.c_str()));
    ShowStatus(strStatus);
    for (const QString& strLine : LoadMessages(paths.front(), set))
        AddMessage(strLine);
    ReloadBookmarks();

    // The commands of the new source (Go to View 2 for a second view) take their keys at once,
    // also when it was opened from the command line or dropped, without a menu opened first.
    if (CFrameWnd* pFrame = GetParentFrame())
        pFrame->UpdateCommandUI();

    if (set.bDataFile) {
        const std::string strProblems = LoadProblems(paths.front(), set.dataReport);
        if (!strProblems.empty())
            ShowMessageBox(strProblems.c_str());
    }
    return true;
}

bool CMorrowView::UsesSynthesis() const {
    return m_bImportedSource && !m_bSeedRaster;
}

std::vector<const CViewImage*> CMorrowView::LiveViews() const {
    const CViewImage* pSource = LiveSource();
    CImageSlots* pSlots = GetImageSlots();
    if (!pSource || !pSlots)
        return {};
    if (!UsesSynthesis())
        return {pSource};
    std::vector<const CViewImage*> views = pSlots->GetViews();
    for (const CViewImage* pView : views)
        if (!pView || !pView->GetSamples() || !IsWarpableSource(*pView))
            return {pSource};
    return views;
}

void CMorrowView::ToggleViewOverlay() {
    m_bViewOverlay = !m_bViewOverlay;
    SetCommandChecked(ID_VIEW_VIEW_OVERLAY, m_bViewOverlay);
    if (m_bLive)
        RequestLiveFrame();
}

void CMorrowView::ToggleSeedRaster() {
    m_bSeedRaster = !m_bSeedRaster;
    SetCommandChecked(ID_VIEW_SEED_RASTER, m_bSeedRaster);
    if (m_bLive)
        RequestLiveFrame();
    ShowStatus(m_bSeedRaster ? QStringLiteral("Imported sources: the seed raster, first view only")
                             : QStringLiteral("Imported sources: the synthesis from every view"));
}

void CMorrowView::ShowSynthesizedMove(const double cop[3], const double P[3][3]) {
    CImageSlots* pSlots = GetImageSlots();
    const std::vector<const CViewImage*> views = LiveViews();
    if (!pSlots || views.empty())
        return;
    QElapsedTimer timer;
    timer.start();
    SynthImage image;
    SynthReport report;
    bool bDrawn = false;
    int nX0 = 0, nY0 = 0, nWidth = 0, nHeight = 0;
    {
        StartBusy(QStringLiteral("Rendering the move"), 0);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        CQuietScope quiet; // what sizing the window finds is in the status line below
        // The union of the views' windows, as morrow-warp sizes the whole synthesis.
        if (!ComputeSynthWindow(views, cop, P, &nX0, &nY0, &nWidth, &nHeight))
            ComputeMoveWindow(*views.front(), cop, P, &nX0, &nY0, &nWidth, &nHeight);
        SynthOptions options;
        bDrawn = Synthesize(views, cop, P, nX0, nY0, nWidth, nHeight, options, image, report);
        QApplication::restoreOverrideCursor();
        StopBusy();
    }
    if (!bDrawn) {
        ShowStatus(QStringLiteral("The move was too costly to render; nothing changed"));
        AddMessage(QStringLiteral("The move was too costly to render; nothing changed"));
        return;
    }
    auto* pWarped = new CViewImage();
    auto* pColours = new unsigned char[image.rgb.size()];
    std::copy(image.rgb.begin(), image.rgb.end(), pColours);
    pWarped->SetColours(pColours);
    pWarped->SetWidth(image.nWidth);
    pWarped->SetHeight(image.nHeight);
    pWarped->SetCamera(cop, P);
    pSlots->SetWarpedImage(pWarped);
    m_bWarpedSynthesized = true;
    SetDisplayMode(kDisplayWarped);
    RefreshDisplay(*pWarped);
    ShowCommandImage(*pWarped, nX0, nY0);
    RepaintNow();
    const QString strStatus =
        QStringLiteral("Synthesized image %1 x %2 from %3 %4, %5 holes filled, %6 s")
            .arg(image.nWidth)
            .arg(image.nHeight)
            .arg(views.size())
            .arg(views.size() == 1 ? QStringLiteral("view") : QStringLiteral("views"))
            .arg(report.nHoles + report.nBridgeOnly)
            .arg(QString::number(double(timer.nsecsElapsed()) / 1e9, 'f', 3));
    ShowStatus(strStatus);
    AddMessage(strStatus);
}

QString CMorrowView::ViewSetStatus() const {
    if (m_ViewNames.size() < 2)
        return QString();
    QStringList names;
    for (const std::string& strName : m_ViewNames)
        names << QString::fromStdString(strName);
    return QStringLiteral("%1 views: %2").arg(m_ViewNames.size()).arg(names.join(", "));
}

QString CMorrowView::CommandSources() const {
    if (m_bImportedSource && m_ViewInputs.size() > 1) {
        // Every image of the set: their camera files give depth, intrinsics and pose.
        QStringList words;
        for (const std::string& strInput : m_ViewInputs)
            words << ShellWord(QFile::decodeName(strInput.c_str()));
        return words.join(QLatin1Char(' '));
    }
    QString strSource = ShellWord(m_strSourcePath);
    const std::string strPath = QFile::encodeName(m_strSourcePath).toStdString();
    if (IsStereoInput(strPath)) {
        strSource = ShellWord(QFileInfo(m_strSourcePath).fileName() == QLatin1String("calib.txt")
                                  ? QFileInfo(m_strSourcePath).absolutePath()
                                  : m_strSourcePath);
    } else if (IsImageName(strPath)) {
        // A colour image: its depth map and intrinsics from its camera file, spelt out.
        const std::string strCamera = SidecarPathOf(strPath);
        CameraSidecar sidecar;
        std::string strError;
        if (ReadCameraSidecar(strCamera, sidecar, strError)) {
            const PinholeIntrinsics& k = sidecar.intrinsics;
            strSource +=
                QStringLiteral(" --depth %1 --intrinsics %2 %3 %4 %5")
                    .arg(ShellWord(QFile::decodeName(SidecarDepthPath(strCamera, sidecar).c_str())))
                    .arg(Exact(k.fx), Exact(k.fy), Exact(k.cx), Exact(k.cy));
            if (sidecar.bHasDepthScale)
                strSource += QStringLiteral(" --depth-scale %1").arg(Exact(sidecar.dDepthScale));
        }
    }
    return strSource;
}

QString CMorrowView::CommandOptions() const {
    if (!m_bImportedSource)
        return QString(); // a data file: the seed raster, the whole warp (equal in any window)
    if (!UsesSynthesis()) // the seed raster draws the first view alone
        return m_ViewNames.size() > 1 ? QStringLiteral(" --raster seed --one-view")
                                      : QStringLiteral(" --raster seed");
    QString strOptions;
    // The synthesis fills holes from what the window holds, so the live frame's window is part
    // of what the screen shows.
    bool bHoles = m_bDisocclusionOverlay;
    if (m_bLive && m_bHasLiveFrame) {
        const LiveRequest& r = m_LiveFrame.request;
        strOptions += QStringLiteral(" --window %1 %2 %3 %4")
                          .arg(r.nX0)
                          .arg(r.nY0)
                          .arg(r.nWidth)
                          .arg(r.nHeight);
        bHoles = r.bMarkDisoccluded;
    }
    // Holes left unfilled, as the disocclusion overlay shows them (black instead of magenta).
    if (bHoles)
        strOptions += QStringLiteral(" --holes");
    return strOptions;
}

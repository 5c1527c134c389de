// Live navigation in the running application: a mouse drag moves the camera, the worker's
// frame on the screen (read back with glReadPixels) is byte for byte the morrow-warp image of
// the camera that Copy Camera puts on the clipboard, and the keys, Home, the display zoom and
// the overlays do what their menu entries say.
#include <QClipboard>
#include <QProcess>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

#include "GuiSupport.h"
#include "TestSupport.h"
#include "app/MorrowDoc.h"
#include "image/ViewImage.h"
#include "synth/Synthesis.h"
#include "ui/MorrowView.h"
#include "ui/Resource.h"
#include "warp/Navigation.h"
#include "warp/WarpedImage.h"

class CNavigationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void dragShowsTheImageOfTheCopiedCamera();
    void keysStepAndHomeReturns();
    void zoomAndOverlays();
    void viewSetDragShowsTheCopiedSynthesis();

private:
    std::unique_ptr<CScratchDir> m_pScratch;
    CStartedApp m_App;
    CMorrowView* m_pView = nullptr;
    QString m_strRoom;
    QString m_strPair;               // a stereo folder with both disparities: two views
    int m_nWidth = 0, m_nHeight = 0; // the view in device pixels

    QString File(const char* pszName) const {
        return QString::fromStdString(m_pScratch->File(pszName));
    }
    // Waits until the newest live frame is on the screen.
    bool WaitForFrame() {
        return QTest::qWaitFor(
            [&] { return m_pView->HasLiveFrame() && !m_pView->IsFramePending(); }, 20000);
    }
    std::vector<unsigned char> Screen() { return ReadGLPixels(*m_pView, m_nWidth, m_nHeight); }
};

void CNavigationTest::initTestCase() {
    m_pScratch = std::make_unique<CScratchDir>();
    qputenv("XDG_CONFIG_HOME", File("config").toLocal8Bit());
    m_strRoom = File("room.txt");
    QCOMPARE(RunTool(MORROW_SCENE_TOOL, {"--preset", "room", "-o", m_strRoom}), 0);
    m_strPair = File("pair");
    QCOMPARE(RunTool(MORROW_SCENE_TOOL,
                     {"--preset", "room", "--size", "160", "120", "--stereo", m_strPair}),
             0);
    QVERIFY(m_App.Start({}, QSize(700, 560)));
    m_pView = m_App.View();
    const qreal dRatio = m_pView->GetGLWindow()->devicePixelRatio();
    m_nWidth = qRound(m_pView->GetGLWindow()->width() * dRatio);
    m_nHeight = qRound(m_pView->GetGLWindow()->height() * dRatio);
    QVERIFY(m_nWidth > 300 && m_nHeight > 300);
}

void CNavigationTest::cleanupTestCase() {
    m_pView = nullptr;
    m_App.End();
}

void CNavigationTest::init() {
    QVERIFY(m_pView->LoadImagedataFile(m_strRoom));
    QVERIFY(!m_pView->IsLive());
}

void CNavigationTest::dragShowsTheImageOfTheCopiedCamera() {
    QWindow* pWindow = m_pView->GetGLWindow();
    const QPoint start(150, pWindow->height() - 100);
    QTest::mousePress(pWindow, Qt::LeftButton, Qt::NoModifier, start);
    for (int i = 1; i <= 6; ++i)
        QTest::mouseMove(pWindow, start + QPoint(9 * i, -4 * i));
    QTest::mouseRelease(pWindow, Qt::LeftButton, Qt::NoModifier, start + QPoint(54, -24));
    QVERIFY(m_pView->IsLive());
    QVERIFY(WaitForFrame());
    QVERIFY(SamePose(m_pView->GetLiveFrame().request.pose, m_pView->GetNavigationPose()));

    RunCommand(m_App.Frame(), ID_CAMERA_COPY);
    const QString strLine = QGuiApplication::clipboard()->text();
    QVERIFY2(strLine.startsWith("morrow-warp "), qPrintable(strLine));
    QStringList args = QProcess::splitCommand(strLine);
    args.removeFirst();
    const int nOut = int(args.indexOf("-o"));
    QVERIFY(nOut > 0);
    args[nOut + 1] = File("view.bmp");
    args << "--json";
    QString strReport;
    QVERIFY2(RunTool(MORROW_WARP_TOOL, args, &strReport) == 0,
             qPrintable(args.join(" ") + ": " + strReport));

    // The tool's image is the full warp of the pose, whose grid starts at its offsets.
    const CameraPose& pose = m_pView->GetNavigationPose();
    const CWarpedImage full(pose.cop, pose.P, *m_App.Doc()->m_pSourceImage);
    QCOMPARE(ReadFileBytes(m_pScratch->File("view.bmp")), BmpBytes(full));
    const std::vector<unsigned char> expected = DisplayBytes(full);
    const int nXOff = full.GetWarpReport().nXOff, nYOff = full.GetWarpReport().nYOff;

    // On the screen at Actual Size: plane position (origin + x, origin + y) at pixel (x, y);
    // positions the full warp does not have are black.
    QCOMPARE(m_pView->GetZoom(), 1.0);
    const int nOx = int(m_pView->GetOriginX()), nOy = int(m_pView->GetOriginY());
    const std::vector<unsigned char> shown = Screen();
    QCOMPARE(shown.size(), size_t(m_nWidth) * m_nHeight * 3);
    long nCompared = 0, nDifferent = 0;
    for (int y = 0; y < m_nHeight; ++y) {
        for (int x = 0; x < m_nWidth; ++x) {
            const int gx = nOx + x - nXOff, gy = nOy + y - nYOff;
            const bool bInGrid =
                gx >= 0 && gx < full.GetWidth() && gy >= 0 && gy < full.GetHeight();
            const unsigned char* pShown = &shown[(size_t(y) * m_nWidth + x) * 3];
            for (int c = 0; c < 3; ++c) {
                const unsigned char want =
                    bInGrid ? expected[(size_t(gy) * full.GetWidth() + gx) * 3 + c] : 0;
                nDifferent += pShown[c] != want;
            }
            nCompared += bInGrid;
        }
    }
    QVERIFY(nCompared > 30000); // most of the room is in view
    QCOMPARE(nDifferent, 0L);
}

void CNavigationTest::keysStepAndHomeReturns() {
    const CameraPose source = PoseOf(*m_App.Doc()->m_pSourceImage);
    for (int nID :
         {ID_CAMERA_ORBIT_RIGHT, ID_CAMERA_ORBIT_UP, ID_CAMERA_FORWARD, ID_CAMERA_PAN_LEFT}) {
        RunCommand(m_App.Frame(), nID);
        QVERIFY(m_pView->IsLive());
    }
    QVERIFY(WaitForFrame());
    QVERIFY(!SamePose(m_pView->GetNavigationPose(), source));
    // Home is the source again, shown as Load Imagedata shows it.
    RunCommand(m_App.Frame(), ID_CAMERA_HOME);
    QVERIFY(!m_pView->IsLive());
    QVERIFY(SamePose(m_pView->GetNavigationPose(), source));
    QCOMPARE(m_pView->GetDisplayMode(), int(CMorrowView::kDisplaySource));
    const std::vector<unsigned char> shown = Screen();
    const std::vector<unsigned char> want = DisplayBytes(*m_App.Doc()->m_pSourceImage);
    for (int y = 0; y < 200; ++y)
        QVERIFY(std::equal(want.begin() + y * 600, want.begin() + y * 600 + 600,
                           shown.begin() + size_t(y) * m_nWidth * 3));
}

void CNavigationTest::zoomAndOverlays() {
    // Zoom In doubles about the centre, Actual Size is the 1:1 bottom-left display again.
    RunCommand(m_App.Frame(), ID_VIEW_ZOOM_IN);
    QCOMPARE(m_pView->GetZoom(), 2.0);
    RunCommand(m_App.Frame(), ID_VIEW_ACTUAL_SIZE);
    QCOMPARE(m_pView->GetZoom(), 1.0);
    QCOMPARE(m_pView->GetOriginX(), 0.0);
    // Fit to Window scales the 200 x 200 source to the view's smaller side, centred.
    RunCommand(m_App.Frame(), ID_VIEW_FIT_TO_WINDOW);
    const double dFit = std::min(m_nWidth, m_nHeight) / 200.0;
    QCOMPARE(m_pView->GetZoom(), dFit);
    QCOMPARE(m_pView->GetOriginX() + m_nWidth / dFit / 2.0, 100.0);
    QCOMPARE(m_pView->GetOriginY() + m_nHeight / dFit / 2.0, 100.0);
    // Ctrl + wheel zooms about the cursor: the plane position under it stays there; Shift + drag
    // moves the picture with the hand.
    const double x = 120.0, y = 90.0;
    const double px = m_pView->GetOriginX() + x / m_pView->GetZoom();
    m_pView->OnWheel(240, Qt::ControlModifier, x, y);
    QCOMPARE(m_pView->GetZoom(), 2.0 * dFit);
    QCOMPARE(m_pView->GetOriginX() + x / m_pView->GetZoom(), px);
    const double dOriginY = m_pView->GetOriginY();
    m_pView->OnMouseDown(Qt::LeftButton, Qt::ShiftModifier, x, y);
    m_pView->OnMouseMove(x, y + 2.0 * m_pView->GetZoom());
    m_pView->OnMouseUp();
    QCOMPARE(m_pView->GetOriginY(), dOriginY - 2.0);
    QVERIFY(!m_pView->IsLive()); // the display moved, not the camera
    RunCommand(m_App.Frame(), ID_VIEW_ACTUAL_SIZE);

    // A big orbit opens disocclusions; with the overlay on they are magenta, not black.
    RunCommand(m_App.Frame(), ID_VIEW_DISOCCLUSION_OVERLAY);
    QVERIFY(m_pView->GetDisocclusionOverlay());
    for (int i = 0; i < 4; ++i)
        RunCommand(m_App.Frame(), ID_CAMERA_ORBIT_RIGHT);
    QVERIFY(WaitForFrame());
    auto count = [](const std::vector<unsigned char>& bytes, unsigned char r, unsigned char g,
                    unsigned char b) {
        long n = 0;
        for (size_t i = 0; i + 2 < bytes.size(); i += 3)
            n += bytes[i] == r && bytes[i + 1] == g && bytes[i + 2] == b;
        return n;
    };
    QVERIFY(count(Screen(), 255, 0, 255) > 0);
    RunCommand(m_App.Frame(), ID_VIEW_DISOCCLUSION_OVERLAY);
    QVERIFY(WaitForFrame());
    QCOMPARE(count(Screen(), 255, 0, 255), 0L);

    // The epipole overlay draws the source inset with its sheet lines (yellow) and the epipole.
    RunCommand(m_App.Frame(), ID_VIEW_EPIPOLE_OVERLAY);
    QVERIFY(m_pView->GetEpipoleOverlay());
    QVERIFY(count(Screen(), 255, 220, 0) > 0);
    RunCommand(m_App.Frame(), ID_VIEW_EPIPOLE_OVERLAY);
    QCOMPARE(count(Screen(), 255, 220, 0), 0L);
}

namespace {

// The synthesis of the frame's window from the views, as the worker draws it.
SynthImage SynthesizedFrame(const std::vector<const CViewImage*>& views, const LiveRequest& r) {
    SynthOptions options;
    options.bFillHoles = !r.bMarkDisoccluded;
    SynthImage image;
    SynthReport report;
    if (!Synthesize(views, r.pose.cop, r.pose.P, r.nX0, r.nY0, r.nWidth, r.nHeight, options, image,
                    report))
        image = SynthImage();
    return image;
}

} // namespace

void CNavigationTest::viewSetDragShowsTheCopiedSynthesis() {
    QVERIFY(m_pView->LoadImagedataFile(m_strPair + "/calib.txt"));
    const std::vector<const CViewImage*> views = m_App.Doc()->GetViews();
    QCOMPARE(views.size(), size_t(2));
    QCOMPARE(m_pView->GetViewNames(), (std::vector<std::string>{"cam0", "cam1"}));
    QVERIFY(m_pView->UsesSynthesis());

    // About half way to the second camera (points at the centre's depth follow the hand, and
    // the pair's disparity there is some 8 positions): both views contribute.
    RunCommand(m_App.Frame(), ID_VIEW_FIT_TO_WINDOW);
    QWindow* pWindow = m_pView->GetGLWindow();
    const QPoint start(pWindow->width() / 2, pWindow->height() / 2);
    QTest::mousePress(pWindow, Qt::RightButton, Qt::NoModifier, start);
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(pWindow, start + QPoint(-2 * i, 0));
    QTest::mouseRelease(pWindow, Qt::RightButton, Qt::NoModifier, start + QPoint(-10, 0));
    QVERIFY(m_pView->IsLive());
    QVERIFY(WaitForFrame());
    const LiveFrame& frame = m_pView->GetLiveFrame();
    QVERIFY(frame.request.bSynthesis);
    QVERIFY(SamePose(frame.request.pose, m_pView->GetNavigationPose()));
    QVERIFY(frame.request.nWidth > 100 && frame.request.nHeight > 50);

    // The frame is the synthesis of its window from both views, byte for byte, and both drew.
    SynthImage expected = SynthesizedFrame(views, frame.request);
    QVERIFY(frame.bytes == expected.rgb);
    long nFromView[2] = {0, 0};
    for (unsigned char nView : expected.view)
        if (nView < 2)
            ++nFromView[nView];
    QVERIFY2(nFromView[0] > 1000 && nFromView[1] > 1000,
             qPrintable(QStringLiteral("%1 %2").arg(nFromView[0]).arg(nFromView[1])));

    // Copy Camera names the folder and the frame's window; morrow-warp writes the same bytes.
    RunCommand(m_App.Frame(), ID_CAMERA_COPY);
    const QString strLine = QGuiApplication::clipboard()->text();
    const QString strWindow = QStringLiteral(" --window %1 %2 %3 %4 ")
                                  .arg(frame.request.nX0)
                                  .arg(frame.request.nY0)
                                  .arg(frame.request.nWidth)
                                  .arg(frame.request.nHeight);
    QVERIFY2(strLine.startsWith("morrow-warp " + m_strPair + " --camera ") &&
                 strLine.contains(strWindow),
             qPrintable(strLine));
    CViewImage shown;
    shown.SetWidth(expected.nWidth);
    shown.SetHeight(expected.nHeight);
    shown.SetColours(new unsigned char[expected.rgb.size()]);
    std::copy(expected.rgb.begin(), expected.rgb.end(), shown.GetColours());
    QStringList args = QProcess::splitCommand(strLine);
    args.removeFirst();
    args[int(args.indexOf("-o")) + 1] = File("pair.bmp");
    QString strReport;
    QVERIFY2(RunTool(MORROW_WARP_TOOL, args, &strReport) == 0,
             qPrintable(args.join(" ") + ": " + strReport));
    QVERIFY(ReadFileBytes(m_pScratch->File("pair.bmp")) == BmpBytes(shown));

    // On the screen at the frame's place (the display's zoom is Fit to Window's).
    const std::vector<unsigned char> screen = Screen();
    const double dZoom = m_pView->GetZoom();
    long nChecked = 0, nDifferent = 0;
    for (int y = 0; y < m_nHeight; y += 7) {
        for (int x = 0; x < m_nWidth; x += 7) {
            // The plane position whose pixel covers this one's centre.
            const double px = m_pView->GetOriginX() + (x + 0.5) / dZoom;
            const double py = m_pView->GetOriginY() + (y + 0.5) / dZoom;
            const int gx = int(std::floor(px)) - frame.request.nX0;
            const int gy = int(std::floor(py)) - frame.request.nY0;
            if (gx < 0 || gy < 0 || gx >= expected.nWidth || gy >= expected.nHeight ||
                std::fabs(px - std::round(px)) * dZoom < 1.0 ||
                std::fabs(py - std::round(py)) * dZoom < 1.0)
                continue; // outside the frame, or too near a pixel's edge to say which one
            const unsigned char* pWant = &expected.rgb[(size_t(gy) * expected.nWidth + gx) * 3];
            const unsigned char* pShown = &screen[(size_t(y) * m_nWidth + x) * 3];
            nDifferent += !std::equal(pWant, pWant + 3, pShown);
            ++nChecked;
        }
    }
    QVERIFY(nChecked > 1000);
    QCOMPARE(nDifferent, 0L);

    // The per-view overlay: the same synthesis, each position in its view's colour.
    RunCommand(m_App.Frame(), ID_VIEW_VIEW_OVERLAY);
    QVERIFY(m_pView->GetViewOverlay());
    QVERIFY(WaitForFrame());
    QVERIFY(m_pView->GetLiveFrame().request.bViewOverlay);
    expected = SynthesizedFrame(views, m_pView->GetLiveFrame().request);
    PaintViewOverlay(expected);
    QVERIFY(m_pView->GetLiveFrame().bytes == expected.rgb);
    RunCommand(m_App.Frame(), ID_VIEW_VIEW_OVERLAY);
    QVERIFY(!m_pView->GetViewOverlay());

    // The seed raster draws the first view alone, and Copy Camera says so.
    RunCommand(m_App.Frame(), ID_VIEW_SEED_RASTER);
    QVERIFY(WaitForFrame());
    QVERIFY(!m_pView->GetLiveFrame().request.bSynthesis);
    RunCommand(m_App.Frame(), ID_CAMERA_COPY);
    args = QProcess::splitCommand(QGuiApplication::clipboard()->text());
    QVERIFY2(args.contains("--raster") && args.contains("--one-view"), qPrintable(args.join(" ")));
    args.removeFirst();
    args[int(args.indexOf("-o")) + 1] = File("seed.bmp");
    QVERIFY2(RunTool(MORROW_WARP_TOOL, args, &strReport) == 0, qPrintable(strReport));
    const CameraPose& pose = m_pView->GetNavigationPose();
    QVERIFY(ReadFileBytes(m_pScratch->File("seed.bmp")) ==
            BmpBytes(CWarpedImage(pose.cop, pose.P, *views[0])));
    RunCommand(m_App.Frame(), ID_VIEW_SEED_RASTER);
    RunCommand(m_App.Frame(), ID_VIEW_ACTUAL_SIZE);
}

QTEST_MAIN(CNavigationTest)
#include "NavigationTest.moc"

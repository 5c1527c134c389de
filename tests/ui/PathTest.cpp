// Camera paths in the running application: Camera > Record Path writes the cameras of the live
// frames as a pose trace, and morrow-warp --path renders from it the very frames the screen
// showed (read back with glReadPixels); Camera > Play Path shows the cameras of a trace of either
// layout and ends on the last one bit for bit; Stop Path ends a playback where it is.
#include <QAction>
#include <QStatusBar>
#include <QWindow>
#include <QtTest>

#include <cstring>
#include <memory>

#include "GuiSupport.h"
#include "TestSupport.h"
#include "app/MorrowDoc.h"
#include "image/ImageFiles.h"
#include "image/ViewImage.h"
#include "platform/FrameWnd.h"
#include "ui/MorrowView.h"
#include "ui/Resource.h"
#include "warp/Navigation.h"
#include "warp/PoseTrace.h"
#include "warp/WarpedImage.h"

class CPathTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void recordedPathRendersTheFramesShown();
    void playEndsOnTheLastCamera_data();
    void playEndsOnTheLastCamera();
    void stopEndsAPlaybackWhereItIs();

private:
    std::unique_ptr<CScratchDir> m_pScratch;
    CStartedApp m_App;
    CMorrowView* m_pView = nullptr;
    QString m_strRoom;
    int m_nWidth = 0, m_nHeight = 0; // the view in device pixels

    QString File(const char* pszName) const {
        return QString::fromStdString(m_pScratch->File(pszName));
    }
    bool WaitForFrame() {
        return QTest::qWaitFor(
            [&] { return m_pView->HasLiveFrame() && !m_pView->IsFramePending(); }, 20000);
    }
    const CViewImage& Source() const { return *m_App.Doc()->m_pSourceImage; }
    // The pose-trace file's cameras for the source.
    std::vector<CameraPose> TraceCameras(const QString& strPath) {
        PoseTrace trace;
        std::string strError;
        if (!ReadPoseTrace(strPath.toStdString(), trace, strError))
            qWarning("%s", strError.c_str());
        std::vector<CameraPose> cameras;
        for (const PoseTrace::Row& row : trace.rows) {
            CameraPose pose;
            BuildPoseTraceCamera(trace.eLayout, row.values, Source(), pose.cop, pose.P);
            cameras.push_back(pose);
        }
        return cameras;
    }
    // Plane positions the screen shows at Actual Size that differ from the full warp of pose
    // (black where the warp's grid has nothing); *pnCompared counts those inside the grid.
    long ScreenDifferences(const CWarpedImage& full, long* pnCompared) {
        const std::vector<unsigned char> shown = ReadGLPixels(*m_pView, m_nWidth, m_nHeight);
        const std::vector<unsigned char> expected = DisplayBytes(full);
        const int nXOff = full.GetWarpReport().nXOff, nYOff = full.GetWarpReport().nYOff;
        const int nOx = int(m_pView->GetOriginX()), nOy = int(m_pView->GetOriginY());
        long nDifferent = 0;
        *pnCompared = 0;
        for (int y = 0; y < m_nHeight; ++y)
            for (int x = 0; x < m_nWidth; ++x) {
                const int gx = nOx + x - nXOff, gy = nOy + y - nYOff;
                const bool bIn =
                    gx >= 0 && gx < full.GetWidth() && gy >= 0 && gy < full.GetHeight();
                for (int c = 0; c < 3; ++c) {
                    const unsigned char want =
                        bIn ? expected[(size_t(gy) * full.GetWidth() + gx) * 3 + c] : 0;
                    nDifferent += shown[(size_t(y) * m_nWidth + x) * 3 + c] != want;
                }
                *pnCompared += bIn;
            }
        return nDifferent;
    }
};

void CPathTest::initTestCase() {
    m_pScratch = std::make_unique<CScratchDir>();
    qputenv("XDG_CONFIG_HOME", File("config").toLocal8Bit());
    m_strRoom = File("room.txt");
    QCOMPARE(RunTool(MORROW_SCENE_TOOL, {"--preset", "room", "-o", m_strRoom}), 0);
    QVERIFY(m_App.Start({}, QSize(700, 560)));
    m_pView = m_App.View();
    const qreal dRatio = m_pView->GetGLWindow()->devicePixelRatio();
    m_nWidth = qRound(m_pView->GetGLWindow()->width() * dRatio);
    m_nHeight = qRound(m_pView->GetGLWindow()->height() * dRatio);
}

void CPathTest::cleanupTestCase() {
    m_pView = nullptr;
    m_App.End();
}

void CPathTest::init() {
    QVERIFY(m_pView->LoadImagedataFile(m_strRoom));
    QVERIFY(!m_pView->IsLive());
}

void CPathTest::recordedPathRendersTheFramesShown() {
    CFrameWnd* pFrame = m_App.Frame();
    RunCommand(pFrame, ID_CAMERA_RECORD_PATH);
    QVERIFY(m_pView->IsRecordingPath());
    QVERIFY(pFrame->GetCommand(ID_CAMERA_RECORD_PATH)->isChecked());
    // Key steps and a drag (orbits turn the camera, so its matrix is no longer the source's).
    std::vector<CameraPose> shown;
    for (int nID :
         {ID_CAMERA_ORBIT_RIGHT, ID_CAMERA_ORBIT_UP, ID_CAMERA_FORWARD, ID_CAMERA_PAN_LEFT}) {
        RunCommand(pFrame, nID);
        QVERIFY(WaitForFrame());
        shown.push_back(m_pView->GetShownPose());
    }
    QWindow* pWindow = m_pView->GetGLWindow();
    const QPoint start(200, pWindow->height() - 150);
    QTest::mousePress(pWindow, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(pWindow, start + QPoint(13, -7));
    QTest::mouseRelease(pWindow, Qt::LeftButton, Qt::NoModifier, start + QPoint(13, -7));
    QVERIFY(WaitForFrame());
    shown.push_back(m_pView->GetShownPose());
    // A zoom of the display shows the same camera again: no new line.
    RunCommand(pFrame, ID_VIEW_ZOOM_IN);
    QVERIFY(WaitForFrame());
    RunCommand(pFrame, ID_VIEW_ACTUAL_SIZE);
    QVERIFY(WaitForFrame());

    const QString strTrace = File("rec.csv");
    {
        CFileDialogAnswers answers({strTrace});
        RunCommand(pFrame, ID_CAMERA_RECORD_PATH);
        QVERIFY2(answers.asked.size() == 1, qPrintable(pFrame->statusBar()->currentMessage()));
        QVERIFY(!answers.asked[0].bOpen);
    }
    QVERIFY(!m_pView->IsRecordingPath());
    QVERIFY(pFrame->statusBar()->currentMessage().startsWith("Recorded 5 frames to " + strTrace));
    const std::string strText = ReadFileBytes(strTrace.toStdString());
    QVERIFY2(strText.rfind("rx,ry,rz,px,py,pz\n", 0) == 0, strText.c_str());

    // Every line builds the camera of its frame bit for bit.
    const std::vector<CameraPose> cameras = TraceCameras(strTrace);
    QCOMPARE(cameras.size(), shown.size());
    for (size_t i = 0; i < shown.size(); ++i)
        QVERIFY2(SamePose(cameras[i], shown[i]), qPrintable(QString::number(i)));

    // morrow-warp renders the frames; the last is the picture on the screen.
    QString strOutput;
    QVERIFY2(RunTool(MORROW_WARP_TOOL,
                     {m_strRoom, "--path", strTrace, "-o", File("frames/%05d.bmp")},
                     &strOutput) == 0,
             qPrintable(strOutput));
    const CameraPose& last = shown.back();
    const CWarpedImage full(last.cop, last.P, Source());
    QCOMPARE(ReadFileBytes(m_pScratch->File("frames/00004.bmp")), BmpBytes(full));
    // The PNG frames, as a path is usually written, hold the same picture.
    QVERIFY(RunTool(MORROW_WARP_TOOL,
                    {m_strRoom, "--path", strTrace, "-o", File("frames/%05d.png")}) == 0);
    std::vector<unsigned char> png;
    QVERIFY(EncodePng(full, png));
    QCOMPARE(ReadFileBytes(m_pScratch->File("frames/00004.png")),
             std::string(png.begin(), png.end()));
    QCOMPARE(m_pView->GetZoom(), 1.0);
    long nCompared = 0;
    QCOMPARE(ScreenDifferences(full, &nCompared), 0L);
    QVERIFY2(nCompared > 5000, qPrintable(QString::number(nCompared))); // a good part of the room
}

void CPathTest::playEndsOnTheLastCamera_data() {
    QTest::addColumn<bool>("yawPitchRoll");
    QTest::newRow("rx,ry,rz,px,py,pz") << false;
    QTest::newRow("X,Y,Z,Yaw,Pitch,Roll") << true;
}

void CPathTest::playEndsOnTheLastCamera() {
    QFETCH(bool, yawPitchRoll);
    const double* c = Source().GetCOP();
    QString strText;
    if (yawPitchRoll) {
        // Position (X forward, Y left, Z up) of the centre (x, y, z) is (z, -x, y).
        strText = "X,Y,Z,Yaw,Pitch,Roll\n";
        for (int i = 1; i <= 3; ++i)
            strText += QStringLiteral("%1,%2,%3,%4,%5,0\n")
                           .arg(c[2] + 2 * i, 0, 'g', 17)
                           .arg(-c[0] - i, 0, 'g', 17)
                           .arg(c[1], 0, 'g', 17)
                           .arg(2 * i)
                           .arg(-i);
    } else {
        strText = "rx,ry,rz,px,py,pz\n# a comment\n";
        for (int i = 1; i <= 3; ++i)
            strText += QStringLiteral("%1,%2,0.5,%3,%4,%5\n")
                           .arg(i)
                           .arg(-3 * i)
                           .arg(c[0] + i, 0, 'g', 17)
                           .arg(c[1], 0, 'g', 17)
                           .arg(c[2] + 3 * i, 0, 'g', 17);
    }
    const QString strTrace = File("play.csv");
    WriteFileBytes(strTrace.toStdString(), strText.toStdString());
    QStringList messages;
    QStatusBar* pBar = m_App.Frame()->statusBar();
    QObject listener; // the connection ends with it, also when a check fails
    connect(pBar, &QStatusBar::messageChanged, &listener, [&](const QString& s) { messages << s; });
    {
        CFileDialogAnswers answers({strTrace});
        RunCommand(m_App.Frame(), ID_CAMERA_PLAY_PATH);
        QCOMPARE(answers.asked.size(), size_t(1));
        QVERIFY(answers.asked[0].bOpen);
    }
    QVERIFY(m_pView->IsPlayingPath());
    QVERIFY(QTest::qWaitFor([&] { return !m_pView->IsPlayingPath(); }, 20000));
    const std::vector<CameraPose> cameras = TraceCameras(strTrace);
    QCOMPARE(cameras.size(), size_t(3));
    QVERIFY(SamePose(m_pView->GetNavigationPose(), cameras[2]));
    QVERIFY(SamePose(m_pView->GetShownPose(), cameras[2]));
    QVERIFY(SamePose(m_pView->GetLiveFrame().request.pose, cameras[2]));
    QVERIFY(!m_App.Frame()->GetCommand(ID_CAMERA_PLAY_PATH)->isChecked());
    // The line follows the playback (at most ten times a second, as during a drag).
    QVERIFY2(messages.filter(QRegularExpression("  frame [1-3] / 3$")).size() > 0,
             qPrintable(messages.join("\n")));
    QCOMPARE(pBar->currentMessage(), QStringLiteral("Played 3 frames of play.csv"));
    // The camera played to is settled: Undo goes back to the source's.
    RunCommand(m_App.Frame(), ID_CAMERA_UNDO);
    QVERIFY(SamePose(m_pView->GetNavigationPose(), PoseOf(Source())));
}

void CPathTest::stopEndsAPlaybackWhereItIs() {
    QString strText = "rx,ry,rz,px,py,pz\n";
    const double* c = Source().GetCOP();
    for (int i = 0; i < 400; ++i)
        strText += QStringLiteral("%1,0,0,%2,%3,%4\n")
                       .arg(i * 0.01)
                       .arg(c[0], 0, 'g', 17)
                       .arg(c[1], 0, 'g', 17)
                       .arg(c[2], 0, 'g', 17);
    WriteFileBytes(m_pScratch->File("long.csv"), strText.toStdString());
    QVERIFY(m_pView->PlayPathFile(File("long.csv")));
    QVERIFY(QTest::qWaitFor([&] { return m_pView->GetPath().nNext >= 3; }, 20000));
    QAction* pEsc = m_App.Frame()->GetCommand(ID_CAMERA_CANCEL_FRAME);
    QCOMPARE(pEsc->shortcut(), QKeySequence(Qt::Key_Escape));
    // Esc in the view's window, as a user stops it.
    QTest::keyClick(m_pView->GetGLWindow(), Qt::Key_Escape);
    QVERIFY(!m_pView->IsPlayingPath());
    const size_t nStopped = m_pView->GetPath().nNext;
    QVERIFY(nStopped < 400);
    QTest::qWait(200);
    QCOMPARE(m_pView->GetPath().nNext, nStopped);
    QVERIFY(SamePose(m_pView->GetNavigationPose(), TraceCameras(File("long.csv"))[nStopped - 1]));

    // A file that is no pose trace says why and plays nothing.
    WriteFileBytes(m_pScratch->File("bad.csv"), "a,b,c\n1,2,3\n");
    CRecordingSinks sinks;
    QVERIFY(!m_pView->PlayPathFile(File("bad.csv")));
    QCOMPARE(sinks.messages.size(), size_t(1));
    QVERIFY(QString::fromStdString(sinks.messages[0]).contains("line 1: the header must be"));
    QVERIFY(!m_pView->IsPlayingPath());
}

QTEST_MAIN(CPathTest)
#include "PathTest.moc"

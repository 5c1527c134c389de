// Compare with the captured view, through the running application: a stereo folder's second
// camera (Go to View 2) synthesized and flickered against im1.png, both frames read back with
// glReadPixels (the synthesized one as morrow-warp writes it, the captured one placed at the
// plane's origin), the status bar's PSNR and SSIM as morrow-warp --reference prints them, the
// wipe, side by side and difference modes drawn where they belong, the wipe's handle taken by the
// mouse, and no reference once the camera moves away or for a data file.
#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QStatusBar>
#include <QWindow>
#include <QtTest>

#include <memory>

#include "GuiSupport.h"
#include "TestSupport.h"
#include "app/MorrowDoc.h"
#include "platform/FileDialog.h"
#include "platform/FrameWnd.h"
#include "synth/CapturedPicture.h"
#include "ui/MorrowView.h"
#include "ui/Resource.h"
#include "warp/Navigation.h"

class CCompareTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void compareMenuHoldsTheModesAsRadioItems();
    void flickerShowsTheSynthesizedAndTheCapturedFrame();
    void modesDrawTheirHalves_data();
    void modesDrawTheirHalves();
    void wipeHandleTakesTheMouseAndNavigationStillWorks();
    void noReferenceAwayFromTheViewsOrForADataFile();

private:
    std::unique_ptr<CScratchDir> m_pScratch;
    CStartedApp m_App;
    CFrameWnd* m_pFrame = nullptr;
    CMorrowView* m_pView = nullptr;
    int m_nWidth = 0, m_nHeight = 0;
    RgbPicture m_Captured;    // im1.png
    RgbPicture m_Synthesized; // the second camera's frame as morrow-warp writes it
    int m_nSynthX0 = 0, m_nSynthY0 = 0;

    QString File(const char* pszName) const {
        return QString::fromStdString(m_pScratch->File(pszName));
    }
    std::vector<unsigned char> Screen() { return ReadGLPixels(*m_pView, m_nWidth, m_nHeight); }
    QString Status() const { return m_pFrame->statusBar()->currentMessage(); }
    // The view's size in device pixels now (the window may still be taking its size when the
    // first test starts).
    void UpdateSize() {
        const qreal dRatio = m_pView->GetGLWindow()->devicePixelRatio();
        m_nWidth = qRound(m_pView->GetGLWindow()->width() * dRatio);
        m_nHeight = qRound(m_pView->GetGLWindow()->height() * dRatio);
    }
    // The screen of the synthesized (0) or the captured (1) frame of the second camera.
    std::vector<unsigned char> Expected(int nCaptured) const {
        return nCaptured ? Placed(m_Captured, 0, 0) : Placed(m_Synthesized, m_nSynthX0, m_nSynthY0);
    }
    // The frame of the camera on the screen and its scores against the reference.
    bool WaitForScores() {
        return QTest::qWaitFor(
            [&] {
                return m_pView->HasLiveFrame() && !m_pView->IsFramePending() &&
                       m_pView->HasCompareResult();
            },
            20000);
    }
    // The screen of a picture (grid order) whose position (0, 0) is plane position (nX0, nY0),
    // black elsewhere, at the display's zoom 1 and integral origin, shifted nShift pixels right.
    std::vector<unsigned char> Placed(const RgbPicture& picture, int nX0, int nY0,
                                      int nShift = 0) const {
        std::vector<unsigned char> screen(size_t(m_nWidth) * m_nHeight * 3, 0);
        const int nOx = int(m_pView->GetOriginX()), nOy = int(m_pView->GetOriginY());
        for (int y = 0; y < m_nHeight; ++y)
            for (int x = nShift; x < m_nWidth; ++x) {
                const int gx = nOx + x - nShift - nX0, gy = nOy + y - nY0;
                if (gx >= 0 && gy >= 0 && gx < picture.nWidth && gy < picture.nHeight)
                    std::copy_n(&picture.rgb[(size_t(gy) * picture.nWidth + gx) * 3], 3,
                                &screen[(size_t(y) * m_nWidth + x) * 3]);
            }
        return screen;
    }
    // Whether two screens agree over columns nFrom .. nTo - 1.
    bool SameColumns(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                     int nFrom, int nTo) const {
        for (int y = 0; y < m_nHeight; ++y)
            if (!std::equal(&a[(size_t(y) * m_nWidth + nFrom) * 3],
                            &a[(size_t(y) * m_nWidth + nTo) * 3],
                            &b[(size_t(y) * m_nWidth + nFrom) * 3]))
                return false;
        return true;
    }
    // File > Open answered with strPath.
    void Open(const QString& strPath) {
        CFileDialogAnswers answers({strPath});
        RunCommand(m_pFrame, ID_FILE_OPEN);
        QCOMPARE(answers.asked.size(), size_t(1));
    }
    void GoToSecondView() {
        Open(File("pair/im1.png"));
        RunCommand(m_pFrame, ID_CAMERA_GOTO_VIEW1 + 1);
        QVERIFY(WaitForScores());
        QCOMPARE(m_pView->GetCompareReference(), 1);
        UpdateSize();
        QVERIFY(m_nWidth > 300 && m_nHeight > 300);
    }
};

void CCompareTest::initTestCase() {
    m_pScratch = std::make_unique<CScratchDir>();
    qputenv("XDG_CONFIG_HOME", File("config").toLocal8Bit());
    QCOMPARE(RunTool(MORROW_SCENE_TOOL,
                     {"--preset", "room", "--size", "160", "120", "--stereo", File("pair")}),
             0);
    QCOMPARE(RunTool(MORROW_SCENE_TOOL, {"--preset", "room", "-o", File("room.txt")}), 0);
    std::string strError;
    QVERIFY2(ReadCapturedPicture(m_pScratch->File("pair/im1.png"), 160, 120, m_Captured, strError),
             strError.c_str());
    QVERIFY(m_App.Start({}, QSize(700, 560)));
    m_pFrame = m_App.Frame();
    m_pView = m_App.View();
}

void CCompareTest::cleanupTestCase() {
    m_pFrame = nullptr;
    m_pView = nullptr;
    m_App.End();
}

void CCompareTest::compareMenuHoldsTheModesAsRadioItems() {
    QMenu* pCompare = nullptr;
    for (QAction* pAction : m_pFrame->menuBar()->actions()[2]->menu()->actions())
        if (pAction->text() == QStringLiteral("&Compare"))
            pCompare = pAction->menu();
    QVERIFY(pCompare);
    QStringList got;
    for (QAction* pAction : pCompare->actions())
        got << (pAction->isSeparator() ? QStringLiteral("-")
                                       : QStringLiteral("%1 %2 %3")
                                             .arg(pAction->text())
                                             .arg(pAction->isChecked())
                                             .arg(pAction->actionGroup() != nullptr));
    QCOMPARE(got, QStringList({"&Off 1 1", "&Flicker 0 1", "&Wipe 0 1", "&Side by Side 0 1",
                               "&Difference 0 1", "-", "Toggle &Captured\tF 0 0"}));
    // Choosing a mode moves the check.
    RunCommand(m_pFrame, ID_VIEW_COMPARE_WIPE);
    QVERIFY(m_pFrame->GetCommand(ID_VIEW_COMPARE_WIPE)->isChecked());
    QVERIFY(!m_pFrame->GetCommand(ID_VIEW_COMPARE_OFF)->isChecked());
    RunCommand(m_pFrame, ID_VIEW_COMPARE_OFF);
    QCOMPARE(m_pView->GetCompareMode(), ECompareMode::Off);
}

void CCompareTest::flickerShowsTheSynthesizedAndTheCapturedFrame() {
    GoToSecondView();
    QCOMPARE(m_pView->GetZoom(), 1.0); // a small source opens at Actual Size
    // morrow-warp draws the same camera and window (Copy Camera's line) and scores it.
    RunCommand(m_pFrame, ID_CAMERA_COPY);
    QStringList args = QProcess::splitCommand(QGuiApplication::clipboard()->text());
    args.removeFirst();
    args[int(args.indexOf("-o")) + 1] = File("synth.png");
    args << "--reference" << File("pair/im1.png");
    QString strOutput;
    QVERIFY2(RunTool(MORROW_WARP_TOOL, args, &strOutput) == 0, qPrintable(strOutput));
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("PSNR (\\S+ dB) over the whole image, (\\S+ dB) over "
                                          ".*SSIM (\\S+)"))
            .match(strOutput);
    QVERIFY2(match.hasMatch(), qPrintable(strOutput));
    const LiveRequest& r = m_pView->GetLiveFrame().request;
    std::string strError;
    QVERIFY2(ReadCapturedPicture(m_pScratch->File("synth.png"), r.nWidth, r.nHeight, m_Synthesized,
                                 strError),
             strError.c_str());
    m_nSynthX0 = r.nX0;
    m_nSynthY0 = r.nY0;
    QVERIFY(Expected(0) != Expected(1));

    // The status bar gives morrow-warp's figures for the frame on the screen.
    const QString strScores = QStringLiteral("PSNR %1 (drawn %2), SSIM %3")
                                  .arg(match.captured(1), match.captured(2), match.captured(3));
    QVERIFY(QTest::qWaitFor([&] { return Status().contains(strScores); }, 5000));

    RunCommand(m_pFrame, ID_VIEW_COMPARE_FLICKER);
    QVERIFY(m_pFrame->GetCommand(ID_VIEW_COMPARE_FLICKER)->isChecked());
    QCOMPARE(m_pFrame->GetCommand(ID_VIEW_COMPARE_TOGGLE)->shortcut(), QKeySequence(Qt::Key_F));
    QVERIFY(Screen() == Expected(0));
    for (int nCaptured : {1, 0}) {
        RunCommand(m_pFrame, ID_VIEW_COMPARE_TOGGLE);
        QCOMPARE(int(m_pView->ShowsCaptured()), nCaptured);
        QVERIFY(Screen() == Expected(nCaptured));
        const QString strShown = nCaptured ? QStringLiteral("showing captured im1.png")
                                           : QStringLiteral("showing synthesized");
        QVERIFY2(QTest::qWaitFor([&] { return Status().contains(strShown); }, 5000),
                 qPrintable(Status()));
        QVERIFY(Status().contains(strScores));
    }
}

void CCompareTest::modesDrawTheirHalves_data() {
    QTest::addColumn<int>("nMode");
    QTest::newRow("wipe") << int(ID_VIEW_COMPARE_WIPE);
    QTest::newRow("side by side") << int(ID_VIEW_COMPARE_SIDE);
    QTest::newRow("difference") << int(ID_VIEW_COMPARE_DIFFERENCE);
}

void CCompareTest::modesDrawTheirHalves() {
    QFETCH(int, nMode);
    if (m_Synthesized.nWidth == 0)
        QSKIP("needs the frames of the flicker test");
    GoToSecondView();
    RunCommand(m_pFrame, nMode);
    QVERIFY(m_pFrame->GetCommand(nMode)->isChecked());
    const std::vector<unsigned char> shown = Screen();
    const std::vector<unsigned char> plain = Expected(0);
    QVERIFY(shown != plain);
    const int nHalf = m_nWidth / 2;
    if (nMode == ID_VIEW_COMPARE_WIPE) {
        // Synthesized left of the handle, captured right of it (the handle's few pixels aside).
        QVERIFY(SameColumns(shown, plain, 0, nHalf - 10));
        QVERIFY(SameColumns(shown, Expected(1), nHalf + 10, m_nWidth));
    } else if (nMode == ID_VIEW_COMPARE_SIDE) {
        // The same part of the plane in either half: synthesized left, captured right.
        QVERIFY(SameColumns(shown, plain, 0, nHalf - 1));
        const std::vector<unsigned char> right = Placed(m_Captured, 0, 0, nHalf);
        QVERIFY(SameColumns(shown, right, nHalf + 1, m_nWidth));
    } else {
        // The heat map covers the captured frame; nothing is drawn beside it but the legend.
        const std::vector<unsigned char> frame = Placed(m_Captured, 0, 0);
        QVERIFY(!SameColumns(shown, frame, 0, 160));
        QVERIFY(QTest::qWaitFor(
            [&] { return Status().contains(QStringLiteral("error vs im1.png")); }, 5000));
    }
    RunCommand(m_pFrame, ID_VIEW_COMPARE_OFF);
    QVERIFY(Screen() == plain);
}

void CCompareTest::wipeHandleTakesTheMouseAndNavigationStillWorks() {
    GoToSecondView();
    RunCommand(m_pFrame, ID_VIEW_COMPARE_WIPE);
    QWindow* pWindow = m_pView->GetGLWindow();
    const CameraPose before = m_pView->GetNavigationPose();
    const qreal dRatio = pWindow->devicePixelRatio();
    const QPoint handle(qRound(m_nWidth / 2 / dRatio), pWindow->height() / 2);
    QTest::mousePress(pWindow, Qt::LeftButton, Qt::NoModifier, handle);
    QTest::mouseMove(pWindow, handle - QPoint(pWindow->width() / 4, 0));
    QTest::mouseRelease(pWindow, Qt::LeftButton, Qt::NoModifier,
                        handle - QPoint(pWindow->width() / 4, 0));
    QVERIFY(std::fabs(m_pView->GetWipePosition() - 0.25) < 0.01);
    QVERIFY(SamePose(m_pView->GetNavigationPose(), before));
    // Away from the handle the drag orbits the camera, and the reference no longer applies.
    const QPoint away(pWindow->width() * 7 / 8, pWindow->height() / 2);
    QTest::mousePress(pWindow, Qt::LeftButton, Qt::NoModifier, away);
    QTest::mouseMove(pWindow, away + QPoint(0, 20));
    QTest::mouseRelease(pWindow, Qt::LeftButton, Qt::NoModifier, away + QPoint(0, 20));
    QVERIFY(!SamePose(m_pView->GetNavigationPose(), before));
    QVERIFY(QTest::qWaitFor([&] { return m_pView->GetCompareReference() < 0; }, 20000));
    RunCommand(m_pFrame, ID_VIEW_COMPARE_OFF);
}

void CCompareTest::noReferenceAwayFromTheViewsOrForADataFile() {
    // Opened without a command (the command line, a drop), the keys of the new views work.
    QVERIFY(m_pView->OpenSourcePaths({File("pair")}));
    QVERIFY(m_pFrame->GetCommand(ID_CAMERA_GOTO_VIEW1 + 1)->isEnabled());
    GoToSecondView();
    RunCommand(m_pFrame, ID_VIEW_COMPARE_DIFFERENCE);
    RunCommand(m_pFrame, ID_CAMERA_ORBIT_LEFT);
    QVERIFY(QTest::qWaitFor(
        [&] { return !m_pView->IsFramePending() && m_pView->GetCompareReference() < 0; }, 20000));
    QVERIFY(QTest::qWaitFor(
        [&] { return Status().contains(QStringLiteral("no reference for this camera")); }, 5000));
    const std::vector<unsigned char> moved = Screen();
    RunCommand(m_pFrame, ID_VIEW_COMPARE_OFF);
    QVERIFY(Screen() == moved); // the plain frame
    // Back at the view's pose the reference applies again; zoomed in, the frame on the screen is
    // part of the captured one, and the status bar says so.
    RunCommand(m_pFrame, ID_CAMERA_GOTO_VIEW1 + 1);
    QVERIFY(WaitForScores());
    QCOMPARE(m_pView->GetCompareReference(), 1);
    QVERIFY(m_pView->GetCompareResult().bWholeFrame);
    RunCommand(m_pFrame, ID_VIEW_ZOOM_IN);
    QVERIFY(QTest::qWaitFor(
        [&] { return WaitForScores() && !m_pView->GetCompareResult().bWholeFrame; }, 20000));
    QVERIFY(QTest::qWaitFor(
        [&] { return Status().contains(QStringLiteral("(part of the frame in view)")); }, 5000));
    RunCommand(m_pFrame, ID_VIEW_ACTUAL_SIZE);
    // The first view's camera is the source itself, compared with im0.png.
    RunCommand(m_pFrame, ID_CAMERA_HOME);
    QVERIFY(QTest::qWaitFor([&] { return m_pView->HasCompareResult(); }, 20000));
    QCOMPARE(m_pView->GetCompareReference(), 0);
    QVERIFY(std::isinf(m_pView->GetCompareResult().scores.dPsnr));
    // A data file has none: flicker draws the plain picture.
    Open(File("room.txt"));
    QCOMPARE(m_pView->GetCompareReference(), -1);
    const std::vector<unsigned char> plain = Screen();
    RunCommand(m_pFrame, ID_VIEW_COMPARE_TOGGLE);
    QVERIFY(m_pView->ShowsCaptured());
    QVERIFY(Screen() == plain);
    QVERIFY(QTest::qWaitFor(
        [&] { return Status().contains(QStringLiteral("no reference for this camera")); }, 5000));
    RunCommand(m_pFrame, ID_VIEW_COMPARE_OFF);
}

QTEST_MAIN(CCompareTest)
#include "CompareTest.moc"

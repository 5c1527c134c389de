// The viewer's feedback, through the running application: camera bookmarks kept with the source
// (the camera and the frame come back byte for byte, also after the source is opened again), the
// overlays after a dialog's move, the message dock with the import's counts, and Esc giving up on
// a slow live frame while the picture on the screen stays.
#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QStatusBar>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>

#include "GuiSupport.h"
#include "TestSupport.h"
#include "app/MorrowDoc.h"
#include "platform/BusyIndicator.h"
#include "platform/FrameWnd.h"
#include "platform/MessageDock.h"
#include "ui/CameraFreeMoveDialog.h"
#include "ui/FocusCameraMoveDialog.h"
#include "ui/MorrowView.h"
#include "ui/Resource.h"
#include "warp/Navigation.h"

namespace {

bool SameBytes(const CameraPose& a, const CameraPose& b) {
    return std::memcmp(&a, &b, sizeof(CameraPose)) == 0;
}

long CountColour(const std::vector<unsigned char>& bytes, unsigned char r, unsigned char g,
                 unsigned char b) {
    long n = 0;
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        n += bytes[i] == r && bytes[i + 1] == g && bytes[i + 2] == b;
    return n;
}

} // namespace

class CFeedbackTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void bookmarkRoundTrip();
    void overlaysAfterADialogMove_data();
    void overlaysAfterADialogMove();
    void dockListsTheImportsFilledDepths();
    void loadsShowProgressAndEscCancelsASlowFrame();
    void ctrlZUndoesADragAndAWheelNotchAtOnce();

private:
    std::unique_ptr<CScratchDir> m_pScratch;
    CStartedApp m_App;
    CFrameWnd* m_pFrame = nullptr;
    CMorrowView* m_pView = nullptr;

    QString File(const char* pszName) const {
        return QString::fromStdString(m_pScratch->File(pszName));
    }
    bool WaitForFrame() {
        return QTest::qWaitFor(
            [&] { return m_pView->HasLiveFrame() && !m_pView->IsFramePending(); }, 30000);
    }
    std::vector<unsigned char> Screen() {
        const QWindow* pWindow = m_pView->GetGLWindow();
        const qreal dRatio = pWindow->devicePixelRatio();
        return ReadGLPixels(*m_pView, qRound(pWindow->width() * dRatio),
                            qRound(pWindow->height() * dRatio));
    }
    // Add Bookmark answered with strName.
    void AddBookmark(const QString& strName) {
        CModalDriver driver({[&](QWidget* pDlg) {
            auto* pInput = qobject_cast<QInputDialog*>(pDlg);
            QVERIFY(pInput);
            pInput->setTextValue(strName);
            QMetaObject::invokeMethod(pDlg, "accept", Qt::QueuedConnection);
        }});
        RunCommand(m_pFrame, ID_CAMERA_ADD_BOOKMARK);
        QCOMPARE(driver.Handled(), 1);
    }
    QStringList Messages() const { return CMessageDock::Of(m_pFrame)->GetMessages(); }
};

void CFeedbackTest::initTestCase() {
    m_pScratch = std::make_unique<CScratchDir>();
    qputenv("XDG_CONFIG_HOME", File("config").toLocal8Bit());
    QCOMPARE(RunTool(MORROW_SCENE_TOOL, {"--preset", "room", "-o", File("room.txt")}), 0);
    QCOMPARE(RunTool(MORROW_SCENE_TOOL, {"--stereo", File("pair")}), 0);
    QCOMPARE(RunTool(MORROW_SCENE_TOOL, {"--size", "1280", "900", "--stereo", File("large")}), 0);
    QCOMPARE(RunTool(MORROW_SCENE_TOOL, {"--rgbd", File("holes.png"), File("holes.pfm")}), 0);
    QVERIFY(m_App.Start({}, QSize(800, 600)));
    m_pFrame = m_App.Frame();
    m_pView = m_App.View();
}

void CFeedbackTest::cleanupTestCase() {
    m_App.End();
}

void CFeedbackTest::bookmarkRoundTrip() {
    QVERIFY(m_pView->OpenSourcePaths({File("pair/im0.png")}));
    for (int i = 0; i < 3; ++i)
        RunCommand(m_pFrame, ID_CAMERA_ORBIT_LEFT);
    RunCommand(m_pFrame, ID_CAMERA_FORWARD);
    QVERIFY(WaitForFrame());
    const CameraPose marked = m_pView->GetNavigationPose();
    const std::vector<unsigned char> frame = m_pView->GetLiveFrame().bytes;
    const std::vector<unsigned char> screen = Screen();
    QAction* pFirst = m_pFrame->GetCommand(ID_CAMERA_BOOKMARK1);
    QVERIFY(!pFirst->isVisible());
    AddBookmark("left & near");
    QCOMPARE(pFirst->text(), QStringLiteral("&1 left && near"));
    QVERIFY(pFirst->isVisible() && pFirst->isEnabled());

    // Away, then back to the bookmark: the same camera bytes, the same frame and screen bytes.
    for (int i = 0; i < 5; ++i)
        RunCommand(m_pFrame, ID_CAMERA_ORBIT_UP);
    QVERIFY(WaitForFrame());
    const CameraPose away = m_pView->GetNavigationPose();
    RunCommand(m_pFrame, ID_CAMERA_BOOKMARK1);
    QVERIFY(WaitForFrame());
    QVERIFY(SameBytes(m_pView->GetNavigationPose(), marked));
    QVERIFY(m_pView->GetLiveFrame().bytes == frame);
    QVERIFY(Screen() == screen);
    // Undoable like any other camera change.
    RunCommand(m_pFrame, ID_EDIT_UNDO);
    QVERIFY(SameBytes(m_pView->GetNavigationPose(), away));

    // Another source has none; opening this one again from the recent list brings it back.
    QVERIFY(m_pView->OpenSourcePaths({File("room.txt")}));
    QVERIFY(m_pView->GetBookmarks().GetAll().empty());
    QVERIFY(!pFirst->isVisible());
    m_pFrame->UpdateCommandUI();
    QVERIFY(!m_pFrame->GetCommand(ID_CAMERA_DELETE_BOOKMARK)->isEnabled());
    m_pFrame->ExecuteCommand(ID_FILE_MRU_FILE1 + 1);
    QCOMPARE(m_pFrame->windowTitle(), QStringLiteral("pair - Morrow"));
    QCOMPARE(m_pView->GetBookmarks().GetAll().size(), size_t(1));
    RunCommand(m_pFrame, ID_CAMERA_BOOKMARK1);
    QVERIFY(WaitForFrame());
    QVERIFY(SameBytes(m_pView->GetNavigationPose(), marked));
    QVERIFY(m_pView->GetLiveFrame().bytes == frame);

    // A name in use takes the new camera; Delete removes the one picked, for good.
    RunCommand(m_pFrame, ID_CAMERA_HOME);
    AddBookmark("home");
    AddBookmark("left & near");
    QCOMPARE(m_pView->GetBookmarks().GetAll().size(), size_t(2));
    CameraPose pose;
    QVERIFY(ParseCameraLine(m_pView->GetBookmarks().GetAll()[0].strCameraLine, pose));
    QVERIFY(SameBytes(pose, m_pView->GetNavigationPose()));
    CModalDriver driver({[&](QWidget* pDlg) {
        qobject_cast<QInputDialog*>(pDlg)->setTextValue("home");
        QMetaObject::invokeMethod(pDlg, "accept", Qt::QueuedConnection);
    }});
    RunCommand(m_pFrame, ID_CAMERA_DELETE_BOOKMARK);
    QCOMPARE(driver.Handled(), 1);
    QVERIFY(m_pView->OpenSourcePaths({File("pair")}));
    QCOMPARE(m_pView->GetBookmarks().GetAll().size(), size_t(1));
    QCOMPARE(m_pView->GetBookmarks().GetAll()[0].strName, QStringLiteral("left & near"));
    QVERIFY(!m_pFrame->GetCommand(ID_CAMERA_BOOKMARK1 + 1)->isVisible());
}

void CFeedbackTest::overlaysAfterADialogMove_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("command");
    using Free = CCameraFreeMoveDialog;
    using Focus = CFocusCameraMoveDialog;
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("fitted");
    QTest::newRow("data file, free move")
        << "room.txt" << int(ID_FREE_CAMERA_MOVE)
        << QList<int>{Free::IDC_ROT_X, Free::IDC_ROT_Y, Free::IDC_ROT_Z,
                      Free::IDC_POS_X, Free::IDC_POS_Y, Free::IDC_POS_Z}
        << QStringList{"0", "5", "0", "0.9", "2.1", "-3.0"} << false;
    QTest::newRow("stereo pair, focus move")
        << "pair" << int(ID_FOCUS_CAMERA_MOVE)
        << QList<int>{Focus::IDC_ZOOM, Focus::IDC_ROT_X, Focus::IDC_ROT_Y, Focus::IDC_ROT_Z}
        << QStringList{"0.9", "5", "-25", "0"} << false;
    QTest::newRow("large stereo pair, fitted, focus move")
        << "large/calib.txt" << int(ID_FOCUS_CAMERA_MOVE)
        << QList<int>{Focus::IDC_ZOOM, Focus::IDC_ROT_X, Focus::IDC_ROT_Y, Focus::IDC_ROT_Z}
        << QStringList{"0.9", "5", "-25", "0"} << true;
}

void CFeedbackTest::overlaysAfterADialogMove() {
    QFETCH(QString, source);
    QFETCH(int, command);
    QFETCH(QList<int>, ids);
    QFETCH(QStringList, values);
    QFETCH(bool, fitted);
    QVERIFY(m_pView->OpenSourcePaths({File(source.toLatin1().constData())}));
    RunCommand(m_pFrame, fitted ? ID_VIEW_FIT_TO_WINDOW : ID_VIEW_ACTUAL_SIZE);
    std::vector<std::pair<int, QString>> fields;
    for (qsizetype i = 0; i < ids.size(); ++i)
        fields.emplace_back(ids[i], values[i]);
    CModalDriver driver({[&](QWidget* pDlg) { FillAndClick(pDlg, fields, IDOK); }});
    RunCommand(m_pFrame, command);
    QCOMPARE(driver.Handled(), 1);
    QCOMPARE(m_pView->GetDisplayMode(), int(CMorrowView::kDisplayWarped));
    const std::vector<unsigned char> moved = Screen();
    QCOMPARE(CountColour(moved, 255, 0, 255), 0L);

    // O marks what the move disoccluded; the picture is otherwise the move's.
    RunCommand(m_pFrame, ID_VIEW_DISOCCLUSION_OVERLAY);
    QVERIFY(WaitForFrame());
    QVERIFY(SameBytes(m_pView->GetShownPose(), m_pView->GetNavigationPose()));
    QVERIFY(CountColour(Screen(), 255, 0, 255) > 0);
    RunCommand(m_pFrame, ID_VIEW_DISOCCLUSION_OVERLAY);
    QVERIFY(WaitForFrame());
    QCOMPARE(CountColour(Screen(), 255, 0, 255), 0L);

    // E draws the source inset with the move's epipole (a green cross in front of the source's
    // camera, red behind it).
    auto epipole = [&] {
        const std::vector<unsigned char> screen = Screen();
        return CountColour(screen, 0, 255, 0) + CountColour(screen, 255, 40, 40);
    };
    RunCommand(m_pFrame, ID_VIEW_EPIPOLE_OVERLAY);
    QVERIFY(epipole() > 0);
    RunCommand(m_pFrame, ID_VIEW_EPIPOLE_OVERLAY);
    QCOMPARE(epipole(), 0L);
}

void CFeedbackTest::dockListsTheImportsFilledDepths() {
    // 37 samples of the depth map made unknown (0): the import fills them and says how many.
    QFile pfm(File("holes.pfm"));
    QVERIFY(pfm.open(QIODevice::ReadWrite));
    QByteArray bytes = pfm.readAll();
    int nHeaderEnd = 0;
    for (int nLines = 0; nLines < 3; ++nHeaderEnd)
        nLines += bytes[nHeaderEnd] == '\n';
    const float fZero = 0.0f;
    for (int i = 0; i < 37; ++i)
        std::memcpy(bytes.data() + nHeaderEnd + i * 4, &fZero, 4);
    QVERIFY(pfm.seek(0) && pfm.write(bytes) == bytes.size());
    pfm.close();

    CMessageDock* pDock = CMessageDock::Of(m_pFrame);
    QVERIFY(pDock && pDock->isHidden());
    RunCommand(m_pFrame, ID_VIEW_MESSAGES); // read, then hidden: no hint
    RunCommand(m_pFrame, ID_VIEW_MESSAGES);
    QVERIFY(!pDock->GetHint()->isVisibleTo(m_pFrame));
    QTest::qWait(50);
    const QSize viewSize = m_pView->GetGLWindow()->size();
    const qsizetype nBefore = Messages().size();
    QVERIFY(m_pView->OpenSourcePaths({File("holes.png")}));
    const QStringList added = Messages().mid(nBefore);
    QVERIFY2(added.filter("Imported holes: 200 x 200").size() == 1, qPrintable(added.join('\n')));
    QVERIFY2(added.filter(" 37 samples of unknown depth filled, ").size() == 1,
             qPrintable(added.join('\n')));
    QVERIFY(added[0].contains(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d  ")));
    // Hidden, it says in the status bar that something came; the hint shows it, View > Messages
    // hides it.
    QLabel* pHint = pDock->GetHint();
    QVERIFY(pHint->isVisibleTo(m_pFrame) && pHint->text().endsWith("1 new message</a>"));
    QTest::qWait(50);
    QCOMPARE(m_pView->GetGLWindow()->size(), viewSize); // the bar kept its height
    emit pHint->linkActivated("messages");              // the hint opens the dock
    QVERIFY(!pDock->isHidden());
    QVERIFY(m_pFrame->GetCommand(ID_VIEW_MESSAGES)->isChecked());
    QVERIFY(!pHint->isVisibleTo(m_pFrame));
    RunCommand(m_pFrame, ID_VIEW_MESSAGES);
    QVERIFY(pDock->isHidden());

    // A dialog's move lists the warp's size, zone and time.
    QVERIFY(m_pView->OpenSourcePaths({File("room.txt")}));
    const qsizetype nLoaded = Messages().size();
    CModalDriver driver({[&](QWidget* pDlg) {
        FillAndClick(pDlg, {{CFocusCameraMoveDialog::IDC_ROT_Y, "-10"}}, IDOK);
    }});
    RunCommand(m_pFrame, ID_FOCUS_CAMERA_MOVE);
    const QStringList moved = Messages().mid(nLoaded);
    QVERIFY2(!moved.isEmpty() &&
                 moved[0].contains(QRegularExpression(
                     "^\\S+  Warped image \\d+ x \\d+, zone -?\\d+, warp [0-9.]+ s")),
             qPrintable(moved.join('\n')));
    // The same message again counts on its line.
    pDock->AddMessage("again");
    pDock->AddMessage("again");
    QCOMPARE(Messages().size(), nLoaded + moved.size() + 1);
    QVERIFY(Messages().last().endsWith("  again (2 times)"));
}

void CFeedbackTest::loadsShowProgressAndEscCancelsASlowFrame() {
    // The files are read on a worker: the GUI thread runs its events meanwhile (a timer here),
    // and the status bar says what it is doing.
    QString strDuringLoad;
    QTimer::singleShot(0, m_pFrame,
                       [&] { strDuringLoad = CBusyIndicator::Of(m_pFrame)->GetText(); });
    QVERIFY(m_pView->OpenSourcePaths({File("large/calib.txt")}));
    QVERIFY2(strDuringLoad.startsWith("Loading calib.txt ..."), qPrintable(strDuringLoad));
    RunCommand(m_pFrame, ID_CAMERA_ORBIT_LEFT);
    QVERIFY(WaitForFrame());
    const CameraPose shown = m_pView->GetShownPose();
    const std::vector<unsigned char> screen = Screen();
    // The frame is pending until the event loop delivers it, so Esc comes before it whatever the
    // frame's speed. The status bar's progress is on its way (shown once the frame takes 0.3 s).
    RunCommand(m_pFrame, ID_CAMERA_ORBIT_LEFT);
    QVERIFY(m_pView->IsFramePending());
    const CameraPose cancelled = m_pView->GetNavigationPose();
    CBusyIndicator* pBusy = CBusyIndicator::Of(m_pFrame);
    QVERIFY(pBusy && pBusy->IsRunning());
    QTest::keyClick(m_pView->GetGLWindow(), Qt::Key_Escape);
    QVERIFY(!m_pView->IsFramePending());
    QVERIFY(!pBusy->IsRunning() && pBusy->GetText().isEmpty());
    QVERIFY(m_pFrame->findChild<QStatusBar*>()->currentMessage().contains("cancelled"));
    // The camera is the picture's again, and the picture stays when the warp ends.
    QVERIFY(SameBytes(m_pView->GetNavigationPose(), shown));
    QTest::qWait(3000);
    QVERIFY(SameBytes(m_pView->GetShownPose(), shown));
    QVERIFY(Screen() == screen);
    // The cancelled camera is one Redo away, and renders as always when asked for again.
    QVERIFY(m_pView->GetCameraHistory().CanRedo());
    RunCommand(m_pFrame, ID_CAMERA_REDO);
    QVERIFY(WaitForFrame());
    QVERIFY(SameBytes(m_pView->GetShownPose(), cancelled));
}

void CFeedbackTest::ctrlZUndoesADragAndAWheelNotchAtOnce() {
    // Camera changes outside the commands enable Undo at once, so its shortcut works (its action
    // was left disabled until a menu opened).
    QVERIFY(m_pView->OpenSourcePaths({File("pair/im0.png")}));
    m_pFrame->UpdateCommandUI();
    m_pFrame->activateWindow(); // shortcuts go to the active window
    QVERIFY(QTest::qWaitForWindowActive(m_pFrame));
    const CameraPose home = m_pView->GetNavigationPose();
    QWindow* pWindow = m_pView->GetGLWindow();
    const QPoint start(pWindow->width() / 2, pWindow->height() / 2);
    QTest::mousePress(pWindow, Qt::LeftButton, Qt::NoModifier, start);
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(pWindow, start + QPoint(8 * i, 0));
    QTest::mouseRelease(pWindow, Qt::LeftButton, Qt::NoModifier, start + QPoint(40, 0));
    QVERIFY(!SameBytes(m_pView->GetNavigationPose(), home));
    QTest::keyClick(m_pFrame, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(SameBytes(m_pView->GetNavigationPose(), home));
    m_pView->OnWheel(120, Qt::NoModifier, start.x(), start.y());
    QVERIFY(!SameBytes(m_pView->GetNavigationPose(), home));
    QTest::keyClick(m_pFrame, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(SameBytes(m_pView->GetNavigationPose(), home));
}

QTEST_MAIN(CFeedbackTest)
#include "FeedbackTest.moc"

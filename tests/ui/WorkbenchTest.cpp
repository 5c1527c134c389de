// The viewer as a researcher's workbench, through the running application: File > Open offers a
// filter per kind and opens a stereo folder by any of its files or by the folder, a colour image
// without a camera file asks for its intrinsics, a dropped folder opens, the title and the recent
// list name the source; a source larger than the view opens fitted and Home keeps the fit.
#include <QClipboard>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "GuiSupport.h"
#include "TestSupport.h"
#include "app/MainFrm.h"
#include "app/Morrow.h"
#include "app/MorrowDoc.h"
#include "image/ViewImage.h"
#include "platform/FileDialog.h"
#include "platform/RecentFileList.h"
#include "platform/WinApp.h"
#include "ui/MorrowView.h"
#include "ui/Resource.h"
#include "warp/Navigation.h"

// Workbench fixture. One application runs in an 800 by 600 window for all slots, and every slot
// shares its frame, view and document. Slots that need a known starting source call Reset first;
// the others open their own source directly.
class CWorkbenchTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void openPicksAStereoFolderByAnyOfItsFiles_data();
    void openPicksAStereoFolderByAnyOfItsFiles();
    void openOffersAFilterPerKind();
    void openOfNothingKeepsTheSource();
    void droppedFolderOpens();
    void colourImageWithoutCameraAsksForIt();
    void largeSourceOpensFittedAndHomeKeepsTheFit();
    void undoRestoresTheExactCamera();
    void pasteCameraMovesToTheCopiedCamera();
    void dragStatusNamesTheCameraOfTheFrameShown();
    void goToViewTakesTheCameraOfEachView();
    void dragAcrossTheViewTurnsHalfATurn();
    void commandLineOpensAnySource();

private:
    std::unique_ptr<CScratchDir> m_pScratch;
    CStartedApp m_App;
    CFrameWnd* m_pFrame = nullptr;
    CMorrowView* m_pView = nullptr;
    CMorrowDoc* m_pDoc = nullptr;

    QString File(const char* pszName) const {
        return QString::fromStdString(m_pScratch->File(pszName));
    }
    // File > Open answered with strPath.
    void Open(const QString& strPath) {
        CFileDialogAnswers answers({strPath});
        RunCommand(m_pFrame, ID_FILE_OPEN);
        QCOMPARE(answers.asked.size(), size_t(1));
    }
    // A left drag of nSteps steps of (dx, dy) pixels across the view's middle.
    void Drag(int nSteps, int dx, int dy) {
        QWindow* pWindow = m_pView->GetGLWindow();
        const QPoint start(pWindow->width() / 2, pWindow->height() / 2);
        QTest::mousePress(pWindow, Qt::LeftButton, Qt::NoModifier, start);
        for (int i = 1; i <= nSteps; ++i)
            QTest::mouseMove(pWindow, start + QPoint(dx * i, dy * i));
        QTest::mouseRelease(pWindow, Qt::LeftButton, Qt::NoModifier,
                            start + QPoint(dx * nSteps, dy * nSteps));
    }
    // Compares with memcmp, so equality is bit for bit: unlike ==, 0.0 and -0.0 differ here.
    static bool SameBytes(const CameraPose& a, const CameraPose& b) {
        return std::memcmp(&a, &b, sizeof(CameraPose)) == 0;
    }
    // Opens room.txt through the view directly, not through a dialog, and checks the title names
    // it. Slots use this as their common starting point.
    void Reset() {
        m_pView->OpenSourcePaths({File("room.txt")});
        QCOMPARE(m_pFrame->windowTitle(), QStringLiteral("room.txt - Morrow"));
    }
};

void CWorkbenchTest::initTestCase() {
    m_pScratch = std::make_unique<CScratchDir>();
    // Points the XDG config location into the scratch folder before Start, so settings stored
    // there, such as a recent list, stay inside it.
    qputenv("XDG_CONFIG_HOME", File("config").toLocal8Bit());
    QCOMPARE(RunTool(MORROW_SCENE_TOOL, {"--preset", "room", "-o", File("room.txt")}), 0);
    QCOMPARE(RunTool(MORROW_SCENE_TOOL, {"--stereo", File("pair")}), 0);
    // A 1280 by 900 stereo folder, larger than the 800 by 600 window, for the fit test.
    QCOMPARE(RunTool(MORROW_SCENE_TOOL, {"--size", "1280", "900", "--stereo", File("large")}), 0);
    QCOMPARE(RunTool(MORROW_SCENE_TOOL, {"--rgbd", File("bare.png"), File("bare.pfm")}), 0);
    // The camera file the tool wrote is removed, so opening bare.png must ask for its intrinsics.
    QVERIFY(QFile::remove(File("bare.camera")));
    QVERIFY(m_App.Start({}, QSize(800, 600)));
    m_pFrame = m_App.Frame();
    m_pView = m_App.View();
    m_pDoc = m_App.Doc();
}

void CWorkbenchTest::cleanupTestCase() {
    m_pFrame = nullptr;
    m_pView = nullptr;
    m_pDoc = nullptr;
    m_App.End();
}

void CWorkbenchTest::openPicksAStereoFolderByAnyOfItsFiles_data() {
    QTest::addColumn<QString>("picked");
    // Four rows pick a file inside the folder. The empty name picks the folder itself and gets the
    // row name "the folder".
    for (const char* pszName : {"calib.txt", "im0.png", "im1.png", "disp0.pfm", ""})
        QTest::newRow(*pszName ? pszName : "the folder") << QString::fromLatin1(pszName);
}

void CWorkbenchTest::openPicksAStereoFolderByAnyOfItsFiles() {
    QFETCH(QString, picked);
    Reset();
    CRecordingSinks sinks;
    Open(File("pair") + (picked.isEmpty() ? QString() : "/" + picked));
    QVERIFY2(sinks.messages.empty(), sinks.messages.empty() ? "" : sinks.messages[0].c_str());
    const CViewImage* pSource = m_pDoc->m_pSourceImage;
    QVERIFY(pSource && pSource->GetSamples());
    QCOMPARE(pSource->GetWidth(), 200);
    QCOMPARE(m_pView->GetDisplayMode(), 6);
    QCOMPARE(m_pFrame->windowTitle(), QStringLiteral("pair - Morrow"));
    // Whichever file or folder was picked, the front recent entry is the folder's calib.txt.
    QCOMPARE(m_App.App()->GetRecentFileList()->GetEntries().front(), File("pair/calib.txt"));
    // The recent entry opens it again, also after another source.
    Reset();
    // After Reset, room.txt is the first recent entry, so the stereo folder is the second, at
    // MRU_FILE1 + 1.
    m_pFrame->ExecuteCommand(ID_FILE_MRU_FILE1 + 1); // room.txt went in front of it
    QCOMPARE(m_pFrame->windowTitle(), QStringLiteral("pair - Morrow"));
}

void CWorkbenchTest::openOffersAFilterPerKind() {
    QString strFilter;
    // The hook records the dialog's filter and returns an empty optional in place of a path. The
    // previous hook is restored right after the command, so later answered dialogs work again.
    CFileDialog::Hook old = CFileDialog::SetHook([&](const CFileDialog& dlg) {
        strFilter = dlg.GetFilter();
        return std::optional<QString>();
    });
    RunCommand(m_pFrame, ID_FILE_OPEN);
    CFileDialog::SetHook(old);
    // Qt file-dialog filters are separated by ";;". Five entries are required, and the kinds are
    // checked at indexes 1 to 3.
    const QStringList filters = strFilter.split(QStringLiteral(";;"));
    QCOMPARE(filters.size(), 5);
    QVERIFY(filters[1].startsWith("Stereo folder (calib.txt im0.png im1.png disp0.pfm"));
    QVERIFY(filters[2].startsWith("RGB-D image with camera file"));
    QVERIFY(filters[3].startsWith("Data file"));
}

void CWorkbenchTest::openOfNothingKeepsTheSource() {
    Reset();
    const CViewImage* pSource = m_pDoc->m_pSourceImage;
    // The empty folder is created here; the open must name its missing calib.txt.
    QDir().mkpath(File("empty"));
    CRecordingSinks sinks;
    // Two failed opens give two messages. The source pointer, display mode and title must all
    // still be room.txt's.
    Open(File("missing.txt"));
    Open(File("empty"));
    QCOMPARE(sinks.messages.size(), size_t(2));
    QVERIFY(QString::fromStdString(sinks.messages[1]).contains("has no calib.txt"));
    QCOMPARE(m_pDoc->m_pSourceImage, pSource);
    QCOMPARE(m_pView->GetDisplayMode(), 6); // never blanked
    QCOMPARE(m_pFrame->windowTitle(), QStringLiteral("room.txt - Morrow"));
}

void CWorkbenchTest::droppedFolderOpens() {
    Reset();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(File("pair"))});
    const QPoint at(100, 100);
    // The drop is delivered only after the enter event has been accepted; both are sent
    // synchronously to the frame.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_pFrame, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_pFrame, &drop);
    QCOMPARE(m_pFrame->windowTitle(), QStringLiteral("pair - Morrow"));
    QCOMPARE(m_pDoc->m_pSourceImage->GetWidth(), 200);
}

void CWorkbenchTest::colourImageWithoutCameraAsksForIt() {
    Reset();
    CRecordingSinks sinks;
    // Cancel first: nothing changes and no camera file appears; then the intrinsics of the
    // scene's camera (the depth map guessed from the name).
    int nAsked = 0;
    {
        CModalDriver driver({[&](QWidget* pDlg) {
            ++nAsked;
            // The reject is queued, so it runs once the dialog's own event loop is running rather
            // than before the dialog is shown.
            QMetaObject::invokeMethod(pDlg, "reject", Qt::QueuedConnection);
        }});
        Open(File("bare.png"));
    }
    QCOMPARE(m_pFrame->windowTitle(), QStringLiteral("room.txt - Morrow"));
    QVERIFY(!QFile::exists(File("bare.camera")));
    {
        CModalDriver driver({[&](QWidget* pDlg) {
            ++nAsked;
            // The depth field arrives filled with bare.pfm, guessed from the image's name; only fx
            // and fy are typed.
            QCOMPARE(pDlg->findChild<QLineEdit*>("depth")->text(), File("bare.pfm"));
            pDlg->findChild<QLineEdit*>("fx")->setText("100");
            pDlg->findChild<QLineEdit*>("fy")->setText("100");
            QMetaObject::invokeMethod(pDlg, "accept", Qt::QueuedConnection);
        }});
        Open(File("bare.png"));
    }
    // Two opens, one dialog each: the cancelled open had to ask again the second time.
    QCOMPARE(nAsked, 2);
    QVERIFY2(sinks.messages.empty(), sinks.messages.empty() ? "" : sinks.messages[0].c_str());
    QCOMPARE(m_pFrame->windowTitle(), QStringLiteral("bare.png - Morrow"));
    QCOMPARE(m_pDoc->m_pSourceImage->GetWidth(), 200);
    const QString strCamera =
        QString::fromStdString(ReadFileBytes(m_pScratch->File("bare.camera")));
    // The written camera file holds the typed fx and names its depth map by bare name, relative to
    // the image.
    QVERIFY(strCamera.contains("fx 100\n") && strCamera.contains("depth bare.pfm\n"));
}

void CWorkbenchTest::largeSourceOpensFittedAndHomeKeepsTheFit() {
    // Opened by im0.png, without Reset; 1280 pixels do not fit the window, so the view fits the
    // source with a zoom below 1.
    Open(File("large/im0.png"));
    QCOMPARE(m_pDoc->m_pSourceImage->GetWidth(), 1280);
    QVERIFY(m_pView->IsFitted());
    const double dZoom = m_pView->GetZoom(), dX = m_pView->GetOriginX(), dY = m_pView->GetOriginY();
    QVERIFY(dZoom < 1.0);
    // An orbit and then Home must bring back the same zoom and origin the fit chose.
    RunCommand(m_pFrame, ID_CAMERA_ORBIT_LEFT);
    RunCommand(m_pFrame, ID_CAMERA_HOME);
    QCOMPARE(m_pView->GetZoom(), dZoom);
    QCOMPARE(m_pView->GetOriginX(), dX);
    QCOMPARE(m_pView->GetOriginY(), dY);
    // A data file keeps its 1:1 bottom-left display.
    Reset();
    QCOMPARE(m_pView->GetZoom(), 1.0);
    QCOMPARE(m_pView->GetOriginX(), 0.0);
}

// Undo history trace. The history is home, dragged (one entry for the whole drag), orbit, then
// forward. Edit Undo and Camera Undo each step back one entry, so two undos reach dragged and a
// third reaches home, where undo is disabled. Three redos then reach stepped, after which redo is
// disabled.
void CWorkbenchTest::undoRestoresTheExactCamera() {
    Open(File("pair/calib.txt"));
    const CameraPose home = m_pView->GetNavigationPose();
    QVERIFY(!m_pFrame->GetCommand(ID_EDIT_UNDO)->isEnabled());
    Drag(6, 7, -3);
    const CameraPose dragged = m_pView->GetNavigationPose();
    QVERIFY(!SameBytes(dragged, home));
    RunCommand(m_pFrame, ID_CAMERA_ORBIT_LEFT);
    RunCommand(m_pFrame, ID_CAMERA_FORWARD);
    const CameraPose stepped = m_pView->GetNavigationPose();
    // Back through each settled camera, bit for bit, and forward again.
    RunCommand(m_pFrame, ID_EDIT_UNDO);
    RunCommand(m_pFrame, ID_CAMERA_UNDO);
    QVERIFY(SameBytes(m_pView->GetNavigationPose(), dragged));
    RunCommand(m_pFrame, ID_EDIT_UNDO);
    QVERIFY(SameBytes(m_pView->GetNavigationPose(), home));
    QVERIFY(!m_pFrame->GetCommand(ID_EDIT_UNDO)->isEnabled());
    RunCommand(m_pFrame, ID_CAMERA_REDO);
    RunCommand(m_pFrame, ID_CAMERA_REDO);
    RunCommand(m_pFrame, ID_CAMERA_REDO);
    QVERIFY(SameBytes(m_pView->GetNavigationPose(), stepped));
    QVERIFY(!m_pFrame->GetCommand(ID_CAMERA_REDO)->isEnabled());
    // Home is a camera change too; a new move after an undo drops what could be redone.
    RunCommand(m_pFrame, ID_CAMERA_HOME);
    RunCommand(m_pFrame, ID_EDIT_UNDO);
    QVERIFY(SameBytes(m_pView->GetNavigationPose(), stepped));
    RunCommand(m_pFrame, ID_CAMERA_PAN_LEFT);
    QVERIFY(!m_pFrame->GetCommand(ID_CAMERA_REDO)->isEnabled());
}

void CWorkbenchTest::pasteCameraMovesToTheCopiedCamera() {
    Open(File("pair/calib.txt"));
    Drag(5, -6, 4);
    const CameraPose copied = m_pView->GetNavigationPose();
    // Copy puts the camera on the clipboard as text. strLine is shown if the pasted pose differs.
    RunCommand(m_pFrame, ID_CAMERA_COPY);
    const QString strLine = QGuiApplication::clipboard()->text();
    RunCommand(m_pFrame, ID_CAMERA_HOME);
    QVERIFY(!SameBytes(m_pView->GetNavigationPose(), copied));
    RunCommand(m_pFrame, ID_CAMERA_PASTE);
    QVERIFY2(SameBytes(m_pView->GetNavigationPose(), copied), qPrintable(strLine));
    // A text without a camera says so and moves nothing.
    CRecordingSinks sinks;
    // "three" is not a number, so the paste reports one message and the pose stays copied.
    QGuiApplication::clipboard()->setText(QStringLiteral("morrow-warp x --camera 1 2 three"));
    RunCommand(m_pFrame, ID_CAMERA_PASTE);
    QCOMPARE(sinks.messages.size(), size_t(1));
    QVERIFY(SameBytes(m_pView->GetNavigationPose(), copied));
}

void CWorkbenchTest::dragStatusNamesTheCameraOfTheFrameShown() {
    Open(File("large/calib.txt"));
    QStatusBar* pBar = m_pFrame->findChild<QStatusBar*>();
    QWindow* pWindow = m_pView->GetGLWindow();
    const QPoint start(pWindow->width() / 2, pWindow->height() / 2);
    QTest::mousePress(pWindow, Qt::LeftButton, Qt::NoModifier, start);
    // The button is let go however the test ends, or the next test's press would meet a held one.
    const std::unique_ptr<QWindow, void (*)(QWindow*)> release(pWindow, [](QWindow* p) {
        QTest::mouseRelease(p, Qt::LeftButton, Qt::NoModifier,
                            QPoint(p->width() / 2 + 48, p->height() / 2));
    });
    // The camera of the picture on the screen, in the line's words.
    auto shownCamera = [this] {
        const CameraPose& shown = m_pView->HasLiveFrame() ? m_pView->GetLiveFrame().request.pose
                                                          : m_pView->GetShownPose();
        return QStringLiteral("camera (%1, %2, %3)")
            .arg(QString::number(shown.cop[0], 'g', 4), QString::number(shown.cop[1], 'g', 4),
                 QString::number(shown.cop[2], 'g', 4));
    };
    for (int i = 1; i <= 4; ++i) {
        QTest::qWait(150); // frames arrive
        QTest::mouseMove(pWindow, start + QPoint(12 * i, 0));
        // The newest camera is asked for; the line names the camera of the picture shown, a
        // tenth of a second at most after that picture arrived (the line's update rate).
        const CameraPose& shown = m_pView->HasLiveFrame() ? m_pView->GetLiveFrame().request.pose
                                                          : m_pView->GetShownPose();
        // When a live frame exists, the view's shown pose must be byte-equal to that frame's
        // requested pose.
        QVERIFY(SameBytes(m_pView->GetShownPose(), shown));
        // Polls the status line for up to 5000 ms; on failure it prints the line and the expected
        // camera.
        QTRY_VERIFY2_WITH_TIMEOUT(pBar->currentMessage().contains(shownCamera()),
                                  qPrintable(pBar->currentMessage() + " / " + shownCamera()), 5000);
    }
}

void CWorkbenchTest::goToViewTakesTheCameraOfEachView() {
    // Opened by im0.png, which still loads both views of the folder.
    Open(File("pair/im0.png"));
    const std::vector<const CViewImage*> views = m_pDoc->GetViews();
    QCOMPARE(views.size(), size_t(2)); // cam0 and cam1 of the folder
    RunCommand(m_pFrame, ID_CAMERA_GOTO_VIEW1 + 1);
    QVERIFY(SameBytes(m_pView->GetNavigationPose(), PoseOf(*views[1])));
    RunCommand(m_pFrame, ID_CAMERA_GOTO_VIEW1);
    QVERIFY(SameBytes(m_pView->GetNavigationPose(), PoseOf(*views[0])));
    // Only two views exist, so the third go-to command is disabled.
    QVERIFY(!m_pFrame->GetCommand(ID_CAMERA_GOTO_VIEW1 + 2)->isEnabled());
    // Each go-to is a history entry: undoing the second go-to returns to view 2's pose.
    RunCommand(m_pFrame, ID_EDIT_UNDO);
    QVERIFY(SameBytes(m_pView->GetNavigationPose(), PoseOf(*views[1])));
}

void CWorkbenchTest::dragAcrossTheViewTurnsHalfATurn() {
    Open(File("large/calib.txt"));
    // Takes the cross product of the first two columns of P and normalises it, giving the
    // direction compared before and after the drag.
    auto forward = [](const CameraPose& p, double f[3]) {
        // a x b: the axis the image plane faces.
        f[0] = p.P[1][0] * p.P[2][1] - p.P[2][0] * p.P[1][1];
        f[1] = p.P[2][0] * p.P[0][1] - p.P[0][0] * p.P[2][1];
        f[2] = p.P[0][0] * p.P[1][1] - p.P[1][0] * p.P[0][1];
        const double n = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        for (int i = 0; i < 3; ++i)
            f[i] /= n;
    };
    double f0[3], f1[3];
    forward(m_pView->GetNavigationPose(), f0);
    // A quarter of the view's width, in device pixels, in steps.
    const int nWidth =
        qRound(m_pView->GetGLWindow()->width() * m_pView->GetGLWindow()->devicePixelRatio());
    // nWidth / 40 steps of 10 pixels. For a width of 800, that is 20 steps covering 200 pixels.
    Drag(nWidth / 40, 10, 0);
    forward(m_pView->GetNavigationPose(), f1);
    // The dot product is clamped to [-1, 1] so rounding cannot push acos out of its domain.
    const double dDegrees =
        std::acos(std::clamp(f0[0] * f1[0] + f0[1] * f1[1] + f0[2] * f1[2], -1.0, 1.0)) * 180.0 /
        3.14159265358979323846;
    // Expects 180 degrees per full view width. The integer division mirrors the drag exactly: for
    // a width of 800 this is 180 × 200 / 800 = 45 degrees, with 1 degree allowed.
    const double dExpected = 180.0 * (nWidth / 40 * 10) / nWidth;
    QVERIFY2(std::abs(dDegrees - dExpected) < 1.0,
             qPrintable(QStringLiteral("%1 degrees, %2 expected").arg(dDegrees).arg(dExpected)));
}

void CWorkbenchTest::commandLineOpensAnySource() {
    // morrow PATH: a stereo folder by its im1.png, as File > Open opens it.
    QVERIFY(m_App.Start({File("pair/im1.png")}, QSize(800, 600)));
    m_pFrame = m_App.Frame();
    m_pView = m_App.View();
    m_pDoc = m_App.Doc();
    QCOMPARE(m_pFrame->windowTitle(), QStringLiteral("pair - Morrow"));
    QVERIFY(m_pDoc->m_pSourceImage && m_pDoc->m_pSourceImage->GetSamples());
    // Display mode 6, as after every source opened through File > Open in these tests.
    QCOMPARE(m_pView->GetDisplayMode(), 6);
}

QTEST_MAIN(CWorkbenchTest)
#include "WorkbenchTest.moc"

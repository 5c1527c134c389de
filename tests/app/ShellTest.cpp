// The application shell as the user meets it: start-up, menu, accelerators, toolbar, status
// bar, title, About box, the document's File commands, the recent-file list and printing.
#include <QtTest>

#include <QLabel>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>

#include "GuiSupport.h"
#include "TestSupport.h"
#include "app/MainFrm.h"
#include "app/Morrow.h"
#include "app/MorrowDoc.h"
#include "image/ViewImage.h"
#include "platform/FileDialog.h"
#include "platform/RecentFileList.h"
#include "platform/StatusBar.h"
#include "ui/MorrowView.h"
#include "ui/Resource.h"

namespace {

// Builds a bare image of w by h with its own sample grid. The size_t cast makes w * h multiply in
// size_t rather than int, and the trailing () value-initializes every sample, so a 200 x 200 image
// holds 40000 zeroed samples.
CViewImage* MakeImage(int w, int h) {
    CViewImage* pImage = new CViewImage();
    pImage->SetWidth(w);
    pImage->SetHeight(h);
    pImage->SetSamples(new PixelSample[std::size_t(w) * h]());
    return pImage;
}

// Runs fn once the next modal dialog is up (fn closes it).
void OnNextModal(std::function<void(QWidget*)> fn) {
    // A zero-delay single shot runs only once the event loop turns. The command the test executes
    // next opens its dialog in a nested loop, which is where the lambda runs, so OnNextModal must
    // be called before that command. fn is captured by value because OnNextModal has returned by
    // then.
    QTimer::singleShot(0, [fn]() {
        QWidget* pModal = nullptr;
        // qWaitFor keeps processing events for up to 5000 ms until a modal widget is active. QFAIL
        // records the failure and returns from the lambda, so fn is never called with a null
        // widget.
        if (!QTest::qWaitFor(
                [&]() { return (pModal = QApplication::activeModalWidget()) != nullptr; }, 5000))
            QFAIL("no modal dialog came up");
        // fn runs inside the dialog's own loop. The command that opened the dialog returns only
        // after the dialog closes, so the test's checks after that command see what fn did.
        fn(pModal);
        // A failed check inside fn must not leave the test waiting on the dialog.
        if (QApplication::activeModalWidget() == pModal)
            pModal->close();
    });
}

} // namespace

// Each test slot runs against an application that init starts afresh and cleanup ends. Settings go
// to a scratch directory that initTestCase sets once.
class CShellTest : public QObject {
    Q_OBJECT

    CScratchDir m_Scratch;
    // The running application under test, restarted for every test and a second time within
    // recentFilesPersistAcrossARestart.
    CStartedApp m_App;
    // Null whenever no application runs, so no test can reach a frame that has gone away.
    CMainFrame* m_pFrame = nullptr;

    // static_cast assumes the active view is a CMorrowView. Doc uses dynamic_cast instead, so a
    // document of another type gives null, which startsWithOneTitledWindow checks.
    CMorrowView* View() const { return static_cast<CMorrowView*>(m_pFrame->GetActiveView()); }
    CMorrowDoc* Doc() const { return dynamic_cast<CMorrowDoc*>(View()->GetDocument()); }

    // A started application, as main starts it.
    bool Start() {
        // Cleared first so a failed start leaves no stale frame. Start reports failure both when
        // the application does not start and when it has no main frame.
        m_pFrame = nullptr;
        if (!m_App.Start())
            return false;
        m_pFrame = m_App.MainFrame();
        return m_pFrame != nullptr;
    }

private slots:
    // Runs once before all tests. Both the native and the ini format are redirected, so settings
    // opened in either one land under the scratch directory.
    void initTestCase() {
        // A scratch settings location: the tests never touch the user's settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_Scratch.Path()));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(m_Scratch.Path()));
    }
    void init() {
        // Clearing this store before each start keeps what an earlier test wrote, such as the
        // recent-file list, out of the next test.
        QSettings("Local AppWizard-Generated Applications", "Morrow").clear();
        QVERIFY(Start());
    }
    void cleanup() {
        // The pointer is dropped before End, because the frame it points at goes away with the
        // application.
        m_pFrame = nullptr;
        m_App.End();
    }

    void startsWithOneTitledWindow() {
        // A fresh start: an untitled document, display mode 5 with no display buffer, and a
        // document that holds neither a source nor a warped image.
        QCOMPARE(m_pFrame->windowTitle(), QStringLiteral("Untitled - Morrow"));
        QVERIFY(m_pFrame->isVisible());
        QCOMPARE(View()->GetDisplayMode(), 5);
        QVERIFY(View()->GetDisplayBuffer() == nullptr);
        QVERIFY(Doc() && !Doc()->m_pSourceImage && !Doc()->m_pWarpedImage);
        QVERIFY(!QApplication::windowIcon().pixmap(32, 32).isNull());
    }

    // Each row names a popup by its index on the menu bar. For example,
    // "&New\tCtrl+N|57600|Ctrl+N|1" is the item text with its tab and shortcut hint, command id
    // 57600 in the action's data, the shortcut Ctrl+N, and enabled. Several shortcuts are joined
    // by ", ". Submenu entries such as Compare and Bookmarks carry id 0. Undo Camera Move shows
    // Ctrl+Z in its text but has no shortcut, since Edit's Undo holds Ctrl+Z.
    void menuTree_data() {
        QTest::addColumn<int>("popup");
        QTest::addColumn<QString>("title");
        // One entry per item: "text|id|shortcuts|enabled"; "-" is a separator.
        QTest::addColumn<QStringList>("items");
        QTest::newRow("File") << 0 << "&File"
                              << QStringList{"&New\tCtrl+N|57600|Ctrl+N|1",
                                             "&Open...\tCtrl+O|57601|Ctrl+O|1",
                                             "&Save\tCtrl+S|57603|Ctrl+S|1",
                                             "Save &As...|57604||1",
                                             "-",
                                             "&Print...\tCtrl+P|57607|Ctrl+P|1",
                                             "Print Pre&view|57609||1",
                                             "P&rint Setup...|57606||1",
                                             "-",
                                             "Recent File|57616||0",
                                             "-",
                                             "E&xit|57665||1"};
        QTest::newRow("Edit") << 1 << "&Edit"
                              << QStringList{"&Undo\tCtrl+Z|57643|Ctrl+Z, Alt+Backspace|0", "-",
                                             "Cu&t\tCtrl+X|57635|Ctrl+X, Shift+Del|0",
                                             "&Copy\tCtrl+C|57634|Ctrl+C, Ctrl+Ins|0",
                                             "&Paste\tCtrl+V|57637|Ctrl+V, Shift+Ins|0"};
        QTest::newRow("View") << 2 << "&View"
                              << QStringList{"&Toolbar|59392||1",
                                             "&Status Bar|59393||1",
                                             "-",
                                             "&Actual Size\tCtrl+0|32790|Ctrl+0|1",
                                             "&Fit to Window\tCtrl+9|32791|Ctrl+9|1",
                                             "Zoom &In\tCtrl++|32792|Ctrl++, Ctrl+=|1",
                                             "Zoom &Out\tCtrl+-|32793|Ctrl+-|1",
                                             "-",
                                             "&Epipole and Sheets\tE|32794|E|1",
                                             "&Disoccluded Positions\tO|32795|O|1",
                                             "Source &Views\tV|32796|V|1",
                                             "-",
                                             "Seed &Raster for Imported Sources\tR|32797|R|1",
                                             "-",
                                             "&Compare|0||1",
                                             "&Messages|32862||1"};
        QTest::newRow("Help") << 3 << "&Help" << QStringList{"&About Morrow...|57664||1"};
        QTest::newRow("LOADIMAGE")
            << 4 << "LOADIMAGE"
            << QStringList{"Load Imagedata|32771||1", "Free Camera Move|32772||1",
                           "Focus Camera Move|32774||1"};
        QTest::newRow("Save") << 5 << "Save"
                              << QStringList{"Save Source File to BMP|32773||1",
                                             "Save Warped File to BMP|32775||1", "-",
                                             "Save Warped File as RGB-D...|32780||1"};
        QTest::newRow("Camera") << 6 << "&Camera"
                                << QStringList{
                                       "Orbit &Left\tLeft|32800|Left|1",
                                       "Orbit &Right\tRight|32801|Right|1",
                                       "Orbit &Up\tUp|32802|Up|1",
                                       "Orbit &Down\tDown|32803|Down|1",
                                       "-",
                                       "&Forward\tW|32804|W|1",
                                       "&Back\tS|32805|S|1",
                                       "Pan L&eft\tA|32806|A|1",
                                       "Pan Ri&ght\tD|32807|D|1",
                                       "-",
                                       "&Source Camera\tHome|32808|Home|1",
                                       "&Copy Camera\tCtrl+Shift+C|32809|Ctrl+Shift+C|1",
                                       "&Paste Camera\tCtrl+Shift+V|32810|Ctrl+Shift+V|1",
                                       "Add &Bookmark...\tCtrl+B|32850|Ctrl+B|0",
                                       "Boo&kmarks|0||1",
                                       "Cancel &Frame\tEsc|32863|Esc|0",
                                       "-",
                                       "U&ndo Camera Move\tCtrl+Z|32811||0",
                                       "Red&o Camera Move\tCtrl+Y|32812|Ctrl+Y, Ctrl+Shift+Z|0",
                                       "-",
                                       "Go to View &1\t1|32820|1|0",
                                       "Go to View &2\t2|32821|2|0",
                                       "Go to View &3\t3|32822|3|0",
                                       "Go to View &4\t4|32823|4|0",
                                       "Go to View &5\t5|32824|5|0",
                                       "Go to View &6\t6|32825|6|0",
                                       "Go to View &7\t7|32826|7|0",
                                       "Go to View &8\t8|32827|8|0",
                                       "Go to View &9\t9|32828|9|0",
                                       "-",
                                       "&Record Path|32870||1",
                                       "P&lay Path...|32871||1",
                                       "S&top Path|32872||0"};
    }
    // The bar must hold exactly seven popups, so the popup column indexes them directly.
    void menuTree() {
        QFETCH(int, popup);
        QFETCH(QString, title);
        QFETCH(QStringList, items);
        const QList<QAction*> popups = m_pFrame->menuBar()->actions();
        QCOMPARE(popups.size(), 7);
        QMenu* pMenu = popups[popup]->menu();
        QVERIFY(pMenu);
        QCOMPARE(popups[popup]->text(), title);
        emit pMenu->aboutToShow(); // the states are refreshed when the menu opens
        const QList<QAction*> actions = pMenu->actions();
        QStringList got;
        for (QAction* pAction : actions) {
            if (pAction->isSeparator()) {
                got << "-";
                continue;
            }
            // Each action is encoded the same way as the data rows. PortableText lists several
            // shortcuts separated by "; ", which the replace turns into the ", " the rows use.
            got << QStringLiteral("%1|%2|%3|%4")
                       .arg(pAction->text())
                       .arg(pAction->data().toInt())
                       .arg(QKeySequence::listToString(pAction->shortcuts(),
                                                       QKeySequence::PortableText)
                                .replace("; ", ", "))
                       .arg(pAction->isEnabled() ? 1 : 0);
        }
        QCOMPARE(got, items);
    }

    // Commands that are reachable only by accelerator or not at all: F6 and Shift+F6 exist but
    // stay disabled, and the view's own commands carry no shortcut.
    void acceleratorsOutsideTheMenu() {
        // Next and previous pane have accelerators but no handler here: disabled.
        QAction* pNext = m_pFrame->GetCommand(ID_NEXT_PANE);
        QAction* pPrev = m_pFrame->GetCommand(ID_PREV_PANE);
        QVERIFY(pNext && pPrev);
        QCOMPARE(pNext->shortcut(), QKeySequence(Qt::Key_F6));
        QCOMPARE(pPrev->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F6));
        QVERIFY(!pNext->isEnabled() && !pPrev->isEnabled());
        // The view's own commands have none.
        for (int nID : {ID_LOAD_IMAGEDATA, ID_FREE_CAMERA_MOVE, ID_FOCUS_CAMERA_MOVE,
                        ID_SAVE_SOURCE_FILE, ID_SAVE_WARPED_FILE})
            QVERIFY(m_pFrame->GetCommand(nID)->shortcuts().isEmpty());
        // An accelerator reaches its command: Ctrl+N is File New.
        View()->SetDisplayMode(7);
        // A key click reaches a shortcut only in the active window, so the test waits for
        // activation first. File New then resets the display mode from 7 to 5, which shows that
        // Ctrl+N went to File New.
        m_pFrame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_pFrame));
        QTest::keyClick(m_pFrame, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(View()->GetDisplayMode(), 5);
    }

    // The toolbar starts docked at the top and can be moved, floated and docked anywhere. Each
    // button is encoded as "id:tooltip", with " (disabled)" appended when the button is disabled.
    void toolbarButtons() {
        QToolBar* pBar = m_pFrame->m_wndToolBar;
        QCOMPARE(m_pFrame->toolBarArea(pBar), Qt::TopToolBarArea);
        QVERIFY(pBar->isMovable() && pBar->isFloatable());
        QCOMPARE(pBar->allowedAreas(), Qt::AllToolBarAreas);
        QStringList got;
        for (QAction* pAction : pBar->actions()) {
            if (pAction->isSeparator()) {
                got << "-";
                continue;
            }
            QToolButton* pButton = qobject_cast<QToolButton*>(pBar->widgetForAction(pAction));
            QVERIFY(pButton);
            // Every icon must render at the 16 x 15 size, and each button's enabled state must
            // follow its action.
            QCOMPARE(pAction->icon().pixmap(16, 15).size(), QSize(16, 15));
            QCOMPARE(pButton->isEnabled(), pAction->isEnabled());
            got << QStringLiteral("%1:%2%3")
                       .arg(pAction->data().toInt())
                       .arg(pAction->toolTip())
                       .arg(pButton->isEnabled() ? "" : " (disabled)");
        }
        QCOMPARE(got,
                 (QStringList{"57600:New", "57601:Open", "57603:Save", "-", "57635:Cut (disabled)",
                              "57634:Copy (disabled)", "57637:Paste (disabled)", "-", "57607:Print",
                              "-", "57664:About"}));
        // View, Toolbar hides and shows it.
        QVERIFY(m_pFrame->GetCommand(ID_VIEW_TOOLBAR)->isChecked());
        // Executing View, Toolbar toggles the bar, and the action's check mark follows its
        // visibility both ways.
        m_pFrame->ExecuteCommand(ID_VIEW_TOOLBAR);
        QVERIFY(pBar->isHidden());
        QVERIFY(!m_pFrame->GetCommand(ID_VIEW_TOOLBAR)->isChecked());
        m_pFrame->ExecuteCommand(ID_VIEW_TOOLBAR);
        QVERIFY(!pBar->isHidden());
    }

    void statusBarShowsReadyAndPrompts() {
        CStatusBar* pBar = m_pFrame->m_wndStatusBar;
        QCOMPARE(pBar->currentMessage(), QStringLiteral("Ready"));
        // A fly-by prompt while the pointer is over a command, then "Ready" again.
        m_pFrame->GetCommand(ID_FILE_NEW)->showStatusText(m_pFrame);
        QCOMPARE(pBar->currentMessage(), QStringLiteral("Create a new document"));
        // Clearing the fly-by prompt brings back "Ready", so that text is the idle state of the
        // message pane.
        pBar->clearMessage();
        QCOMPARE(pBar->currentMessage(), QStringLiteral("Ready"));
        // The view's own commands carry no status tip, so no prompt appears for them.
        QCOMPARE(m_pFrame->GetCommand(ID_LOAD_IMAGEDATA)->statusTip(), QString());
        // Three indicators after the message pane, blank while their lock is off: the test's
        // own X server starts with every lock off. Caps Lock and Num Lock turned on show at the
        // next poll of the lock state, and go blank again when turned off.
        QList<QLabel*> panes;
        for (int nID : {ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL}) {
            // The indicator panes are found by their command ids, which serve as object names.
            panes << pBar->findChild<QLabel*>(QString::number(nID));
            QVERIFY(panes.last());
        }
        auto texts = [&panes]() {
            return QStringList{panes[0]->text(), panes[1]->text(), panes[2]->text()};
        };
        QCOMPARE(texts(), (QStringList{"", "", ""}));
        // The guard turns both locks off however the test leaves, including a skip or a failed
        // check, so later tests start with every lock off as the blank-pane check here expects.
        const auto unlock = qScopeGuard([]() { SetKeyLocks(false, false); });
        if (!SetKeyLocks(true, true))
            QSKIP("the lock keys cannot be set here (no X11 client library)");
        // The panes change only at the next poll of the lock state, so QTRY_COMPARE retries until
        // they match or its timeout passes. Scroll Lock stays off throughout, and its pane stays
        // blank.
        QTRY_COMPARE(texts(), (QStringList{"CAP", "NUM", ""}));
        QCOMPARE(pBar->GetPaneText(ID_INDICATOR_CAPS), QStringLiteral("CAP"));
        QVERIFY(SetKeyLocks(false, true));
        QTRY_COMPARE(texts(), (QStringList{"", "NUM", ""}));
        QVERIFY(SetKeyLocks(false, false));
        QTRY_COMPARE(texts(), (QStringList{"", "", ""}));
    }

    // bSeen proves the callback ran at all. Without it, a command that opened no dialog would pass
    // silently, because the checks sit inside the callback.
    void aboutBox() {
        bool bSeen = false;
        OnNextModal([&](QWidget* pModal) {
            bSeen = true;
            QCOMPARE(pModal->windowTitle(), QStringLiteral("About Morrow"));
            QStringList labels;
            for (QLabel* pLabel : pModal->findChildren<QLabel*>())
                labels << pLabel->text();
            QVERIFY(labels.contains("Morrow Version 1.0"));
            // The icon label and the OK button are found by their resource ids used as object
            // names. Clicking OK ends the dialog's loop, and afterwards no modal widget may
            // remain.
            QLabel* pIcon = pModal->findChild<QLabel*>(QString::number(IDR_MAINFRAME));
            QVERIFY(pIcon && !pIcon->pixmap().isNull());
            QPushButton* pOk = pModal->findChild<QPushButton*>(QString::number(IDOK));
            QVERIFY(pOk && pOk->text() == "OK" && pOk->isDefault());
            pOk->click();
        });
        m_pFrame->ExecuteCommand(ID_APP_ABOUT);
        QVERIFY(bSeen);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // File New only resets the display to mode 5 with no buffer and retitles the window. The one
    // document stays, and both of its image pointers are unchanged.
    void fileNewResetsTheDisplayAndKeepsTheImages() {
        CMorrowDoc* pDoc = Doc();
        pDoc->m_pSourceImage = MakeImage(200, 200);
        pDoc->m_pWarpedImage = MakeImage(223, 190);
        CViewImage* pSource = pDoc->m_pSourceImage;
        CViewImage* pWarped = pDoc->m_pWarpedImage;
        View()->RefreshDisplay(*pWarped);
        View()->SetDisplayMode(7);
        m_pFrame->ExecuteCommand(ID_FILE_NEW);
        QCOMPARE(View()->GetDisplayMode(), 5);
        QVERIFY(View()->GetDisplayBuffer() == nullptr);
        QCOMPARE(pDoc, Doc()); // the one document is reused
        QCOMPARE(pDoc->m_pSourceImage, pSource);
        QCOMPARE(pDoc->m_pWarpedImage, pWarped);
        QCOMPARE(m_pFrame->windowTitle(), QStringLiteral("Untitled - Morrow"));
    }

    // The file dialog answers are scripted in order: nullopt cancels and a string picks that path.
    // The first save is cancelled and leaves the old bytes in place. The second save asks again
    // and truncates the file to zero bytes. The third save goes straight to the named file without
    // a third dialog, and the document ends up unmodified.
    void fileSaveWritesZeroBytes() {
        const std::string strPath = m_Scratch.File("picture.mdoc");
        WriteFileBytes(strPath, "older contents");
        // Cancel first, then a name.
        CFileDialogAnswers answers({std::nullopt, QString::fromStdString(strPath)});
        Doc()->m_pSourceImage = MakeImage(2, 2);
        m_pFrame->ExecuteCommand(ID_FILE_SAVE);
        QCOMPARE(ReadFileBytes(strPath), std::string("older contents")); // cancelled
        m_pFrame->ExecuteCommand(ID_FILE_SAVE);
        QCOMPARE(answers.asked.size(), size_t(2));
        QVERIFY(!answers.asked[0].bOpen && !answers.asked[1].bOpen);
        QVERIFY(QFileInfo::exists(QString::fromStdString(strPath)));
        QCOMPARE(QFileInfo(QString::fromStdString(strPath)).size(), qint64(0));
        QCOMPARE(m_pFrame->windowTitle(), QStringLiteral("picture.mdoc - Morrow"));
        // Save again goes to the same file without asking.
        m_pFrame->ExecuteCommand(ID_FILE_SAVE);
        QCOMPARE(answers.asked.size(), size_t(2));
        QCOMPARE(QFileInfo(QString::fromStdString(strPath)).size(), qint64(0));
        QVERIFY(!Doc()->IsModified());
    }

    // Open reads any file as a data file. Here the read fails with an "is incomplete" message, yet
    // the window still takes the file's name, the display mode stays 6, the file's bytes are
    // untouched, and the path enters the recent-file list.
    void fileOpenOpensASourceAndEntersTheList() {
        const std::string strPath = m_Scratch.File("scene.txt");
        const std::string strMissing = m_Scratch.File("missing.txt");
        WriteFileBytes(strPath, "not a document");
        CFileDialogAnswers answers(
            {QString::fromStdString(strPath), QString::fromStdString(strMissing)});
        Doc()->m_pSourceImage = MakeImage(200, 200);
        View()->RefreshDisplay(*Doc()->m_pSourceImage);
        View()->SetDisplayMode(6);
        {
            // Any file is read as a data file, and what was wrong with it is said.
            CRecordingSinks sinks;
            // The first sinks live in their own block so that the sinks for the second open start
            // empty.
            m_pFrame->ExecuteCommand(ID_FILE_OPEN);
            QCOMPARE(sinks.messages.size(), size_t(1));
            QVERIFY(sinks.messages[0].find("is incomplete") != std::string::npos);
        }
        QCOMPARE(answers.asked.size(), size_t(1));
        QVERIFY(answers.asked[0].bOpen);
        QCOMPARE(m_pFrame->windowTitle(), QStringLiteral("scene.txt - Morrow"));
        QCOMPARE(View()->GetDisplayMode(), 6);
        QCOMPARE(ReadFileBytes(strPath), std::string("not a document"));
        QCOMPARE(m_App.App()->GetRecentFileList()->GetEntries(),
                 QStringList{QString::fromStdString(strPath)});

        // A file that cannot be opened is reported and changes nothing.
        const CViewImage* pSource = Doc()->m_pSourceImage;
        CRecordingSinks sinks;
        // Opening a missing file gives exactly one message and changes neither the title, the
        // source image nor the display mode.
        m_pFrame->ExecuteCommand(ID_FILE_OPEN);
        QCOMPARE(sinks.messages,
                 std::vector<std::string>{"Cannot open \"" + strMissing + "\": no such file."});
        QCOMPARE(m_pFrame->windowTitle(), QStringLiteral("scene.txt - Morrow"));
        QCOMPARE(Doc()->m_pSourceImage, pSource);
        QCOMPARE(View()->GetDisplayMode(), 6);
    }

    // Five files are opened and the list keeps the four newest, newest first. After a restart the
    // list is read back from the settings.
    void recentFilesPersistAcrossARestart() {
        std::vector<std::optional<QString>> answered;
        QStringList paths;
        for (int i = 0; i < 5; ++i) {
            const std::string strPath = m_Scratch.File("doc" + std::to_string(i) + ".txt");
            WriteFileBytes(strPath, "");
            paths << QString::fromStdString(strPath);
            answered.push_back(paths.last());
        }
        CFileDialogAnswers answers(answered);
        for (int i = 0; i < 5; ++i)
            m_pFrame->ExecuteCommand(ID_FILE_OPEN);
        QCOMPARE(answers.asked.size(), size_t(5));
        const QStringList newestFirst{paths[4], paths[3], paths[2], paths[1]}; // 4 kept

        QVERIFY(Start()); // a new run of the program
        QCOMPARE(m_App.App()->GetRecentFileList()->GetEntries(), newestFirst);
        QMenu* pFile = m_pFrame->menuBar()->actions()[0]->menu();
        emit pFile->aboutToShow();
        QStringList texts;
        for (QAction* pAction : pFile->actions()) {
            if (pAction->isVisible() && !pAction->isSeparator())
                texts << pAction->text();
        }
        // The visible non-separator File items are New, Open, Save, Save As, Print, Print Preview
        // and Print Setup, at indices 0 to 6. The four recent entries therefore sit at indices 7
        // to 10, and the "Recent File" placeholder is hidden while entries exist.
        QCOMPARE(texts.mid(7, 4), (QStringList{"&1 " + paths[4], "&2 " + paths[3], "&3 " + paths[2],
                                               "&4 " + paths[1]}));
        QVERIFY(!texts.contains("Recent File"));

        // Choosing an entry opens it; one whose file has gone leaves the list.
        m_pFrame->ExecuteCommand(ID_FILE_MRU_FILE1 + 2);
        QCOMPARE(m_pFrame->windowTitle(), QStringLiteral("doc2.txt - Morrow"));
        QFile::remove(paths[3]);
        CRecordingSinks sinks;
        m_pFrame->ExecuteCommand(ID_FILE_MRU_FILE1 + 2); // doc3 after the reordering
        QCOMPARE(sinks.messages,
                 std::vector<std::string>{"Cannot open \"" + paths[3].toStdString() +
                                          "\": no such file."});
        QVERIFY(!m_App.App()->GetRecentFileList()->GetEntries().contains(paths[3]));
    }

    // The document holds a source image, yet closing asks nothing: close succeeds and no modal
    // dialog appears.
    void closingNeverAsksToSave() {
        Doc()->m_pSourceImage = MakeImage(2, 2);
        QVERIFY(m_pFrame->close());
        QVERIFY(!QApplication::activeModalWidget());
    }

    void startupFailsWithADocumentThatCannotBeOpened() {
        m_pFrame = nullptr;
        // The fixture's application is ended first so that the local one starts on its own. A
        // document named on the command line that cannot be opened makes Start fail and report
        // exactly one message.
        m_App.End();
        CRecordingSinks sinks;
        CStartedApp app;
        const std::string strGone = m_Scratch.File("gone.mdoc");
        QVERIFY(!app.Start({QString::fromStdString(strGone)}));
        QCOMPARE(sinks.messages,
                 std::vector<std::string>{"Cannot open the document " + strGone + "."});
    }

    // The preview must settle on exactly one page before the test grabs it. The widget is fitted
    // to the view and repainted before the grab.
    void printPreviewShowsABlankPage() {
        bool bSeen = false;
        OnNextModal([&](QWidget* pModal) {
            bSeen = true;
            QPrintPreviewWidget* pPreview = pModal->findChild<QPrintPreviewWidget*>();
            QVERIFY(pPreview);
            QTRY_VERIFY(pPreview->pageCount() == 1);
            pPreview->setZoomMode(QPrintPreviewWidget::FitInView);
            QCoreApplication::processEvents();
            const QImage shot = pPreview->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The page sits in the middle; everything on it is paper white.
            const QRect middle(shot.width() * 2 / 5, shot.height() * 2 / 5, shot.width() / 5,
                               shot.height() / 5);
            for (int y = middle.top(); y <= middle.bottom(); ++y)
                for (int x = middle.left(); x <= middle.right(); ++x)
                    QCOMPARE(shot.pixel(x, y), qRgb(255, 255, 255));
            pModal->close();
        });
        m_pFrame->ExecuteCommand(ID_FILE_PRINT_PREVIEW);
        QVERIFY(bSeen);
    }
};

// QTEST_MAIN supplies main, which creates the application object and runs every private slot in
// order. The moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(CShellTest)
#include "ShellTest.moc"

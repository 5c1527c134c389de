/*
 * Builds the main window from the command tables: one action per command, then the menu bar with
 * separators and three special entries (the Compare radio submenu, ten hidden bookmark slots and a
 * recent-file placeholder), then a toolbar whose 16 x 15 icons are painted in code, a status bar
 * with indicator panes, a busy indicator and a hidden message dock. OnCreate sets the order:
 * actions and menus are made first, the base frame is created, and only then is the toolbar
 * filled, since it finds each button's action through GetCommand and fails if one is missing. The
 * View > Messages command is answered here by toggling the dock, and the dock's visibility signal
 * keeps that command's check mark in step.
 */
#include "app/MainFrm.h"

#include "app/CommandTable.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QToolBar>

#include "framework/Services.h"
#include "platform/BusyIndicator.h"
#include "platform/MessageDock.h"
#include "platform/StatusBar.h"
#include "ui/Resource.h"

namespace {

// A sheet of paper with a folded corner, at (x, y), w x h.
void DrawPage(QPainter& p, int x, int y, int w, int h) {
    // The top-right corner is cut by 4 pixels. With w = 9 the top edge ends at x + 5 and a
    // diagonal runs to (x + 9, y + 4), and the two lines after it draw the fold.
    const QPolygon page({QPoint(x, y), QPoint(x + w - 4, y), QPoint(x + w, y + 4),
                         QPoint(x + w, y + h), QPoint(x, y + h)});
    p.setPen(QColor(0, 0, 0));
    p.setBrush(QColor(255, 255, 255));
    p.drawPolygon(page);
    p.drawLine(x + w - 4, y, x + w - 4, y + 4);
    p.drawLine(x + w - 4, y + 4, x + w, y + 4);
}

} // namespace

// Paints the icon for a known command onto a transparent 16 x 15 image. Any other ID gives a null
// pixmap, which LoadToolBar turns into an empty icon.
QPixmap CMainFrame::ToolbarImage(int nID) {
    QImage image(16, 15, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QColor black(0, 0, 0), grey(128, 128, 128), yellow(230, 190, 40), blue(30, 70, 160),
        red(190, 40, 40), white(255, 255, 255);
    switch (nID) {
    case ID_FILE_NEW:
        DrawPage(p, 3, 1, 9, 12);
        break;
    case ID_FILE_OPEN: // an open folder
        p.setPen(black);
        p.setBrush(yellow);
        p.drawPolygon(QPolygon({QPoint(1, 3), QPoint(5, 3), QPoint(6, 4), QPoint(12, 4),
                                QPoint(12, 12), QPoint(1, 12)}));
        p.setBrush(QColor(250, 220, 100));
        p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(12, 12), QPoint(1, 12)}));
        break;
    case ID_FILE_SAVE: // a diskette
        p.setPen(black);
        p.setBrush(blue);
        p.drawRect(1, 1, 13, 12);
        p.setBrush(white);
        p.drawRect(4, 1, 7, 5);
        p.setBrush(grey);
        p.drawRect(4, 9, 7, 4);
        break;
    case ID_EDIT_CUT: // scissors
        p.setPen(black);
        p.drawLine(4, 1, 9, 8);
        p.drawLine(11, 1, 6, 8);
        p.setBrush(Qt::NoBrush);
        p.setPen(red);
        p.drawEllipse(2, 8, 4, 4);
        p.drawEllipse(9, 8, 4, 4);
        break;
    case ID_EDIT_COPY: // two sheets
        DrawPage(p, 1, 1, 8, 9);
        DrawPage(p, 6, 4, 8, 10);
        break;
    case ID_EDIT_PASTE: // a clipboard with a sheet
        p.setPen(black);
        p.setBrush(QColor(160, 110, 50));
        p.drawRect(1, 2, 10, 12);
        p.setBrush(grey);
        p.drawRect(4, 1, 4, 2);
        DrawPage(p, 7, 6, 7, 8);
        break;
    case ID_FILE_PRINT: // a printer with a sheet
        DrawPage(p, 4, 0, 8, 6);
        p.setPen(black);
        p.setBrush(QColor(192, 192, 192));
        p.drawRect(1, 6, 14, 6);
        p.setBrush(white);
        p.drawRect(4, 11, 8, 3);
        p.setPen(QColor(0, 160, 0));
        p.drawPoint(13, 8);
        break;
    case ID_APP_ABOUT: { // a question mark
        QFont font = p.font();
        font.setPixelSize(14);
        font.setBold(true);
        p.setFont(font);
        p.setPen(blue);
        p.drawText(QRect(0, 0, 16, 15), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    default:
        // The painter is ended on both exits, so painting is finished before the image is
        // converted or leaves scope.
        p.end();
        return QPixmap();
    }
    p.end();
    return QPixmap::fromImage(image);
}

// The bars and the dock stay null until OnCreate makes them, and OnCmdMsg relies on the dock
// pointer being null before then.
CMainFrame::CMainFrame() : m_wndStatusBar(nullptr), m_wndToolBar(nullptr), m_pMessageDock(nullptr) {
    setObjectName(QStringLiteral("MainFrame"));
    resize(640, 520);
    setAcceptDrops(true);
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::AddCompareMenu(QMenu* pMenu) {
    const app::PopupInfo& compare = app::CompareMenu();
    QMenu* pSubmenu = pMenu->addMenu(QString::fromLatin1(compare.pszText));
    HookMenu(pSubmenu);
    // The modes are radio items up to the separator; the view sets the checks.
    QActionGroup* pGroup = new QActionGroup(this);
    bool bRadio = true;
    for (int nItem : compare.items) {
        // The first separator ends the radio items, and the items after it are added as plain
        // commands.
        if (nItem == app::kSeparator) {
            pSubmenu->addSeparator();
            bRadio = false;
            continue;
        }
        QAction* pAction = GetCommand(nItem);
        if (bRadio) {
            pAction->setCheckable(true);
            pAction->setChecked(nItem == compare.items.front());
            pGroup->addAction(pAction);
        }
        pSubmenu->addAction(pAction);
    }
}

void CMainFrame::LoadMenuAndAccelerators() {
    for (const app::CommandInfo& info : app::Commands()) {
        AddCommand(info.nID, QString::fromLatin1(info.pszText), info.shortcuts,
                   QString::fromLatin1(info.pszPrompt), QString::fromLatin1(info.pszTip));
    }
    // The overlays are toggles; the view keeps the state and sets the checks.
    GetCommand(ID_VIEW_EPIPOLE_OVERLAY)->setCheckable(true);
    GetCommand(ID_VIEW_DISOCCLUSION_OVERLAY)->setCheckable(true);
    GetCommand(ID_VIEW_VIEW_OVERLAY)->setCheckable(true);
    GetCommand(ID_VIEW_SEED_RASTER)->setCheckable(true);
    GetCommand(ID_VIEW_MESSAGES)->setCheckable(true);
    GetCommand(ID_CAMERA_RECORD_PATH)->setCheckable(true);
    GetCommand(ID_CAMERA_PLAY_PATH)->setCheckable(true);
    // Menus are built in table order. Each item is a separator, one of the three negative
    // sentinels, or a command ID whose action was created above.
    for (const app::PopupInfo& popup : app::MenuTable()) {
        QMenu* pMenu = menuBar()->addMenu(QString::fromLatin1(popup.pszText));
        HookMenu(pMenu);
        for (int nItem : popup.items) {
            if (nItem == app::kSeparator) {
                pMenu->addSeparator();
            } else if (nItem == app::kCompareMenu) {
                AddCompareMenu(pMenu);
            } else if (nItem == app::kBookmarkMenu) {
                AddBookmarkMenu(pMenu);
            } else if (nItem == app::kRecentFile) {
                // The disabled placeholder carries the first recent-file ID, and SetRecentFileMenu
                // is given both the menu and the placeholder.
                QAction* pPlaceholder = pMenu->addAction(QStringLiteral("Recent File"));
                pPlaceholder->setData(ID_FILE_MRU_FILE1);
                pPlaceholder->setEnabled(false);
                SetRecentFileMenu(pMenu, pPlaceholder);
            } else {
                pMenu->addAction(GetCommand(nItem));
            }
        }
    }
}

void CMainFrame::AddBookmarkMenu(QMenu* pParent) {
    QMenu* pMenu = pParent->addMenu(QStringLiteral("Boo&kmarks"));
    HookMenu(pMenu);
    // The places stay hidden until the view names them after the source's bookmarks.
    for (int nID = ID_CAMERA_BOOKMARK1; nID <= ID_CAMERA_BOOKMARK10; ++nID) {
        pMenu->addAction(GetCommand(nID));
        GetCommand(nID)->setVisible(false);
    }
    pMenu->addSeparator();
    pMenu->addAction(GetCommand(ID_CAMERA_DELETE_BOOKMARK));
}

// Claims View > Messages once the dock exists, returning true both when executing and when only
// asked about the command, so it stays enabled. Before OnCreate makes the dock, the command goes
// to the base frame.
bool CMainFrame::OnCmdMsg(int nID, bool bExecute) {
    if (nID == ID_VIEW_MESSAGES && m_pMessageDock) {
        if (bExecute)
            m_pMessageDock->setVisible(m_pMessageDock->isHidden());
        return true;
    }
    return CFrameWnd::OnCmdMsg(nID, bExecute);
}

// Adds a separator for each 0 and a button for every other ID. A command without an action fails
// the whole toolbar, and OnCreate then returns -1.
bool CMainFrame::LoadToolBar() {
    for (int nID : app::ToolbarButtons()) {
        if (nID == 0) {
            m_wndToolBar->addSeparator();
            continue;
        }
        QAction* pAction = GetCommand(nID);
        if (!pAction)
            return false;
        pAction->setIcon(QIcon(ToolbarImage(nID)));
        m_wndToolBar->addAction(pAction);
    }
    return true;
}

int CMainFrame::OnCreate() {
    // The actions must exist before the toolbar below looks them up.
    LoadMenuAndAccelerators();
    if (CFrameWnd::OnCreate() == -1)
        return -1;

    m_wndToolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_wndToolBar->setObjectName(QString::number(IDW_TOOLBAR));
    // The icon size matches the 16 x 15 images that ToolbarImage paints.
    m_wndToolBar->setIconSize(QSize(16, 15));
    m_wndToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_wndToolBar->setMovable(true);
    m_wndToolBar->setFloatable(true);
    if (!LoadToolBar()) {
        TraceLine("%s", "Failed to create toolbar\n");
        return -1;
    }

    m_wndStatusBar = new CStatusBar(this);
    m_wndStatusBar->setObjectName(QString::number(IDW_STATUS_BAR));
    // The first pane, with ID 0, carries the "Ready" text; the other three are the keyboard
    // indicator panes.
    const QList<CStatusBar::Pane> panes = {{0, QStringLiteral("Ready")},
                                           {ID_INDICATOR_CAPS, QStringLiteral("CAP")},
                                           {ID_INDICATOR_NUM, QStringLiteral("NUM")},
                                           {ID_INDICATOR_SCRL, QStringLiteral("SCRL")}};
    if (!m_wndStatusBar->SetIndicators(panes)) {
        TraceLine("%s", "Failed to create status bar\n");
        return -1;
    }
    setStatusBar(m_wndStatusBar);

    // The progress of long work, then the messages of loads, moves and saves, hidden until asked
    // for (View > Messages); both report into the status bar's right-hand end.
    new CBusyIndicator(m_wndStatusBar);
    m_pMessageDock = new CMessageDock(this);
    // The check follows the dock whatever hides or shows it, including its own close button.
    connect(m_pMessageDock, &QDockWidget::visibilityChanged, this,
            [this] { GetCommand(ID_VIEW_MESSAGES)->setChecked(!m_pMessageDock->isHidden()); });

    // The toolbar may dock on any side and float; it starts at the top.
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
    return 0;
}

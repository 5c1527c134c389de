// CMainFrame: the main window with the menu, the accelerators, the dockable toolbar and the
// status bar ("Ready" and the CAP, NUM and SCRL indicators).
#pragma once

#include "platform/FrameWnd.h"

class QMenu;
class QToolBar;
class CMessageDock;
class CStatusBar;

class CMainFrame : public CFrameWnd {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    // Menu and accelerators, then the toolbar, the status bar and the docking. Returns -1
    // (after a trace line) when a bar cannot be made, else 0.
    int OnCreate() override;

    CStatusBar* m_wndStatusBar;
    QToolBar* m_wndToolBar;
    CMessageDock* m_pMessageDock; // View > Messages

    // View > Messages; the rest as the frame handles it.
    bool OnCmdMsg(int nID, bool bExecute) override;

    // The 16 x 15 image of a toolbar button (a null pixmap for an unknown id).
    static QPixmap ToolbarImage(int nID);

protected:
    // Files and folders dropped onto the window open as File > Open opens them
    // (MainFrmDrop.cpp).
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;

private:
    void LoadMenuAndAccelerators();
    // View > Compare, its modes as radio items.
    void AddCompareMenu(QMenu* pMenu);
    // Camera > Bookmarks: the places of the source's bookmarks, then Delete Bookmark.
    void AddBookmarkMenu(QMenu* pParent);
    bool LoadToolBar();
};

// File > Open, the recent-file list, dropped files and the command line's PATH: every way of
// opening a source ends in OpenSourcePaths, which finds what the picked paths stand for (a stereo
// folder by any of its files, a colour image, a data file), asks for the camera of a colour image
// that has none, loads it as Load Imagedata does, names it in the title, enters it in the recent
// list and shows a source larger than the view fitted into it. Load Imagedata keeps its own
// dialog and its seed behaviour.
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QSettings>

#include <memory>
#include <vector>

#include "framework/Services.h"
#include "image/ViewImage.h"
#include "platform/Document.h"
#include "platform/FileDialog.h"
#include "platform/FrameWnd.h"
#include "platform/RecentFileList.h"
#include "platform/WinApp.h"
#include "ui/ImageSlots.h"
#include "ui/MorrowView.h"
#include "ui/OpenSources.h"
#include "ui/Resource.h"

void CMorrowView::OnOpenSource() {
    // Several colour images picked together open as one view set.
    CFileDialog dlg(true, QString(), QString(), OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT,
                    OpenSourceFilters(), this);
    if (!dlg.DoModal())
        return;
    OpenSourcePaths(dlg.GetPathNames());
}

namespace {

// What each picked path opens, the camera files asked for where colour images have none; false
// (after a message box, or on Cancel) when one of them opens nothing.
bool ResolvePicks(const QStringList& paths, QWidget* pParent, std::vector<SourcePick>& picks) {
    for (const QString& strPath : paths) {
        SourcePick pick = ResolvePick(strPath);
        if (pick.eKind == SourcePick::kMissing) {
            const std::string strText =
                QFileInfo(strPath).isDir()
                    ? "The folder \"" + strPath.toStdString() +
                          "\" is not a stereo folder: it has no calib.txt."
                    : "Cannot open \"" + strPath.toStdString() + "\": no such file.";
            ShowMessageBox(strText.c_str());
            return false;
        }
        if (pick.eKind == SourcePick::kColourNoCamera) {
            if (!AskForCameraFile(pick.strOpen, pParent))
                return false;
            pick.eKind = SourcePick::kColourImage;
        }
        picks.push_back(pick);
    }
    return !picks.empty();
}

} // namespace

bool CMorrowView::OpenSourcePaths(const QStringList& paths) {
    std::vector<SourcePick> picks;
    if (!ResolvePicks(paths, this, picks))
        return false;
    // Several colour images picked together are one view set; anything else opens alone.
    QStringList load{picks.front().strOpen};
    QString strTitle = picks.front().strTitle;
    if (picks.front().eKind == SourcePick::kColourImage) {
        for (size_t i = 1; i < picks.size(); ++i) {
            if (picks[i].eKind != SourcePick::kColourImage)
                break;
            load << picks[i].strOpen;
            strTitle += QStringLiteral(", ") + picks[i].strTitle;
        }
    }
    if (!LoadPickedSource(load))
        return false;
    if (CDocument* pDoc = GetDocument()) {
        pDoc->SetPathName(load.front(), true);
        pDoc->SetTitle(strTitle);
    }
    FitLargeSource();
    return true;
}

bool CMorrowView::LoadPickedSource(const QStringList& paths) {
    return LoadSourceFiles(paths);
}

void CMorrowView::FitLargeSource() {
    const CViewImage* pSource = LiveSource();
    if (!pSource || m_nViewWidth <= 0 || m_nViewHeight <= 0)
        return;
    // Data files keep the 1:1 bottom-left display, whatever the window's size and the display
    // of the source before.
    if (!IsImportedSource()) {
        if (m_dZoom != 1.0 || m_dOriginX != 0.0 || m_dOriginY != 0.0)
            SetDisplay(1.0, 0.0, 0.0);
        return;
    }
    if (pSource->GetWidth() > m_nViewWidth || pSource->GetHeight() > m_nViewHeight)
        FitToWindow();
}

bool CMorrowView::OpenRecentSource(int nIndex) {
    CWinApp* pApp = CWinApp::GetApp();
    CRecentFileList* pList = pApp ? pApp->GetRecentFileList() : nullptr;
    if (!pList || nIndex < 0 || nIndex >= int(pList->GetEntries().size()))
        return false;
    const QString strPath = pList->GetEntries()[nIndex];
    if (OpenSourcePaths({strPath}))
        return true;
    if (ResolvePick(strPath).eKind == SourcePick::kMissing) {
        // A source that has gone leaves the list (the user has been told).
        pList->Remove(nIndex);
        std::unique_ptr<QSettings> pSettings = pApp->OpenSettings();
        pList->WriteList(*pSettings);
        if (CFrameWnd* pFrame = GetParentFrame())
            pFrame->UpdateRecentFileMenu();
    }
    return false;
}

bool CMorrowView::OnWorkbenchCommand(int nID, bool bExecute) {
    switch (nID) {
    case ID_EDIT_UNDO:
    case ID_CAMERA_UNDO:
    case ID_CAMERA_REDO: {
        const bool bRedo = nID == ID_CAMERA_REDO;
        const bool bEnabled =
            LiveSource() && (bRedo ? m_CameraHistory.CanRedo() : m_CameraHistory.CanUndo());
        if (bExecute && bEnabled)
            StepCameraHistory(bRedo);
        return bEnabled;
    }
    case ID_CAMERA_GOTO_VIEW1:
    case ID_CAMERA_GOTO_VIEW1 + 1:
    case ID_CAMERA_GOTO_VIEW1 + 2:
    case ID_CAMERA_GOTO_VIEW1 + 3:
    case ID_CAMERA_GOTO_VIEW1 + 4:
    case ID_CAMERA_GOTO_VIEW1 + 5:
    case ID_CAMERA_GOTO_VIEW1 + 6:
    case ID_CAMERA_GOTO_VIEW1 + 7:
    case ID_CAMERA_GOTO_VIEW9: {
        CImageSlots* pSlots = GetImageSlots();
        const size_t nView = size_t(nID - ID_CAMERA_GOTO_VIEW1);
        const std::vector<const CViewImage*> views =
            pSlots && LiveSource() ? pSlots->GetViews() : std::vector<const CViewImage*>();
        if (nView >= views.size() || !views[nView])
            return false;
        if (bExecute) {
            SetNavigationPose(PoseOf(*views[nView]));
            m_CameraHistory.Settle(LiveSource(), m_NavPose);
        }
        return true;
    }
    case ID_CAMERA_PASTE:
        if (bExecute)
            PasteCamera(QApplication::clipboard()->text());
        return true;
    default:
        break;
    }
    if (nID == ID_FILE_OPEN) {
        if (bExecute)
            OnOpenSource();
        return true;
    }
    if (nID >= ID_FILE_MRU_FILE1 && nID <= ID_FILE_MRU_FILE4) {
        CWinApp* pApp = CWinApp::GetApp();
        const CRecentFileList* pList = pApp ? pApp->GetRecentFileList() : nullptr;
        if (!pList || nID - ID_FILE_MRU_FILE1 >= int(pList->GetEntries().size()))
            return false;
        if (bExecute)
            OpenRecentSource(nID - ID_FILE_MRU_FILE1);
        return true;
    }
    return false;
}

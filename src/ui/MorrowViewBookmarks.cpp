// Camera bookmarks in the view: Camera > Add Bookmark names the current camera, the Bookmarks
// submenu lists the source's bookmarks (picking one moves there, undoably, as Go to View does)
// and Delete Bookmark removes one. They are kept per source in the application's settings, so
// opening the source again in any way brings them back.
#include <QFileInfo>
#include <QInputDialog>
#include <QSettings>

#include <memory>

#include "framework/Services.h"
#include "platform/FrameWnd.h"
#include "platform/WinApp.h"
#include "ui/MorrowView.h"
#include "ui/Resource.h"

namespace {

std::unique_ptr<QSettings> OpenAppSettings() {
    CWinApp* pApp = CWinApp::GetApp();
    return pApp ? pApp->OpenSettings() : nullptr;
}

} // namespace

void CMorrowView::ReloadBookmarks() {
    const QString strKey =
        m_strSourcePath.isEmpty() ? QString() : QFileInfo(m_strSourcePath).absoluteFilePath();
    if (std::unique_ptr<QSettings> pSettings = OpenAppSettings())
        m_Bookmarks.Read(*pSettings, strKey);
    else
        m_Bookmarks = CCameraBookmarks(); // no application, nowhere to keep them
    UpdateBookmarkMenu();
}

void CMorrowView::StoreBookmarks() {
    if (std::unique_ptr<QSettings> pSettings = OpenAppSettings())
        m_Bookmarks.Write(*pSettings);
    UpdateBookmarkMenu();
}

void CMorrowView::UpdateBookmarkMenu() {
    CFrameWnd* pFrame = GetParentFrame();
    if (!pFrame)
        return;
    const std::vector<CameraBookmark>& all = m_Bookmarks.GetAll();
    for (int i = 0; i < CCameraBookmarks::kMaxBookmarks; ++i) {
        QAction* pAction = pFrame->GetCommand(ID_CAMERA_BOOKMARK1 + i);
        if (!pAction)
            continue;
        const bool bUsed = i < int(all.size());
        pAction->setVisible(bUsed);
        if (bUsed) {
            // "&1 name": the digit picks it from the open menu; '&' in a name stays a character.
            QString strName = all[size_t(i)].strName;
            strName.replace(QLatin1Char('&'), QLatin1String("&&"));
            pAction->setText(QStringLiteral("&%1 %2").arg((i + 1) % 10).arg(strName));
        }
    }
}

bool CMorrowView::AddBookmark(const QString& strName) {
    const QString strTrimmed = strName.trimmed();
    if (!LiveSource() || strTrimmed.isEmpty())
        return false;
    if (!m_Bookmarks.Set(strTrimmed, CameraCommandLine())) {
        ShowMessageBox("This source has 10 bookmarks already. Delete one first (Camera > "
                       "Bookmarks > Delete Bookmark).");
        return false;
    }
    StoreBookmarks();
    ShowStatus(QStringLiteral("Bookmark \"%1\" added").arg(strTrimmed));
    return true;
}

bool CMorrowView::GoToBookmark(int nIndex) {
    const std::vector<CameraBookmark>& all = m_Bookmarks.GetAll();
    if (!LiveSource() || nIndex < 0 || nIndex >= int(all.size()))
        return false;
    CameraPose pose;
    if (!ParseCameraLine(all[size_t(nIndex)].strCameraLine, pose)) {
        // Only a settings file edited by hand holds such a line.
        ShowStatus(QStringLiteral("The bookmark \"%1\" holds no camera; delete it")
                       .arg(all[size_t(nIndex)].strName));
        return false;
    }
    SetNavigationPose(pose);
    m_CameraHistory.Settle(LiveSource(), m_NavPose);
    return true;
}

void CMorrowView::DeleteBookmark(int nIndex) {
    if (nIndex < 0 || nIndex >= int(m_Bookmarks.GetAll().size()))
        return;
    const QString strName = m_Bookmarks.GetAll()[size_t(nIndex)].strName;
    m_Bookmarks.Remove(nIndex);
    StoreBookmarks();
    ShowStatus(QStringLiteral("Bookmark \"%1\" deleted").arg(strName));
}

void CMorrowView::AskAndAddBookmark() {
    bool bOk = false;
    const QString strName = QInputDialog::getText(
        this, QStringLiteral("Add Bookmark"), QStringLiteral("Name of the current camera:"),
        QLineEdit::Normal, QStringLiteral("Camera %1").arg(m_Bookmarks.GetAll().size() + 1), &bOk);
    if (bOk)
        AddBookmark(strName);
}

void CMorrowView::AskAndDeleteBookmark() {
    QStringList names;
    int nCurrent = 0;
    for (const CameraBookmark& bookmark : m_Bookmarks.GetAll()) {
        // The bookmark of the camera shown now is offered first.
        CameraPose pose;
        if (ParseCameraLine(bookmark.strCameraLine, pose) && SamePose(pose, m_NavPose))
            nCurrent = int(names.size());
        names << bookmark.strName;
    }
    if (names.isEmpty())
        return;
    bool bOk = false;
    const QString strName =
        QInputDialog::getItem(this, QStringLiteral("Delete Bookmark"),
                              QStringLiteral("Bookmark to delete:"), names, nCurrent, false, &bOk);
    if (bOk)
        DeleteBookmark(m_Bookmarks.Find(strName));
}

bool CMorrowView::OnBookmarkCommand(int nID, bool bExecute) {
    const int nCount = int(m_Bookmarks.GetAll().size());
    if (nID == ID_CAMERA_ADD_BOOKMARK) {
        if (bExecute && LiveSource())
            AskAndAddBookmark();
        return LiveSource() != nullptr;
    }
    if (nID == ID_CAMERA_DELETE_BOOKMARK) {
        if (bExecute && nCount > 0)
            AskAndDeleteBookmark();
        return nCount > 0;
    }
    if (nID >= ID_CAMERA_BOOKMARK1 && nID <= ID_CAMERA_BOOKMARK10) {
        const bool bEnabled = LiveSource() && nID - ID_CAMERA_BOOKMARK1 < nCount;
        if (bExecute && bEnabled)
            GoToBookmark(nID - ID_CAMERA_BOOKMARK1);
        return bEnabled;
    }
    return false;
}

// The camera's history in the view: Edit > Undo and Camera > Undo/Redo Camera Move step through
// the settled cameras, Camera > Paste Camera moves to the camera of a copied --camera line.
#include <QApplication>
#include <QClipboard>

#include "framework/Services.h"
#include "ui/CameraFreeMoveDialog.h"
#include "ui/MorrowView.h"

void CMorrowView::StepCameraHistory(bool bRedo) {
    CameraPose pose;
    if (!LiveSource() || !(bRedo ? m_CameraHistory.Redo(pose) : m_CameraHistory.Undo(pose)))
        return;
    SetNavigationPose(pose);
}

bool CMorrowView::PasteCamera(const QString& strText) {
    const CViewImage* pSource = LiveSource();
    if (!pSource) {
        ShowMessageBox(kLoadImageDataFirstText);
        return false;
    }
    CameraPose pose;
    if (!ParseCameraLine(strText, pose)) {
        ShowMessageBox("The clipboard holds no camera: paste a line with \"--camera\" and its 12 "
                       "numbers, as Camera > Copy Camera writes it.");
        return false;
    }
    SetNavigationPose(pose);
    m_CameraHistory.Settle(pSource, pose);
    return true;
}

// What the view tells while it works: the message dock's lines (loads, moves, saves and their
// counts), the status bar's progress of long work, and Esc, which stops waiting for a slow live
// frame and keeps the picture on the screen.
#include <QTimer>

#include "platform/BusyIndicator.h"
#include "platform/FrameWnd.h"
#include "platform/MessageDock.h"
#include "ui/MorrowView.h"
#include "ui/Resource.h"

void CMorrowView::AddMessage(const QString& strText) const {
    if (CMessageDock* pDock = CMessageDock::Of(this))
        pDock->AddMessage(strText);
}

void CMorrowView::StartBusy(const QString& strWhat, int nDelayMs) const {
    CBusyIndicator* pBusy = CBusyIndicator::Of(this);
    if (!pBusy)
        return;
    if (nDelayMs > 0)
        pBusy->Start(strWhat, nDelayMs);
    else
        pBusy->StartNow(strWhat);
}

void CMorrowView::StopBusy() const {
    if (CBusyIndicator* pBusy = CBusyIndicator::Of(this))
        pBusy->Stop();
}

void CMorrowView::UpdateFrameCommands() const {
    if (CFrameWnd* pFrame = GetParentFrame())
        pFrame->UpdateCommandUI();
}

bool CMorrowView::CancelFrame() {
    if (!IsFramePending())
        return false;
    // The warp in progress runs to its end on the worker, but its frame is dropped: what the
    // screen shows, and the camera it is of, stay.
    m_LiveRenderer.Cancel();
    m_nShownSerial = m_nRequested;
    m_NavPose = m_ShownPose;
    if (!m_bHasLiveFrame && !ShowsWarpedAsLiveFrame())
        m_bLive = false; // the command's picture is on the screen, as it was shown
    // The history steps back when the camera before the cancelled one is the picture's (the usual
    // case: Redo tries the cancelled camera again); otherwise the picture's camera is settled.
    CameraPose previous;
    if (m_CameraHistory.Undo(previous) && !SamePose(previous, m_NavPose))
        m_CameraHistory.Redo(previous);
    m_CameraHistory.Settle(LiveSource(), m_NavPose);
    UpdateFrameCommands();
    StopBusy();
    m_pStatusTimer->stop(); // a throttled navigation line would cover the message
    ShowStatus(
        QStringLiteral("Frame cancelled; the picture on the screen is of the camera before"));
    AddMessage(
        QStringLiteral("Live frame cancelled (Esc); the camera went back to the frame shown"));
    return true;
}

bool CMorrowView::OnFeedbackCommand(int nID, bool bExecute) {
    if (nID == ID_CAMERA_CANCEL_FRAME) {
        // Always on with a source, so that Esc reaches the view whenever a frame is slow. Esc
        // stops a playing path first; while recording, it gives up a slow frame or else ends the
        // recording.
        if (bExecute) {
            if (IsPlayingPath())
                StopPathPlayback();
            else if (!CancelFrame() && IsRecordingPath())
                StopPathRecording();
        }
        return LiveSource() != nullptr;
    }
    return OnBookmarkCommand(nID, bExecute);
}

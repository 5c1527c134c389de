// Live navigation and the zoomable display of CMorrowView: the camera's pose, the live frames
// that follow it, zoom and fit, and the overlay switches. The keys and the mouse that move the
// camera are in MorrowViewInput.cpp, the status line and the copied command line in
// MorrowViewStatus.cpp, the drawing of the picture and the overlays in MorrowViewOverlay.cpp.
//
// The camera of the view is a full pose. Commands set it to the pose of the image they show
// (the source, or a dialog's warp); every step of navigation changes it and asks the live
// renderer for a warp of the window of the new image plane that the view shows. Until the first
// live frame arrives, and whenever the camera is the command's again, the display buffer of the
// commands is what is drawn, so Actual Size with no navigation is exactly the 1:1 bottom-left
// display.
//
// Display coordinates: the view shows the image-plane position (m_dOriginX, m_dOriginY) at its
// bottom-left corner and m_dZoom device pixels per plane position. The commands put the origin
// at the buffer's pixel (0, 0).
#include <algorithm>
#include <cmath>

#include "image/ViewImage.h"
#include "platform/FrameWnd.h"
#include "ui/ImageSlots.h"
#include "ui/MorrowView.h"
#include "ui/Resource.h"
#include "warp/Warp.h"

namespace {

constexpr double kMinZoom = 1.0 / 16.0;
constexpr double kMaxZoom = 64.0;
constexpr int kMaxLiveSide = 4096; // the largest live window, whatever the zoom

} // namespace

const CViewImage* CMorrowView::LiveSource() const {
    CImageSlots* pSlots = GetImageSlots();
    const CViewImage* pSource = pSlots ? pSlots->GetSourceImage() : nullptr;
    return pSource && pSource->GetSamples() && IsWarpableSource(*pSource) ? pSource : nullptr;
}

void CMorrowView::ShowCommandImage(const CViewImage& image, int nPlaneX0, int nPlaneY0) {
    m_LiveRenderer.Stop();
    StopBusy();
    m_bLive = false;
    m_bHasLiveFrame = false;
    m_nShownSerial = m_nRequested;
    m_NavPose = PoseOf(image);
    m_CameraHistory.Settle(LiveSource(), m_NavPose);
    m_ShownPose = m_NavPose;
    m_nBufferX0 = nPlaneX0;
    m_nBufferY0 = nPlaneY0;
    m_dOriginX = nPlaneX0;
    m_dOriginY = nPlaneY0;
    if (ShowsWarpedAsLiveFrame()) {
        m_bLive = true;
        RequestLiveFrame();
    }
    OnShownPictureChanged();
}

bool CMorrowView::ShowsWarpedAsLiveFrame() const {
    // The same picture as the warped image's buffer, with the positions nothing was drawn into
    // marked.
    return m_bDisocclusionOverlay && m_nDisplayMode == kDisplayWarped && LiveSource();
}

void CMorrowView::SetNavigationPose(const CameraPose& pose) {
    if (!LiveSource())
        return;
    m_NavPose = RecordablePose(pose);
    m_bLive = true;
    RequestLiveFrame();
    ShowNavigationStatus();
}

void CMorrowView::RequestLiveFrame() {
    const CViewImage* pSource = LiveSource();
    if (!pSource || !m_bLive || m_nViewWidth <= 0 || m_nViewHeight <= 0)
        return;
    LiveRequest request;
    request.pose = m_NavPose;
    request.nX0 = static_cast<int>(std::floor(m_dOriginX));
    request.nY0 = static_cast<int>(std::floor(m_dOriginY));
    request.nWidth =
        std::min(kMaxLiveSide, static_cast<int>(std::ceil(m_nViewWidth / m_dZoom)) + 1);
    request.nHeight =
        std::min(kMaxLiveSide, static_cast<int>(std::ceil(m_nViewHeight / m_dZoom)) + 1);
    request.bMarkDisoccluded = m_bDisocclusionOverlay;
    request.bSynthesis = UsesSynthesis();
    request.bViewOverlay = m_bViewOverlay;
    request.options = m_WarpOptions;
    m_nRequested = m_LiveRenderer.Request(LiveViews(), request);
    // A frame that takes long shows so, with the time it has taken and how to give up on it.
    StartBusy(QStringLiteral("Rendering (Esc cancels)"), 300);
}

void CMorrowView::OnFrameReady() {
    LiveFrame frame;
    if (!m_LiveRenderer.TakeFrame(frame))
        return;
    if (frame.request.nSerial <= m_nShownSerial)
        return;
    m_nShownSerial = frame.request.nSerial;
    // The progress tells how long the screen has waited for the newest camera: its clock starts
    // again with every frame that arrives (a drag delivers frames while newer ones are pending).
    StopBusy();
    if (IsFramePending())
        StartBusy(QStringLiteral("Rendering (Esc cancels)"), 300);
    if (!m_bLive)
        return;
    const size_t nBytes = static_cast<size_t>(frame.request.nWidth) * frame.request.nHeight * 3u;
    if (frame.report.bTooCostly || frame.bytes.size() != nBytes) {
        // The frame on the screen stays; the user learns why it does not follow.
        ShowStatus(
            QStringLiteral("This camera is too costly to render live; move back or press Home"));
        AddMessage(QStringLiteral("Live frame %1 x %2 too costly to render; the frame before stays")
                       .arg(frame.request.nWidth)
                       .arg(frame.request.nHeight));
        return;
    }
    m_LiveFrame = std::move(frame);
    m_ShownPose = m_LiveFrame.request.pose;
    m_bHasLiveFrame = true;
    OnShownPictureChanged();
    RecordShownFrame();
    RepaintNow();
    ShowNavigationStatus();
}

void CMorrowView::SetDisplay(double dZoom, double dOriginX, double dOriginY) {
    m_bFitted = false;
    m_dZoom = std::clamp(dZoom, kMinZoom, kMaxZoom);
    // Far enough to see nothing is far enough: the origin stays within reach of the image.
    const double dLimit = 1e6;
    m_dOriginX = std::clamp(dOriginX, -dLimit, dLimit);
    m_dOriginY = std::clamp(dOriginY, -dLimit, dLimit);
    if (m_bLive)
        RequestLiveFrame();
    RepaintNow();
    ShowNavigationStatus();
}

void CMorrowView::ZoomAbout(double dFactor, double x, double y) {
    const double dZoom = std::clamp(m_dZoom * dFactor, kMinZoom, kMaxZoom);
    // The plane position under (x, y) stays there.
    const double px = m_dOriginX + x / m_dZoom, py = m_dOriginY + y / m_dZoom;
    SetDisplay(dZoom, px - x / dZoom, py - y / dZoom);
}

void CMorrowView::FitToWindow() {
    if (m_nViewWidth <= 0 || m_nViewHeight <= 0)
        return;
    // The extent of what is shown: the buffer, or while live the full window of the camera.
    int nX0 = m_nBufferX0, nY0 = m_nBufferY0, nW = m_nDisplayWidth, nH = m_nDisplayHeight;
    const CViewImage* pSource = LiveSource();
    if (m_bLive && pSource)
        ComputeMoveWindow(*pSource, m_NavPose.cop, m_NavPose.P, &nX0, &nY0, &nW, &nH);
    if (nW <= 0 || nH <= 0)
        return;
    const int nFitWidth = FitWidth(); // side by side: the left half
    const double dZoom = std::clamp(std::min(double(nFitWidth) / nW, double(m_nViewHeight) / nH),
                                    kMinZoom, kMaxZoom);
    // Centred in the view.
    SetDisplay(dZoom, nX0 - (nFitWidth / dZoom - nW) / 2.0,
               nY0 - (m_nViewHeight / dZoom - nH) / 2.0);
    m_bFitted = true;
}

void CMorrowView::SetCommandChecked(int nID, bool bChecked) {
    CFrameWnd* pFrame = GetParentFrame();
    if (QAction* pAction = pFrame ? pFrame->GetCommand(nID) : nullptr)
        pAction->setChecked(bChecked);
}

void CMorrowView::ToggleEpipoleOverlay() {
    m_bEpipoleOverlay = !m_bEpipoleOverlay;
    SetCommandChecked(ID_VIEW_EPIPOLE_OVERLAY, m_bEpipoleOverlay);
    RepaintNow();
}

void CMorrowView::ToggleDisocclusionOverlay() {
    m_bDisocclusionOverlay = !m_bDisocclusionOverlay;
    SetCommandChecked(ID_VIEW_DISOCCLUSION_OVERLAY, m_bDisocclusionOverlay);
    if (ShowsWarpedAsLiveFrame())
        m_bLive = true;
    if (m_bLive)
        RequestLiveFrame();
}

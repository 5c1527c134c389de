// The keys and the mouse that move the camera of CMorrowView (and pan or zoom its display).
#include <cmath>

#include "framework/Services.h"
#include "image/ViewImage.h"
#include "ui/CameraFreeMoveDialog.h"
#include "ui/MorrowView.h"
#include "ui/Resource.h"
#include "warp/Warp.h"

namespace {

constexpr double kOrbitDegreesPerPixel = 0.25; // a drag across 360 device pixels turns 90 degrees
constexpr double kKeyOrbitDegrees = 5.0;
constexpr double kKeyDollyFraction = 0.1;
constexpr double kKeyPanPixels = 10.0;

} // namespace

void CMorrowView::CameraStep(int nID) {
    const CViewImage* pSource = LiveSource();
    if (!pSource) {
        ShowMessageBox(kLoadImageDataFirstText);
        return;
    }
    // With nothing shown (after File New) only Home brings a picture back.
    if (m_nDisplayMode != kDisplaySource && m_nDisplayMode != kDisplayWarped &&
        nID != ID_CAMERA_HOME)
        return;
    if (nID == ID_CAMERA_HOME) {
        // The source itself, as Load Imagedata shows it.
        m_nDisplayMode = kDisplaySource;
        RefreshDisplay(*pSource);
        const bool bFitted = m_bFitted;
        ShowCommandImage(*pSource, 0, 0);
        if (bFitted) // Home keeps the display's placement: fitted and centred
            FitToWindow();
        RepaintNow();
        ShowNavigationStatus();
        return;
    }
    double f[3];
    SceneCentre(*pSource, f);
    const CameraPose& pose = m_NavPose;
    switch (nID) {
    case ID_CAMERA_ORBIT_LEFT:
        SetNavigationPose(OrbitPose(pose, f, -kKeyOrbitDegrees, 0.0));
        break;
    case ID_CAMERA_ORBIT_RIGHT:
        SetNavigationPose(OrbitPose(pose, f, kKeyOrbitDegrees, 0.0));
        break;
    case ID_CAMERA_ORBIT_UP:
        SetNavigationPose(OrbitPose(pose, f, 0.0, -kKeyOrbitDegrees));
        break;
    case ID_CAMERA_ORBIT_DOWN:
        SetNavigationPose(OrbitPose(pose, f, 0.0, kKeyOrbitDegrees));
        break;
    case ID_CAMERA_FORWARD:
        SetNavigationPose(DollyPose(pose, f, kKeyDollyFraction));
        break;
    case ID_CAMERA_BACK: // undoes a step forward
        SetNavigationPose(DollyPose(pose, f, 1.0 - 1.0 / (1.0 - kKeyDollyFraction)));
        break;
    case ID_CAMERA_PAN_LEFT: // the camera to the left: the scene moves right
        SetNavigationPose(PanPose(pose, f, kKeyPanPixels, 0.0));
        break;
    case ID_CAMERA_PAN_RIGHT:
        SetNavigationPose(PanPose(pose, f, -kKeyPanPixels, 0.0));
        break;
    default:
        break;
    }
    m_CameraHistory.Settle(pSource, m_NavPose);
}

void CMorrowView::OnMouseDown(Qt::MouseButton eButton, Qt::KeyboardModifiers mods, double x,
                              double y) {
    m_dDragX = x;
    m_dDragY = y;
    m_eDrag = EDrag::None;
    if (CompareMouseDown(eButton, mods, x)) // the wipe's handle
        return;
    if (m_nDisplayMode != kDisplaySource && m_nDisplayMode != kDisplayWarped)
        return;
    if (mods & Qt::ShiftModifier) {
        m_eDrag = EDrag::PanDisplay;
        return;
    }
    const CViewImage* pSource = LiveSource();
    if (!pSource)
        return;
    SceneCentre(*pSource, m_DragPivot);
    m_dOrbitDegreesPerPixel = kOrbitDegreesPerPixel;
    if (IsImportedSource()) // real data: the surface under the view's centre, half a turn a view
        ImportedOrbit(m_DragPivot, &m_dOrbitDegreesPerPixel);
    if (eButton == Qt::LeftButton) {
        m_eDrag = EDrag::Orbit;
        if (mods & Qt::ControlModifier) {
            const double u = m_dOriginX + x / m_dZoom, v = m_dOriginY + y / m_dZoom;
            const double f[3] = {m_DragPivot[0], m_DragPivot[1], m_DragPivot[2]};
            PointUnderPixel(m_NavPose, u, v, f, m_DragPivot);
            // On the source itself the point is known: its sample's disparity gives the depth.
            const int ix = static_cast<int>(std::floor(u)), iy = static_cast<int>(std::floor(v));
            if (!m_bLive && m_nDisplayMode == kDisplaySource && ix >= 0 &&
                ix < pSource->GetWidth() && iy >= 0 && iy < pSource->GetHeight()) {
                const double d =
                    pSource->GetSamples()[static_cast<long>(iy) * pSource->GetWidth() + ix]
                        .disparity;
                if (std::isfinite(d) && d > 0.0 && std::isfinite(1.0 / d))
                    PointOnRay(m_NavPose, ix, iy, 1.0 / d, m_DragPivot);
            }
        }
    } else if (eButton == Qt::RightButton || eButton == Qt::MiddleButton) {
        m_eDrag = EDrag::PanCamera;
    }
}

void CMorrowView::OnMouseMove(double x, double y) {
    if (CompareMouseMove(x))
        return;
    const double dx = x - m_dDragX, dy = y - m_dDragY;
    m_dDragX = x;
    m_dDragY = y;
    if (dx == 0.0 && dy == 0.0)
        return;
    switch (m_eDrag) {
    case EDrag::Orbit:
        // The scene turns with the hand: dragging right shows more of its left side.
        SetNavigationPose(OrbitPose(m_NavPose, m_DragPivot, dx * m_dOrbitDegreesPerPixel,
                                    -dy * m_dOrbitDegreesPerPixel));
        break;
    case EDrag::PanCamera:
        SetNavigationPose(PanPose(m_NavPose, m_DragPivot, dx / m_dZoom, dy / m_dZoom));
        break;
    case EDrag::PanDisplay:
        SetDisplay(m_dZoom, m_dOriginX - dx / m_dZoom, m_dOriginY - dy / m_dZoom);
        break;
    case EDrag::None:
        break;
    }
}

void CMorrowView::OnMouseUp() {
    if (CompareMouseUp())
        return;
    if (m_eDrag == EDrag::Orbit || m_eDrag == EDrag::PanCamera) {
        m_CameraHistory.Settle(LiveSource(), m_NavPose);
        UpdateFrameCommands(); // Undo is enabled by the drag: Ctrl+Z undoes it at once
    }
    m_eDrag = EDrag::None;
}

void CMorrowView::OnWheel(int nAngleDelta, Qt::KeyboardModifiers mods, double x, double y) {
    if (nAngleDelta == 0 || (m_nDisplayMode != kDisplaySource && m_nDisplayMode != kDisplayWarped))
        return;
    const double dNotches = nAngleDelta / 120.0;
    if (mods & Qt::ControlModifier) {
        ZoomAbout(std::pow(2.0, dNotches / 2.0), x, y);
        return;
    }
    const CViewImage* pSource = LiveSource();
    if (!pSource)
        return;
    double f[3];
    SceneCentre(*pSource, f);
    // Forward notches a tenth of the way each; backward ones undo them.
    SetNavigationPose(DollyPose(m_NavPose, f, 1.0 - std::pow(1.0 - kKeyDollyFraction, dNotches)));
    m_CameraHistory.Settle(pSource, m_NavPose);
    UpdateFrameCommands();
}

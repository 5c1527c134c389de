// Compare in CMorrowView: the picture on the screen against the image its camera captured (a
// stereo folder's im1.png for cam1, a view set's colour image for its view). The reference that
// applies is the one of the view whose pose the camera of the picture on the screen has (Camera >
// Go to View N puts it there); after any move away there is none, and the plain picture is drawn.
//
// View > Compare draws, at the display's zoom and placement (the captured frame's position
// (x, y) is plane position (x, y), the synthesized window sits at its offsets, as PlaceWindow
// places them):
// - Flicker: F toggles between the synthesized and the captured picture;
// - Wipe: synthesized left of a vertical handle, captured right of it. A left press within
//   kHandleReach device pixels of the handle, without a modifier key, drags the handle; any other
//   press (elsewhere, or on the handle with Shift or Ctrl) navigates as usual;
// - Side by Side: synthesized in the left half of the view, captured in the right half, each at
//   the display's zoom (Fit to Window fits the picture into a half);
// - Difference: the heat map of --error-image (its RMS error and colour scale) with the scale's
//   legend in the bottom-right corner.
// The status bar shows the PSNR (whole and drawn positions) and SSIM of the synthesized picture
// on the screen against the reference, computed off the GUI thread (CCompareWorker).
#include <algorithm>
#include <cmath>

#include <QWindow>

#include <GL/gl.h>

#include "image/ViewImage.h"
#include "ui/ImageSlots.h"
#include "ui/MorrowView.h"
#include "ui/Resource.h"
#include "warp/Navigation.h"

namespace {

constexpr double kHandleReach = 6.0; // device pixels either side of the wipe's handle

constexpr struct {
    int nID;
    ECompareMode eMode;
} kModeCommands[] = {{ID_VIEW_COMPARE_OFF, ECompareMode::Off},
                     {ID_VIEW_COMPARE_FLICKER, ECompareMode::Flicker},
                     {ID_VIEW_COMPARE_WIPE, ECompareMode::Wipe},
                     {ID_VIEW_COMPARE_SIDE, ECompareMode::SideBySide},
                     {ID_VIEW_COMPARE_DIFFERENCE, ECompareMode::Difference}};

// Decibels as morrow-warp prints them.
QString Decibels(double dValue) {
    if (std::isnan(dValue))
        return QStringLiteral("none");
    if (std::isinf(dValue))
        return QStringLiteral("inf dB");
    return QString::number(dValue, 'f', 3) + QStringLiteral(" dB");
}

} // namespace

void CMorrowView::SetReferences(std::vector<RgbPicture> references,
                                const std::vector<std::string>& names) {
    m_Compare.references.clear();
    m_Compare.referenceNames.clear();
    for (size_t i = 0; i < references.size(); ++i) {
        const bool bHas = references[i].nWidth > 0 && references[i].nHeight > 0;
        m_Compare.references.push_back(
            bHas ? std::make_shared<const RgbPicture>(std::move(references[i])) : nullptr);
        m_Compare.referenceNames.push_back(i < names.size() ? QString::fromStdString(names[i])
                                                            : QString());
    }
    m_Compare.nReference = -1;
    m_Compare.result = CompareResult();
}

void CMorrowView::OnShownPictureChanged() {
    ++m_Compare.nShownId;
    m_Compare.nReference = -1;
    CImageSlots* pSlots = GetImageSlots();
    if (!pSlots || (m_nDisplayMode != kDisplaySource && m_nDisplayMode != kDisplayWarped))
        return;
    const std::vector<const CViewImage*> views = pSlots->GetViews();
    for (size_t i = 0; i < views.size() && i < m_Compare.references.size(); ++i) {
        if (views[i] && m_Compare.references[i] && SamePose(m_ShownPose, PoseOf(*views[i]))) {
            m_Compare.nReference = static_cast<int>(i);
            break;
        }
    }
    if (m_Compare.nReference < 0)
        return;
    // The picture on the screen: the live frame, or the buffer the commands showed.
    CompareInput input;
    input.nId = m_Compare.nShownId;
    input.pReference = m_Compare.references[size_t(m_Compare.nReference)];
    if (m_bLive && m_bHasLiveFrame) {
        input.window.nWidth = m_LiveFrame.request.nWidth;
        input.window.nHeight = m_LiveFrame.request.nHeight;
        input.window.rgb = m_LiveFrame.bytes;
        input.drawn = m_LiveFrame.drawn;
        input.nX0 = m_LiveFrame.request.nX0;
        input.nY0 = m_LiveFrame.request.nY0;
    } else if (m_pDisplayBuffer) {
        input.window.nWidth = m_nDisplayWidth;
        input.window.nHeight = m_nDisplayHeight;
        input.window.rgb.assign(m_pDisplayBuffer,
                                m_pDisplayBuffer + size_t(m_nDisplayWidth) * m_nDisplayHeight * 3u);
        input.nX0 = m_nBufferX0;
        input.nY0 = m_nBufferY0;
    } else {
        return;
    }
    m_Compare.worker.Request(std::move(input));
}

void CMorrowView::OnCompareReady() {
    CompareResult result;
    if (!m_Compare.worker.TakeResult(result) || result.nId != m_Compare.nShownId)
        return; // a picture that has left the screen
    m_Compare.result = std::move(result);
    if (m_Compare.eMode == ECompareMode::Difference)
        RepaintNow();
    ShowNavigationStatus();
}

bool CMorrowView::OnCompareCommand(int nID, bool bExecute) {
    if (nID == ID_VIEW_COMPARE_TOGGLE) {
        if (bExecute) {
            // From another mode the key starts flickering with the captured picture.
            const bool bCaptured = m_Compare.eMode != ECompareMode::Flicker || !m_Compare.bCaptured;
            SetCompareMode(ECompareMode::Flicker);
            m_Compare.bCaptured = bCaptured;
            RepaintNow();
            ShowNavigationStatus();
        }
        return true;
    }
    for (const auto& command : kModeCommands) {
        if (command.nID == nID) {
            if (bExecute)
                SetCompareMode(command.eMode);
            return true;
        }
    }
    return false;
}

void CMorrowView::SetCompareMode(ECompareMode eMode) {
    const bool bRefit = m_bFitted && (eMode == ECompareMode::SideBySide) !=
                                         (m_Compare.eMode == ECompareMode::SideBySide);
    m_Compare.eMode = eMode;
    m_Compare.bCaptured = false;
    m_Compare.bWipeDrag = false;
    for (const auto& command : kModeCommands)
        SetCommandChecked(command.nID, command.eMode == eMode);
    if (bRefit) // side by side fits into half the view
        FitToWindow();
    RepaintNow();
    ShowNavigationStatus();
}

int CMorrowView::FitWidth() const {
    return m_Compare.eMode == ECompareMode::SideBySide ? std::max(1, m_nViewWidth / 2)
                                                       : m_nViewWidth;
}

bool CMorrowView::DrawComparison(bool bActualSize) const {
    const ECompareMode eMode = m_Compare.eMode;
    if (eMode == ECompareMode::Off || m_Compare.nReference < 0 ||
        (eMode == ECompareMode::Flicker && !m_Compare.bCaptured))
        return false;
    const RgbPicture& reference = *m_Compare.references[size_t(m_Compare.nReference)];
    const int nW = m_nViewWidth, nH = m_nViewHeight;
    // Pictures drawn over pictures carry the same depth.
    glDisable(GL_DEPTH_TEST);
    switch (eMode) {
    case ECompareMode::Flicker:
        DrawPlaneImage(reference.rgb.data(), reference.nWidth, reference.nHeight, 0, 0);
        break;
    case ECompareMode::Wipe: {
        DrawShownPicture(bActualSize);
        const int nHandle = static_cast<int>(std::lround(m_Compare.dWipe * nW));
        glEnable(GL_SCISSOR_TEST);
        glScissor(nHandle, 0, std::max(0, nW - nHandle), nH);
        glClear(GL_COLOR_BUFFER_BIT);
        DrawPlaneImage(reference.rgb.data(), reference.nWidth, reference.nHeight, 0, 0);
        glDisable(GL_SCISSOR_TEST);
        DrawWipeHandle(nHandle);
        break;
    }
    case ECompareMode::SideBySide: {
        const int nHalf = nW / 2;
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, nHalf, nH);
        DrawShownPicture(bActualSize);
        glScissor(nHalf, 0, nW - nHalf, nH);
        DrawPlaneImage(reference.rgb.data(), reference.nWidth, reference.nHeight, 0, 0, nHalf);
        glDisable(GL_SCISSOR_TEST);
        glColor3ub(128, 128, 128);
        glRecti(nHalf - 1, 0, nHalf + 1, nH);
        break;
    }
    case ECompareMode::Difference: {
        if (!HasCompareResult()) { // the plain picture until the map is ready
            DrawShownPicture(bActualSize);
            break;
        }
        const RgbPicture& heat = m_Compare.result.heat;
        DrawPlaneImage(heat.rgb.data(), heat.nWidth, heat.nHeight, 0, 0);
        // The scale's legend, one pixel a screen pixel, in the bottom-right corner.
        const RgbPicture& legend = CompareLegend();
        if (legend.nWidth > 0) {
            const int x = std::max(0, nW - legend.nWidth - 8), y = nH > legend.nHeight + 8 ? 8 : 0;
            glColor3ub(128, 128, 128);
            glRecti(x - 1, y - 1, x + legend.nWidth + 1, y + legend.nHeight + 1);
            glRasterPos2i(x, y);
            glDrawPixels(legend.nWidth, legend.nHeight, GL_RGB, GL_UNSIGNED_BYTE,
                         legend.rgb.data());
        }
        break;
    }
    case ECompareMode::Off:
        break;
    }
    glEnable(GL_DEPTH_TEST);
    return true;
}

void CMorrowView::DrawWipeHandle(int nHandleX) const {
    const int nMid = m_nViewHeight / 2;
    glColor3ub(0, 0, 0);
    glRecti(nHandleX - 2, 0, nHandleX + 2, m_nViewHeight);
    glRecti(nHandleX - 9, nMid - 16, nHandleX + 9, nMid + 16);
    glColor3ub(255, 255, 255);
    glRecti(nHandleX - 1, 0, nHandleX + 1, m_nViewHeight);
    glRecti(nHandleX - 8, nMid - 15, nHandleX + 8, nMid + 15);
    // Arrows to either side on the grip.
    glColor3ub(0, 0, 0);
    glBegin(GL_TRIANGLES);
    glVertex2i(nHandleX - 6, nMid);
    glVertex2i(nHandleX - 1, nMid + 6);
    glVertex2i(nHandleX - 1, nMid - 6);
    glVertex2i(nHandleX + 6, nMid);
    glVertex2i(nHandleX + 1, nMid - 6);
    glVertex2i(nHandleX + 1, nMid + 6);
    glEnd();
}

QString CMorrowView::CompareStatus() const {
    const ECompareMode eMode = m_Compare.eMode;
    if (m_Compare.nReference < 0)
        return eMode == ECompareMode::Off ? QString()
                                          : QStringLiteral("  no reference for this camera");
    const QString strName = m_Compare.referenceNames[size_t(m_Compare.nReference)];
    // Short, so that the scores fit beside the camera, zone and time of a small window.
    QString strText;
    switch (eMode) {
    case ECompareMode::Flicker:
        strText = m_Compare.bCaptured ? QStringLiteral("  showing captured %1 (F)")
                                      : QStringLiteral("  showing synthesized (F: %1)");
        break;
    case ECompareMode::Wipe:
    case ECompareMode::SideBySide:
        strText = QStringLiteral("  synthesized | %1");
        break;
    case ECompareMode::Difference:
        strText = QStringLiteral("  error vs %1, 0-64");
        break;
    case ECompareMode::Off:
        strText = QStringLiteral("  vs %1");
        break;
    }
    strText = strText.arg(strName);
    if (!HasCompareResult())
        return strText + QStringLiteral(": scoring...");
    const QualityScores& s = m_Compare.result.scores;
    strText += QStringLiteral(": PSNR %1").arg(Decibels(s.dPsnr));
    if (m_Compare.result.bDrawnKnown)
        strText += QStringLiteral(" (drawn %1)").arg(Decibels(s.dPsnrDrawn));
    strText +=
        QStringLiteral(", SSIM %1")
            .arg(std::isnan(s.dSsim) ? QStringLiteral("none") : QString::number(s.dSsim, 'f', 4));
    if (!m_Compare.result.bWholeFrame) // what the view leaves out counts as black
        strText += QStringLiteral(" (part of the frame in view)");
    return strText;
}

bool CMorrowView::CompareMouseDown(Qt::MouseButton eButton, Qt::KeyboardModifiers mods, double x) {
    const double dHandle = std::lround(m_Compare.dWipe * m_nViewWidth);
    if (m_Compare.eMode != ECompareMode::Wipe || m_Compare.nReference < 0 ||
        eButton != Qt::LeftButton || mods != Qt::NoModifier ||
        std::fabs(x - dHandle) > kHandleReach)
        return false;
    m_Compare.bWipeDrag = true;
    return true;
}

bool CMorrowView::CompareMouseMove(double x) {
    if (m_Compare.bWipeDrag) {
        m_Compare.dWipe = m_nViewWidth > 0 ? std::clamp(x / m_nViewWidth, 0.0, 1.0) : 0.5;
        RepaintNow();
        return true;
    }
    // The cursor tells where the handle can be taken.
    const bool bNear = m_eDrag == EDrag::None && m_Compare.eMode == ECompareMode::Wipe &&
                       m_Compare.nReference >= 0 &&
                       std::fabs(x - std::lround(m_Compare.dWipe * m_nViewWidth)) <= kHandleReach;
    if (bNear != m_Compare.bHandleCursor && m_pGLWindow) {
        m_Compare.bHandleCursor = bNear;
        if (bNear)
            m_pGLWindow->setCursor(Qt::SplitHCursor);
        else
            m_pGLWindow->unsetCursor();
    }
    return false;
}

bool CMorrowView::CompareMouseUp() {
    if (!m_Compare.bWipeDrag)
        return false;
    m_Compare.bWipeDrag = false;
    return true;
}

// The drawing of CMorrowView's picture at its zoom, and the teaching overlay of the epipole.
#include <algorithm>
#include <cmath>

#include <GL/gl.h>

#include "image/ViewImage.h"
#include "ui/MorrowView.h"
#include "warp/Warp.h"

namespace {

// The seven segments (a to g) of the digits 0 to 9, bit 0 = a.
constexpr unsigned char kSegments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66,
                                         0x6d, 0x7d, 0x07, 0x7f, 0x6f};

// One character ('-' or a digit) as line segments in a box of w x 2w at (x, y) (bottom-left).
void DrawSegmentChar(char c, double x, double y, double w) {
    const unsigned nBits = c == '-' ? 0x40u : (c >= '0' && c <= '9') ? kSegments[c - '0'] : 0u;
    // Segment end points: a top, b upper right, c lower right, d bottom, e lower left,
    // f upper left, g middle.
    const double seg[7][4] = {{0, 2, 1, 2}, {1, 2, 1, 1}, {1, 1, 1, 0}, {0, 0, 1, 0},
                              {0, 0, 0, 1}, {0, 1, 0, 2}, {0, 1, 1, 1}};
    glBegin(GL_LINES);
    for (int i = 0; i < 7; ++i) {
        if (!(nBits & (1u << i)))
            continue;
        glVertex2d(x + seg[i][0] * w, y + seg[i][1] * w);
        glVertex2d(x + seg[i][2] * w, y + seg[i][3] * w);
    }
    glEnd();
}

// Bytes (nWidth x nHeight RGB, row 0 first) with their pixel (0, 0) at screen position (sx, sy),
// each pixel dScale screen pixels. The raster position starts valid at the corner and is moved
// from there, so that a picture whose corner lies outside the window is still drawn (clipped).
void DrawBytesAt(const unsigned char* pBytes, int nWidth, int nHeight, double sx, double sy,
                 double dScale) {
    glRasterPos2i(0, 0);
    glBitmap(0, 0, 0.0f, 0.0f, static_cast<GLfloat>(sx), static_cast<GLfloat>(sy), nullptr);
    glPixelZoom(static_cast<GLfloat>(dScale), static_cast<GLfloat>(dScale));
    glDrawPixels(nWidth, nHeight, GL_RGB, GL_UNSIGNED_BYTE, pBytes);
    glPixelZoom(1.0f, 1.0f);
}

// The marks of a moved camera over the source drawn at (dLeft, dBottom), dScale screen pixels
// per source pixel: the sheet boundaries through the epipole, the epipole and the zone number.
void DrawEpipoleMarks(const EpipoleInfo& info, int nW, int nH, double dLeft, double dBottom,
                      double dScale) {
    auto sx = [&](double x) { return dLeft + x * dScale; };
    auto sy = [&](double y) { return dBottom + y * dScale; };
    // The sheets meet at the rounded epipole: a vertical line through its column and a
    // horizontal one through its row, where they cross the source.
    glColor3ub(255, 220, 0);
    glBegin(GL_LINES);
    if (info.nEx >= 0 && info.nEx <= nW - 1) {
        glVertex2d(sx(info.nEx + 0.5), sy(0.0));
        glVertex2d(sx(info.nEx + 0.5), sy(nH));
    }
    if (info.nEy >= 0 && info.nEy <= nH - 1) {
        glVertex2d(sx(0.0), sy(info.nEy + 0.5));
        glVertex2d(sx(nW), sy(info.nEy + 0.5));
    }
    glEnd();
    // The epipole itself, a cross (green: the new camera in front of the source's, W > 0;
    // red: behind it); outside the source it is drawn at the border, toward where it is.
    double ex = info.bDegenerate ? (nW - 1) / 2.0 + info.e[0] : info.dX;
    double ey = info.bDegenerate ? (nH - 1) / 2.0 + info.e[1] : info.dY;
    if (!std::isfinite(ex))
        ex = ex > 0 ? nW : 0.0;
    if (!std::isfinite(ey))
        ey = ey > 0 ? nH : 0.0;
    const double px = sx(std::clamp(ex + 0.5, 0.0, double(nW)));
    const double py = sy(std::clamp(ey + 0.5, 0.0, double(nH)));
    if (info.dW > 0.0)
        glColor3ub(0, 255, 0);
    else
        glColor3ub(255, 40, 40);
    glBegin(GL_LINES);
    glVertex2d(px - 7, py - 7);
    glVertex2d(px + 7, py + 7);
    glVertex2d(px - 7, py + 7);
    glVertex2d(px + 7, py - 7);
    glEnd();
    // The zone number at the source's top-left corner.
    const QByteArray zone = QByteArray::number(info.nZone);
    const double w = 8.0;
    const double x0 = sx(0.0) + 1.0, y1 = sy(nH) - 1.0;
    glColor3ub(0, 0, 0); // a dark plate, so the digits read on any picture
    glRecti(int(x0), int(y1 - 2 * w - 6.0), int(x0 + zone.size() * (w + 4.0) + 5.0), int(y1));
    glColor3ub(255, 255, 255);
    for (int i = 0; i < zone.size(); ++i)
        DrawSegmentChar(zone[i], sx(0.0) + 4.0 + i * (w + 4.0), sy(nH) - 4.0 - 2 * w, w);
}

} // namespace

void CMorrowView::DrawPlaneImage(const unsigned char* pBytes, int nWidth, int nHeight, int nX0,
                                 int nY0, double dShiftX) const {
    if (!pBytes || nWidth <= 0 || nHeight <= 0)
        return;
    DrawBytesAt(pBytes, nWidth, nHeight, (nX0 - m_dOriginX) * m_dZoom + dShiftX,
                (nY0 - m_dOriginY) * m_dZoom, m_dZoom);
}

void CMorrowView::DrawEpipoleOverlay() const {
    const CViewImage* pSource = LiveSource();
    if (!pSource)
        return;
    const int nW = pSource->GetWidth(), nH = pSource->GetHeight();
    // Over the source itself when it is shown, otherwise over an inset of it in the top-right
    // corner (at most a third of the view, never magnified).
    double dScale = m_dZoom, dLeft = (0.0 - m_dOriginX) * m_dZoom,
           dBottom = (0.0 - m_dOriginY) * m_dZoom;
    const bool bInset = m_bLive || m_nDisplayMode != kDisplaySource;
    // Drawn over the picture: its pixels carry the same depth as the picture's.
    glDisable(GL_DEPTH_TEST);
    if (bInset) {
        dScale = std::min({1.0, m_nViewWidth / 3.0 / nW, m_nViewHeight / 3.0 / nH});
        dLeft = m_nViewWidth - 8.0 - nW * dScale;
        dBottom = m_nViewHeight - 8.0 - nH * dScale;
        if (m_SourceBytes.size() != static_cast<size_t>(nW) * nH * 3u) {
            m_SourceBytes.resize(static_cast<size_t>(nW) * nH * 3u);
            pSource->WriteDisplayBytes(m_SourceBytes.data());
        }
        DrawBytesAt(m_SourceBytes.data(), nW, nH, dLeft, dBottom, dScale);
    }
    auto sx = [&](double x) { return dLeft + x * dScale; };
    auto sy = [&](double y) { return dBottom + y * dScale; };

    glColor3ub(255, 255, 255);
    glBegin(GL_LINE_LOOP); // the source's outline
    glVertex2d(sx(0.0), sy(0.0));
    glVertex2d(sx(nW), sy(0.0));
    glVertex2d(sx(nW), sy(nH));
    glVertex2d(sx(0.0), sy(nH));
    glEnd();

    const EpipoleInfo info =
        ClassifyEpipole(pSource->GetP(), pSource->GetCOP(), m_NavPose.cop, nW - 1, nH - 1);
    const bool bMoved = !SamePose(m_NavPose, PoseOf(*pSource));
    if (bMoved) {
        DrawEpipoleMarks(info, nW, nH, dLeft, dBottom, dScale);
    }
    glEnable(GL_DEPTH_TEST);
}

/*
 * Builds a reference warped image by the plain route: a 200 x 200 source view and a new camera go
 * in, and an OracleResult holding the window, its samples and the posted messages comes out.
 * SetupWarp first warps the source border to size the window, fills it with a background sample
 * and records the geometry. TraverseZone then walks the source grid in the order the zone picks,
 * and each cell's two triangles go through WarpTriangle, which warps their vertices with WarpPixel
 * and fills their box with CPlainRaster. The move entry points open a CMessageScope before
 * classifying the epipole, so every message of the move lands in the result.
 */
#include "WarpOracle.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "framework/Services.h"
#include "math/Matrix.h"
#include "warp/PlainRaster.h"
#include "warp/Warp.h"

namespace {

constexpr int kSourceSide = 200;
constexpr int kSourceLast = 199;
// As the trailing values show, a fully cut window runs from trunc(-1023 - 1) = -1024 to trunc(1022
// + 1) = 1023, so WarpWindow gives 1023 + 1024 + 1 = 2048 columns, twice the half side.
constexpr double kMinBound = -(CViewImage::kMaxWarpSide / 2) + 1.0; // -1023
constexpr double kMaxBound = CViewImage::kMaxWarpSide / 2 - 2.0;    // 1022

// Every index below is y * 200 + x, so only a 200 x 200 source with samples is walked; any other
// source leaves the window at its background.
bool IsSourceUsable(const CViewImage& source) {
    return source.GetSamples() != nullptr && source.GetWidth() == kSourceSide &&
           source.GetHeight() == kSourceSide;
}

// The image being built: its camera and grid, and the plain engine over them.
class COracle {
public:
    // P and COP are copied, so the caller's arrays need not stay alive; result is held by
    // reference and must outlive the oracle.
    COracle(const double P[3][3], const double COP[3], OracleResult& result) : m_Result(result) {
        std::memcpy(m_P, P, sizeof m_P);
        std::memcpy(m_COP, COP, sizeof m_COP);
    }

    void SetupWarp(const CViewImage& source, int nZone, int ex, int ey);

private:
    OracleResult& m_Result;
    double m_P[3][3];
    double m_COP[3];
    int m_nWidth = 0, m_nHeight = 0;
    // Points into m_Result.samples once SetupWarp has sized it, and is null before that; the
    // vector must not be resized while triangles are filled.
    PixelSample* m_pSamples = nullptr;

    static bool WarpPixel(double u, double v, const double refP[3][3], const double desP[3][3],
                          const double refCOP[3], const double desCOP[3], double disparity,
                          double* outX, double* outY);
    void WarpTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int xOff, int yOff,
                      const CViewImage& reference);
    void TraverseXIncYInc(const CViewImage& s, int x0, int y0, int x1, int y1, int xo, int yo);
    void TraverseXDecYInc(const CViewImage& s, int x0, int y0, int x1, int y1, int xo, int yo);
    void TraverseXDecYDec(const CViewImage& s, int x0, int y0, int x1, int y1, int xo, int yo);
    void TraverseXIncYDec(const CViewImage& s, int x0, int y0, int x1, int y1, int xo, int yo);
    void TraverseZone(const CViewImage& source, int nZone, int ex, int ey, int xOff, int yOff);
    static void ComputeWarpBounds(const double srcP[3][3], const double newP[3][3],
                                  const double srcCOP[3], const double newCOP[3],
                                  const PixelSample* pSource, double* minX, double* maxX,
                                  double* minY, double* maxY);
    static bool WarpWindow(double minX, double maxX, double minY, double maxY, int* xOff, int* yOff,
                           int* nWidth, int* nHeight);
};

// Sends source pixel (u, v) to the new camera: the ray a*u + b*v + c + t*disparity (a, b, c the
// columns of refP, t the shift between the centres) is solved in the basis of desP's columns by
// Cramer's rule, so the cross products give the numerators X and Y and the denominator D. Example:
// both cameras are the identity with one centre, u = 3, v = 4; then kx, ky and kw are the unit
// axes, X = 3, Y = 4, D = 1, and the result is (3, 4).
bool COracle::WarpPixel(double u, double v, const double refP[3][3], const double desP[3][3],
                        const double refCOP[3], const double desCOP[3], double disparity,
                        double* outX, double* outY) {
    const double ar[3] = {refP[0][0], refP[1][0], refP[2][0]};
    const double br[3] = {refP[0][1], refP[1][1], refP[2][1]};
    const double cr[3] = {refP[0][2], refP[1][2], refP[2][2]};
    const double ad[3] = {desP[0][0], desP[1][0], desP[2][0]};
    const double bd[3] = {desP[0][1], desP[1][1], desP[2][1]};
    const double cd[3] = {desP[0][2], desP[1][2], desP[2][2]};

    CMatrix matrix;
    double kx[3], ky[3], kw[3];
    matrix.CrossProduct(bd, cd, kx);
    matrix.CrossProduct(cd, ad, ky);
    matrix.CrossProduct(ad, bd, kw);
    const double t[3] = {refCOP[0] - desCOP[0], refCOP[1] - desCOP[1], refCOP[2] - desCOP[2]};

    // The grouping of these sums fixes the order of the rounded additions; regrouping them can
    // change the last bits of X, Y and D, and with them the bytes of the image.
    const double X = ((matrix.DotProduct(ar, kx) * u + matrix.DotProduct(br, kx) * v) +
                      matrix.DotProduct(cr, kx)) +
                     matrix.DotProduct(t, kx) * disparity;
    const double Y = ((matrix.DotProduct(ar, ky) * u + matrix.DotProduct(br, ky) * v) +
                      matrix.DotProduct(cr, ky)) +
                     matrix.DotProduct(t, ky) * disparity;
    const double D = ((matrix.DotProduct(ar, kw) * u + matrix.DotProduct(br, kw) * v) +
                      matrix.DotProduct(cr, kw)) +
                     matrix.DotProduct(t, kw) * disparity;

    // Both outputs are NaN on every false return, so a caller never reads stale values.
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    *outX = dNaN;
    *outY = dNaN;
    // A denominator of size 1e-20 or less leaves no finite position, so the pixel is refused.
    if (std::fabs(D) <= 1e-20) {
        MORROW_ASSERT(std::fabs(D) > 1e-20);
        return false;
    }
    // dFront is the determinant of desP's columns; D having the same sign means the ray's
    // component along cd is positive, so the point lies in front of the new camera. Points behind
    // it are refused, not mirrored.
    const double dFront = matrix.DotProduct(cd, kw);
    const bool bInFront = (D > 0.0 && dFront > 0.0) || (D < 0.0 && dFront < 0.0);
    if (!bInFront)
        return false;
    const double dX = X / D;
    const double dY = Y / D;
    // A small D that passed the test above can still push the quotients to infinity.
    if (!std::isfinite(dX) || !std::isfinite(dY))
        return false;
    *outX = dX;
    *outY = dY;
    return true;
}

// Warps one triangle of source grid positions and fills the window pixels that its box covers; the
// three samples carry colour and disparity into the fill.
void COracle::WarpTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int xOff, int yOff,
                           const CViewImage& reference) {
    const PixelSample* pRef = reference.GetSamples();
    const PixelSample& s1 = pRef[y1 * kSourceSide + x1];
    const PixelSample& s2 = pRef[y2 * kSourceSide + x2];
    const PixelSample& s3 = pRef[y3 * kSourceSide + x3];

    double X1, Y1, X2, Y2, X3, Y3;
    const bool bOk1 =
        WarpPixel(x1, y1, reference.GetP(), m_P, reference.GetCOP(), m_COP, s1.disparity, &X1, &Y1);
    const bool bOk2 =
        WarpPixel(x2, y2, reference.GetP(), m_P, reference.GetCOP(), m_COP, s2.disparity, &X2, &Y2);
    const bool bOk3 =
        WarpPixel(x3, y3, reference.GetP(), m_P, reference.GetCOP(), m_COP, s3.disparity, &X3, &Y3);
    // One vertex that cannot be warped drops the whole triangle.
    if (!bOk1 || !bOk2 || !bOk3)
        return;

    CMatrix matrix;
    // A zero result from IsTriangleLargeEnough drops the triangle before any fill.
    if (matrix.IsTriangleLargeEnough(X1, Y1, X2, Y2, X3, Y3) == 0)
        return;

    double dMinX = X1 < X2 ? X1 : X2;
    double dMaxX = X1 > X2 ? X1 : X2;
    double dMinY = Y1 < Y2 ? Y1 : Y2;
    double dMaxY = Y1 > Y2 ? Y1 : Y2;
    const double minX = dMinX < X3 ? dMinX : X3;
    const double maxX = dMaxX > X3 ? dMaxX : X3;
    const double minY = dMinY < Y3 ? dMinY : Y3;
    const double maxY = dMaxY > Y3 ? dMaxY : Y3;

    // The box trunc(min - 0.5) .. trunc(max + 1.0), clipped to the window.
    const int nWindowX1 = xOff + m_nWidth - 1;
    const int nWindowY1 = yOff + m_nHeight - 1;
    // Worked box: X from 10.2 to 12.8 in a window with xOff -5 and width 40 gives dXs 9.7 and dXe
    // 13.8, both inside -5..34, hence xs 9 and xe 13.
    double dXs = minX - 0.5, dXe = maxX + 1.0, dYs = minY - 0.5, dYe = maxY + 1.0;
    // The test runs on the unclipped box, so a triangle wholly outside the window is skipped and
    // only one that overlaps it is clipped.
    if (dXs > nWindowX1 || dXe < xOff || dYs > nWindowY1 || dYe < yOff)
        return;
    if (dXs < xOff)
        dXs = xOff;
    if (dXe > nWindowX1)
        dXe = nWindowX1;
    if (dYs < yOff)
        dYs = yOff;
    if (dYe > nWindowY1)
        dYe = nWindowY1;
    // The cast truncates toward zero, so a negative start such as -3.7 becomes -3, not -4.
    const int xs = static_cast<int>(dXs), xe = static_cast<int>(dXe);
    const int ys = static_cast<int>(dYs), ye = static_cast<int>(dYe);

    // Every position of the box, the plain way.
    const CPlainRaster plain{m_pSamples, m_nWidth, m_nHeight, xOff, yOff, nullptr};
    plain.Fill(WarpedTriangle{X1, Y1, X2, Y2, X3, Y3, &s1, &s2, &s3}, xs, xe, ys, ye);
}

// Walks the cells of [x0, x1) by [y0, y1) with columns in the outer loop and x and y both rising.
// Each cell gives two triangles: the first holds the corner visited first, (x, y), and the second
// the corner visited last, (x + 1, y + 1), split along the diagonal joining the other two corners.
// The three walks below keep this pattern mirrored, so the diagonal flips with the direction.
void COracle::TraverseXIncYInc(const CViewImage& s, int x0, int y0, int x1, int y1, int xo,
                               int yo) {
    // A range of zero width or height has no cells.
    if (x0 == x1 || y0 == y1)
        return;
    for (int x = x0; x <= x1 - 1; ++x) {
        for (int y = y0; y <= y1 - 1; ++y) {
            WarpTriangle(x, y, x + 1, y, x, y + 1, xo, yo, s);
            WarpTriangle(x, y + 1, x + 1, y, x + 1, y + 1, xo, yo, s);
        }
    }
}

// x falls from x1 to x0 + 1 over cells [x - 1, x], split from (x - 1, y) to (x, y + 1).
void COracle::TraverseXDecYInc(const CViewImage& s, int x0, int y0, int x1, int y1, int xo,
                               int yo) {
    if (x0 == x1 || y0 == y1)
        return;
    for (int x = x1; x >= x0 + 1; --x) {
        for (int y = y0; y <= y1 - 1; ++y) {
            WarpTriangle(x, y, x - 1, y, x, y + 1, xo, yo, s);
            WarpTriangle(x - 1, y, x, y + 1, x - 1, y + 1, xo, yo, s);
        }
    }
}

// Both fall, over cells [x - 1, x] by [y - 1, y], split from (x - 1, y) to (x, y - 1).
void COracle::TraverseXDecYDec(const CViewImage& s, int x0, int y0, int x1, int y1, int xo,
                               int yo) {
    if (x0 == x1 || y0 == y1)
        return;
    for (int x = x1; x >= x0 + 1; --x) {
        for (int y = y1; y >= y0 + 1; --y) {
            WarpTriangle(x, y, x - 1, y, x, y - 1, xo, yo, s);
            WarpTriangle(x - 1, y, x, y - 1, x - 1, y - 1, xo, yo, s);
        }
    }
}

// x rises and y falls from y1, split from (x, y - 1) to (x + 1, y).
void COracle::TraverseXIncYDec(const CViewImage& s, int x0, int y0, int x1, int y1, int xo,
                               int yo) {
    if (x0 == x1 || y0 == y1)
        return;
    for (int x = x0; x <= x1 - 1; ++x) {
        for (int y = y1; y >= y0 + 1; --y) {
            WarpTriangle(x, y, x, y - 1, x + 1, y, xo, yo, s);
            WarpTriangle(x, y - 1, x + 1, y, x + 1, y - 1, xo, yo, s);
        }
    }
}

// Splits the grid at the epipole column ex, the row ey or both, and walks each part in a fixed
// direction. Along a split axis, positive zones move toward the split line and negative zones away
// from it; the other axis keeps one direction for the whole zone. Parts share their dividing line
// but no cells: for zone 5 with ex = ey = 100 the parts hold 100*100 + 99*100 + 99*99 + 100*99 =
// 39601 = 199*199 cells, each of them once.
void COracle::TraverseZone(const CViewImage& s, int nZone, int ex, int ey, int xo, int yo) {
    // Clamping makes an epipole off the source split the grid at its edge: ex = 250 becomes 199
    // and leaves the part right of it empty.
    if (ex < 0)
        ex = 0;
    if (ex > kSourceLast)
        ex = kSourceLast;
    if (ey < 0)
        ey = 0;
    if (ey > kSourceLast)
        ey = kSourceLast;
    const int L = kSourceLast;
    switch (nZone) {
    case 1:
        TraverseXDecYInc(s, 0, 0, L, L, xo, yo);
        break;
    case 2:
        TraverseXIncYInc(s, 0, 0, ex, L, xo, yo);
        TraverseXDecYInc(s, ex, 0, L, L, xo, yo);
        break;
    case 3:
        TraverseXIncYInc(s, 0, 0, L, L, xo, yo);
        break;
    case 4:
        TraverseXDecYDec(s, 0, ey, L, L, xo, yo);
        TraverseXDecYInc(s, 0, 0, L, ey, xo, yo);
        break;
    case 5:
        TraverseXIncYInc(s, 0, 0, ex, ey, xo, yo);
        TraverseXDecYInc(s, ex, 0, L, ey, xo, yo);
        TraverseXDecYDec(s, ex, ey, L, L, xo, yo);
        TraverseXIncYDec(s, 0, ey, ex, L, xo, yo);
        break;
    case 6:
        TraverseXIncYDec(s, 0, ey, L, L, xo, yo);
        TraverseXIncYInc(s, 0, 0, L, ey, xo, yo);
        break;
    case 7:
        TraverseXDecYDec(s, 0, 0, L, L, xo, yo);
        break;
    case 8:
        TraverseXDecYDec(s, ex, 0, L, L, xo, yo);
        TraverseXIncYDec(s, 0, 0, ex, L, xo, yo);
        break;
    case 9:
        TraverseXIncYDec(s, 0, 0, L, L, xo, yo);
        break;
    case -1:
        TraverseXIncYDec(s, 0, 0, L, L, xo, yo);
        break;
    case -2:
        TraverseXDecYDec(s, 0, 0, ex, L, xo, yo);
        TraverseXIncYDec(s, ex, 0, L, L, xo, yo);
        break;
    case -3:
        TraverseXDecYDec(s, 0, 0, L, L, xo, yo);
        break;
    case -4:
        TraverseXIncYInc(s, 0, ey, L, L, xo, yo);
        TraverseXIncYDec(s, 0, 0, L, ey, xo, yo);
        break;
    case -5:
        TraverseXDecYDec(s, 0, 0, ex, ey, xo, yo);
        TraverseXIncYDec(s, ex, 0, L, ey, xo, yo);
        TraverseXIncYInc(s, ex, ey, L, L, xo, yo);
        TraverseXDecYInc(s, 0, ey, ex, L, xo, yo);
        break;
    case -6:
        TraverseXDecYInc(s, 0, ey, L, L, xo, yo);
        TraverseXDecYDec(s, 0, 0, L, ey, xo, yo);
        break;
    case -7:
        TraverseXIncYInc(s, 0, 0, L, L, xo, yo);
        break;
    case -8:
        TraverseXIncYInc(s, ex, 0, L, L, xo, yo);
        TraverseXDecYInc(s, 0, 0, ex, L, xo, yo);
        break;
    case -9:
        TraverseXDecYInc(s, 0, 0, L, L, xo, yo);
        break;
    // An unknown id posts a message and walks nothing, so the window keeps its background.
    default:
        ShowMessageBox("Wrong Zone id");
        break;
    }
}

// Sizes the warp from the four border lines of the source only, leaving out pixels that fail
// WarpPixel; interior pixels that land further out are clipped later by WarpTriangle. The extremes
// start at 0, so the box always holds the origin; corners are visited twice, which min and max
// absorb.
void COracle::ComputeWarpBounds(const double srcP[3][3], const double newP[3][3],
                                const double srcCOP[3], const double newCOP[3],
                                const PixelSample* pSource, double* minX, double* maxX,
                                double* minY, double* maxY) {
    double dMinX = 0.0, dMaxX = 0.0, dMinY = 0.0, dMaxY = 0.0;
    auto warpBorder = [&](int x, int y) {
        double X, Y;
        if (!WarpPixel(x, y, srcP, newP, srcCOP, newCOP, pSource[y * kSourceSide + x].disparity, &X,
                       &Y))
            return;
        if (X < dMinX)
            dMinX = X;
        if (X > dMaxX)
            dMaxX = X;
        if (Y < dMinY)
            dMinY = Y;
        if (Y > dMaxY)
            dMaxY = Y;
    };
    for (int x = 0; x <= kSourceLast; ++x)
        warpBorder(x, 0);
    for (int y = 0; y <= kSourceLast; ++y)
        warpBorder(0, y);
    for (int x = 0; x <= kSourceLast; ++x)
        warpBorder(x, kSourceLast);
    for (int y = 0; y <= kSourceLast; ++y)
        warpBorder(kSourceLast, y);
    *minX = dMinX;
    *maxX = dMaxX;
    *minY = dMinY;
    *maxY = dMaxY;
}

// The tests are written as !(a <= 0) so that NaN also becomes 0. The result is true when any side
// is cut. Example: minX -3.4 and maxX 250.6 give xOff = trunc(-4.4) = -4 and xHi = trunc(251.6) =
// 251, so the width is 256.
bool COracle::WarpWindow(double minX, double maxX, double minY, double maxY, int* xOff, int* yOff,
                         int* nWidth, int* nHeight) {
    if (!(minX <= 0.0))
        minX = 0.0;
    if (!(maxX >= 0.0))
        maxX = 0.0;
    if (!(minY <= 0.0))
        minY = 0.0;
    if (!(maxY >= 0.0))
        maxY = 0.0;
    bool bCut = false;
    if (minX < kMinBound) {
        minX = kMinBound;
        bCut = true;
    }
    if (maxX > kMaxBound) {
        maxX = kMaxBound;
        bCut = true;
    }
    if (minY < kMinBound) {
        minY = kMinBound;
        bCut = true;
    }
    if (maxY > kMaxBound) {
        maxY = kMaxBound;
        bCut = true;
    }
    *xOff = static_cast<int>(minX - 1.0);
    *yOff = static_cast<int>(minY - 1.0);
    const int xHi = static_cast<int>(maxX + 1.0);
    const int yHi = static_cast<int>(maxY + 1.0);
    *nWidth = xHi - *xOff + 1;
    *nHeight = yHi - *yOff + 1;
    return bCut;
}

// An unusable source keeps the bounds at 0..0, which gives xOff = yOff = -1 and a 3 x 3 window of
// background. The cut message is posted before the walk, so it comes before any message the
// triangles raise.
void COracle::SetupWarp(const CViewImage& source, int nZone, int ex, int ey) {
    const bool bSourceUsable = IsSourceUsable(source);
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
    if (bSourceUsable)
        ComputeWarpBounds(source.GetP(), m_P, source.GetCOP(), m_COP, source.GetSamples(), &minX,
                          &maxX, &minY, &maxY);
    int xOff, yOff;
    const bool bCut = WarpWindow(minX, maxX, minY, maxY, &xOff, &yOff, &m_nWidth, &m_nHeight);

    // Every pixel that no triangle reaches keeps this sample.
    m_Result.samples.assign(static_cast<size_t>(m_nWidth) * m_nHeight,
                            PixelSample{0.0, 0.0, 0.0, 1.0});
    // Taken after assign, because assign may reallocate.
    m_pSamples = m_Result.samples.data();
    m_Result.nWidth = m_nWidth;
    m_Result.nHeight = m_nHeight;
    m_Result.nZone = nZone;
    m_Result.nEx = ex;
    m_Result.nEy = ey;
    m_Result.nXOff = xOff;
    m_Result.nYOff = yOff;
    m_Result.bCut = bCut;
    std::memcpy(m_Result.newP, m_P, sizeof m_P);
    std::memcpy(m_Result.newCOP, m_COP, sizeof m_COP);

    if (bCut) {
        char szText[160];
        std::snprintf(szText, sizeof szText,
                      "The warped image is too large and has been cut to %d x %d pixels.", m_nWidth,
                      m_nHeight);
        ShowMessageBox(szText);
    }
    if (!bSourceUsable)
        return;
    TraverseZone(source, nZone, ex, ey, xOff, yOff);
}

// A 3 x 3 matrix in row-pointer form over local storage.
struct CRows {
    double m[3][3] = {};
    double* p[3] = {m[0], m[1], m[2]};
};

// Copies every entry of the caller's scope after the oracle has run, so messages posted earlier in
// the move, from the classification on, are included; the messages already in result are replaced.
void RunMove(const CViewImage& source, const double newP[3][3], const double newCOP[3],
             const EpipoleInfo& info, CMessageScope& scope, OracleResult& result) {
    result.dW = info.dW;
    result.bDegenerate = info.bDegenerate;
    COracle oracle(newP, newCOP, result);
    oracle.SetupWarp(source, info.nZone, info.nEx, info.nEy);
    result.messages.clear();
    for (const CMessageScope::Entry& entry : scope.GetEntries())
        result.messages.push_back({entry.strText, entry.nCount});
}

} // namespace

// No scope and no epipole here: the caller supplies the zone and the epipole and must catch the
// messages itself, and result's messages, dW and bDegenerate stay as they were.
void OracleSetupWarp(const CViewImage& source, const double newP[3][3], const double newCOP[3],
                     int nZone, int ex, int ey, OracleResult& result) {
    COracle oracle(newP, newCOP, result);
    oracle.SetupWarp(source, nZone, ex, ey);
}

// The new camera is the source's P turned by R (new P = R * P) at the given position; the scope
// opens first, so everything posted during the move is caught.
void OracleFreeMove(double rotX, double rotY, double rotZ, const double position[3],
                    const CViewImage& source, OracleResult& result) {
    CMessageScope scope;
    CRows r, srcP, newP;
    BuildRotation(rotX, rotY, rotZ, r.m);
    std::memcpy(srcP.m, source.GetP(), sizeof srcP.m);
    CMatrix matrix;
    matrix.Multiply(r.p, srcP.p, newP.p, 3, 3, 3);
    const EpipoleInfo info =
        ClassifyEpipole(source.GetP(), source.GetCOP(), position, kSourceLast, kSourceLast);
    RunMove(source, newP.m, position, info, scope, result);
}

// Unlike the free move, P is multiplied by the inverse of R and the centre comes from
// ComputeFocusCOP; the epipole is classified from that centre before the camera is built.
void OracleFocusMove(double rotX, double rotY, double rotZ, double zoom, const CViewImage& source,
                     OracleResult& result) {
    CMessageScope scope;
    CRows r, inverse, srcP, newP;
    BuildRotation(rotX, rotY, rotZ, r.m);
    double newCOP[3];
    ComputeFocusCOP(rotX, rotY, rotZ, zoom, source, newCOP);
    const EpipoleInfo info =
        ClassifyEpipole(source.GetP(), source.GetCOP(), newCOP, kSourceLast, kSourceLast);
    std::memcpy(srcP.m, source.GetP(), sizeof srcP.m);
    CMatrix matrix;
    matrix.Invert(r.p, inverse.p, 3);
    matrix.Multiply(inverse.p, srcP.p, newP.p, 3, 3, 3);
    RunMove(source, newP.m, newCOP, info, scope, result);
}

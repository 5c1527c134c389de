// The layer of one view: every source pixel warped once into fixed point, then the cells drawn
// as triangles on a watertight raster in the view's occlusion-compatible order.
//
// The raster: corners snapped to 1/256 of a position (so a corner that lands on a position
// centre, as rectified data and fractional moves often give, is exactly on it), half-space edge
// functions in 64-bit integers, and the top-left rule on edges, so a position on an edge two
// triangles share is drawn by exactly one of them. Threads draw bands of rows of the window,
// each all the triangles reaching its band in the same order, so the layer does not depend on
// the thread count.
#include "synth/SynthParts.h"
#include "synth/Synthesis.h"
#include "synth/ViewLayerRaster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>

#include "image/ViewImage.h"
#include "warp/Warp.h"

namespace synth {
namespace {

// Coordinates beyond this many positions from the window are not drawn (their triangles are
// skipped): it keeps the edge functions' products inside 64 bits.
constexpr double kMaxCoordinate = 1 << 20;

// The camera terms of the warping equation for one view and the target.
struct WarpTerms {
    double M[3][3]; // P_target^-1 P_view
    double e[3];    // P_target^-1 (C_view - C_target)
    double dInvK;   // 1 / (c_t . n_t): target disparity = delta / (h2 k_t)
    double dScale;  // sqrt(|a_v x b_v| / |a_t x b_t|): magnification = dScale / h2
};

double CrossNorm(const double P[3][3], double* pDot) {
    const double a[3] = {P[0][0], P[1][0], P[2][0]}, b[3] = {P[0][1], P[1][1], P[2][1]};
    const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                         a[0] * b[1] - a[1] * b[0]};
    const double dNorm = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (pDot)
        *pDot = std::fabs(n[0] * P[0][2] + n[1] * P[1][2] + n[2] * P[2][2]) / dNorm;
    return dNorm;
}

bool MakeWarpTerms(const CViewImage& view, const double cop[3], const double P[3][3],
                   WarpTerms& terms) {
    double inv[3][3];
    if (!Invert3(P, inv))
        return false;
    const auto srcP = view.GetP();
    const double* srcCOP = view.GetCOP();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            terms.M[i][j] =
                inv[i][0] * srcP[0][j] + inv[i][1] * srcP[1][j] + inv[i][2] * srcP[2][j];
        terms.e[i] = inv[i][0] * (srcCOP[0] - cop[0]) + inv[i][1] * (srcCOP[1] - cop[1]) +
                     inv[i][2] * (srcCOP[2] - cop[2]);
    }
    double dK = 0.0;
    const double dTargetArea = CrossNorm(P, &dK);
    const double dViewArea = CrossNorm(srcP, nullptr);
    if (!(dK > 0.0) || !(dTargetArea > 0.0) || !std::isfinite(dViewArea))
        return false;
    terms.dInvK = 1.0 / dK;
    terms.dScale = std::sqrt(dViewArea / dTargetArea);
    return true;
}

// A plane coordinate in fixed point: the nearest 1/256 (halves away from zero), the same for
// every pixel that lands there, so corners on a position centre are exactly on it.
inline std::int32_t Snap(double d) {
    const double f = d * 256.0;
    return static_cast<std::int32_t>(f >= 0.0 ? f + 0.5 : f - 0.5);
}

// True when the disparities of two neighbours differ by more than fJump of the larger.
inline bool IsJump(double a, double b, float fJump) {
    return std::fabs(a - b) > fJump * std::max(a, b);
}

// Rows nRow0..nRow1-1 of the view warped: corners, and the band of window rows each row reaches.
void WarpRows(const CViewImage& view, const WarpTerms& t, int nX0, int nY0,
              const SynthOptions& options, long nRow0, long nRow1, SynthVertex* pVertices,
              int* pRowMinY, int* pRowMaxY) {
    const int W = view.GetWidth(), H = view.GetHeight();
    const PixelSample* pSamples = view.GetSamples();
    const int R = options.nEdgeRadius;
    // A pixel is on a depth edge when it differs from a neighbour (4-neighbourhood) by a jump;
    // a larger radius widens that to the pixels within R - 1 of such a pixel.
    auto jumpAt = [&](int x, int y) {
        const PixelSample* p = pSamples + static_cast<long>(y) * W + x;
        const double d = p->disparity;
        return (x > 0 && IsJump(d, p[-1].disparity, options.fEdgeJump)) ||
               (x + 1 < W && IsJump(d, p[1].disparity, options.fEdgeJump)) ||
               (y > 0 && IsJump(d, p[-W].disparity, options.fEdgeJump)) ||
               (y + 1 < H && IsJump(d, p[W].disparity, options.fEdgeJump));
    };
    auto nearEdge = [&](int x, int y) {
        if (R == 1)
            return jumpAt(x, y);
        for (int j = std::max(0, y - R + 1); j <= std::min(H - 1, y + R - 1); ++j) {
            for (int i = std::max(0, x - R + 1); i <= std::min(W - 1, x + R - 1); ++i) {
                if (jumpAt(i, j))
                    return true;
            }
        }
        return false;
    };
    for (long y = nRow0; y < nRow1; ++y) {
        int nMinY = std::numeric_limits<int>::max(), nMaxY = std::numeric_limits<int>::min();
        for (int x = 0; x < W; ++x) {
            const PixelSample& s = pSamples[y * W + x];
            SynthVertex& v = pVertices[y * W + x];
            v.X = kInvalidCorner;
            const double d = s.disparity;
            const double h0 = t.M[0][0] * x + t.M[0][1] * y + t.M[0][2] + d * t.e[0];
            const double h1 = t.M[1][0] * x + t.M[1][1] * y + t.M[1][2] + d * t.e[1];
            const double h2 = t.M[2][0] * x + t.M[2][1] * y + t.M[2][2] + d * t.e[2];
            if (!(d >= 0.0) || !std::isfinite(d) || !(h2 > 0.0))
                continue;
            const double dInvH2 = 1.0 / h2;
            const double px = h0 * dInvH2 - nX0, py = h1 * dInvH2 - nY0;
            if (!(std::fabs(px) < kMaxCoordinate) || !(std::fabs(py) < kMaxCoordinate))
                continue;
            v.X = Snap(px);
            v.Y = Snap(py);
            v.q = static_cast<float>(d * dInvH2 * t.dInvK);
            v.m = static_cast<float>(t.dScale * dInvH2);
            v.r = static_cast<float>(s.red);
            v.g = static_cast<float>(s.green);
            v.b = static_cast<float>(s.blue);
            v.u = static_cast<float>(x);
            v.v = static_cast<float>(y);
            v.w = R > 0 && options.fEdgeWeight != 1.0f && nearEdge(x, static_cast<int>(y))
                      ? options.fEdgeWeight
                      : 1.0f;
            nMinY = std::min(nMinY, v.Y);
            nMaxY = std::max(nMaxY, v.Y);
        }
        pRowMinY[y] = nMinY;
        pRowMaxY[y] = nMaxY;
    }
}

// True when the step from disparity b to c is a depth edge: larger than fJump of the larger
// value and more than twice the smaller of the steps beside it (a to b, c to d; negative when
// the pixel is missing), so that a slanted surface, whose steps grow smoothly, has none.
inline bool IsDepthEdge(double a, double b, double c, double d, float fJump) {
    const double dStep = std::fabs(c - b);
    if (!(dStep > fJump * std::max(b, c)))
        return false;
    const double dBefore = a >= 0.0 ? std::fabs(b - a) : dStep;
    const double dAfter = d >= 0.0 ? std::fabs(d - c) : dStep;
    return dStep > 2.0 * std::min(dBefore, dAfter);
}

// The depth edges of rows nRow0..nRow1-1: bit 0 between a pixel and its right neighbour, bit 1
// between it and the pixel above.
void FindJumps(const CViewImage& view, const SynthOptions& options, long nRow0, long nRow1,
               unsigned char* pJumps) {
    const int W = view.GetWidth(), H = view.GetHeight();
    const PixelSample* pSamples = view.GetSamples();
    auto at = [&](long x, long y) {
        return x >= 0 && y >= 0 && x < W && y < H ? pSamples[y * W + x].disparity : -1.0;
    };
    for (long y = nRow0; y < nRow1; ++y) {
        for (long x = 0; x < W; ++x) {
            unsigned char n = 0;
            const double d = at(x, y);
            if (x + 1 < W &&
                IsDepthEdge(at(x - 1, y), d, at(x + 1, y), at(x + 2, y), options.fEdgeJump))
                n |= 1;
            if (y + 1 < H &&
                IsDepthEdge(at(x, y - 1), d, at(x, y + 1), at(x, y + 2), options.fEdgeJump))
                n |= 2;
            pJumps[y * W + x] = n;
        }
    }
}

// The raster's work on the cell rows nRow0..nRow1-1: the positions of the window inside each
// cell's box, as the estimate the budget is held against.
long long EstimateCost(const SynthVertex* pV, int W, long nRow0, long nRow1, int nWidth,
                       int nHeight) {
    long long nCost = 0;
    for (long y = nRow0; y < nRow1; ++y) {
        for (int x = 0; x + 1 < W; ++x) {
            const SynthVertex* c[4] = {pV + y * W + x, pV + y * W + x + 1, pV + (y + 1) * W + x,
                                       pV + (y + 1) * W + x + 1};
            std::int32_t nMinX = c[0]->X, nMaxX = c[0]->X, nMinY = c[0]->Y, nMaxY = c[0]->Y;
            bool bValid = true;
            for (const SynthVertex* v : c) {
                bValid = bValid && v->X != kInvalidCorner;
                nMinX = std::min(nMinX, v->X), nMaxX = std::max(nMaxX, v->X);
                nMinY = std::min(nMinY, v->Y), nMaxY = std::max(nMaxY, v->Y);
            }
            if (!bValid)
                continue;
            const long long w = std::min(nMaxX >> 8, nWidth - 1) - std::max((nMinX + 255) >> 8, 0);
            const long long h = std::min(nMaxY >> 8, nHeight - 1) - std::max((nMinY + 255) >> 8, 0);
            if (w >= 0 && h >= 0)
                nCost += (w + 1) * (h + 1);
        }
    }
    return nCost;
}

// The cell rows (lower pixel row) whose triangles may reach window rows nBand0..nBand1-1.
std::vector<int> BandCellRows(const std::vector<int>& rowMinY, const std::vector<int>& rowMaxY,
                              int nBand0, int nBand1) {
    std::vector<int> rows;
    const long nLo = static_cast<long>(nBand0) * 256, nHi = static_cast<long>(nBand1 - 1) * 256;
    for (size_t r = 0; r + 1 < rowMinY.size(); ++r) {
        const long nMin = std::min(rowMinY[r], rowMinY[r + 1]);
        const long nMax = std::max(rowMaxY[r], rowMaxY[r + 1]);
        if (nMin <= nHi && nMax >= nLo)
            rows.push_back(static_cast<int>(r));
    }
    return rows;
}

// The cells of one quadrant that reach the band, in the quadrant's order.
void DrawQuadrant(const CellQuadrant& quad, const std::vector<int>& rows, int W,
                  const SynthVertex* pV, const unsigned char* pJumps, CTriangleRaster& raster) {
    const auto lo = std::lower_bound(rows.begin(), rows.end(), quad.cy0) - rows.begin();
    const auto hi = std::lower_bound(rows.begin(), rows.end(), quad.cy1) - rows.begin();
    if (lo >= hi)
        return;
    const int sx = quad.bXInc ? 1 : -1;
    const long sy = quad.bYInc ? W : -static_cast<long>(W);
    for (int c = 0; c < quad.cx1 - quad.cx0; ++c) {
        // The corner of the cell farthest along the walk's start: x for an increasing walk is the
        // cell's left column, for a decreasing one its right column.
        const int x = quad.bXInc ? quad.cx0 + c : quad.cx1 - c;
        for (long k = 0; k < hi - lo; ++k) {
            const int r = rows[quad.bYInc ? lo + k : hi - 1 - k];
            const int y = quad.bYInc ? r : r + 1;
            const SynthVertex* s = pV + static_cast<long>(y) * W + x;
            // The cell's jumps: bottom and left edges from its lower-left pixel, the top edge
            // from the pixel above that, the right edge from the pixel right of it.
            const long ll =
                static_cast<long>(quad.bYInc ? y : y - 1) * W + (quad.bXInc ? x : x - 1);
            const bool bJump =
                ((pJumps[ll] & 3) | (pJumps[ll + W] & 1) | (pJumps[ll + 1] & 2)) != 0;
            raster.DrawCell(s[0], s[sx], s[sy], s[sx + sy], bJump);
        }
    }
}

} // namespace
} // namespace synth

bool WarpViewLayer(const CViewImage& view, const double cop[3], const double P[3][3], int nX0,
                   int nY0, int nWidth, int nHeight, const SynthOptions& options, SynthLayer& layer,
                   SynthViewReport& viewReport, SynthReport& report) {
    using namespace synth;
    layer = SynthLayer();
    viewReport = SynthViewReport();
    WarpTerms terms;
    if (!IsWarpableSource(view) || nWidth < 1 || nHeight < 1 ||
        nWidth > CViewImage::kMaxWindowSide || nHeight > CViewImage::kMaxWindowSide ||
        static_cast<long>(nWidth) * nHeight > CViewImage::kMaxWindowArea ||
        !MakeWarpTerms(view, cop, P, terms)) {
        report.bBadInput = true;
        return false;
    }
    const int W = view.GetWidth(), H = view.GetHeight();
    const CellOrder order = ComputeCellOrder(view.GetP(), view.GetCOP(), cop, W, H);
    viewReport.ex = order.ex;
    viewReport.ey = order.ey;
    viewReport.dW = order.dW;
    viewReport.bAtInfinity = order.bAtInfinity;
    viewReport.bTowards = order.bTowards;
    viewReport.nSplitX = order.nSplitX;
    viewReport.nSplitY = order.nSplitY;

    const long nPositions = static_cast<long>(nWidth) * nHeight;
    std::vector<SynthVertex> vertices;
    std::vector<int> rowMinY, rowMaxY;
    std::vector<unsigned char> jumps;
    try {
        vertices.resize(static_cast<size_t>(W) * H);
        jumps.resize(static_cast<size_t>(W) * H);
        rowMinY.resize(H);
        rowMaxY.resize(H);
        layer.rgb.assign(static_cast<size_t>(nPositions) * 3, 0.0f);
        layer.depth.assign(nPositions, std::numeric_limits<float>::quiet_NaN());
        layer.stretch.assign(nPositions, 0.0f);
        layer.weight.assign(nPositions, 0.0f);
    } catch (const std::bad_alloc&) {
        layer = SynthLayer();
        report.bOutOfMemory = true;
        return false;
    }
    layer.nWidth = nWidth;
    layer.nHeight = nHeight;
    const unsigned nThreads = SynthThreadCount(options);
    ParallelShares(nThreads, H, [&](long r0, long r1) {
        WarpRows(view, terms, nX0, nY0, options, r0, r1, vertices.data(), rowMinY.data(),
                 rowMaxY.data());
        FindJumps(view, options, r0, r1, jumps.data());
    });

    if (options.nBudget > 0) {
        std::atomic<long long> nCost{0};
        ParallelShares(nThreads, H - 1, [&](long r0, long r1) {
            nCost += EstimateCost(vertices.data(), W, r0, r1, nWidth, nHeight);
        });
        if (nCost > options.nBudget) {
            layer = SynthLayer();
            report.bTooCostly = true;
            return false;
        }
    }
    ParallelShares(nThreads, nHeight, [&](long b0, long b1) {
        const std::vector<int> rows =
            BandCellRows(rowMinY, rowMaxY, static_cast<int>(b0), static_cast<int>(b1));
        CTriangleRaster raster(layer, static_cast<int>(b0), static_cast<int>(b1), options,
                               view.GetSamples(), W, H);
        for (int i = 0; i < order.nQuadrants; ++i)
            DrawQuadrant(order.quadrants[i], rows, W, vertices.data(), jumps.data(), raster);
    });
    for (long i = 0; i < nPositions; ++i) {
        if (!std::isnan(layer.depth[i])) {
            ++viewReport.nDrawn;
            if (layer.stretch[i] > options.fBridgeStretch)
                ++viewReport.nBridge;
        }
    }
    return true;
}

// The warp of a view's pixels for a window: the warping equation for every source pixel, snapped
// to fixed point, the extents of its runs of columns, the budget's estimate of the raster's work,
// and the storage kept with a prepared view.
#include "synth/ViewWarp.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "image/ViewImage.h"
#include "synth/SynthMerge.h"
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

// Rows nRow0..nRow1-1 of the view warped: corners, and per run of columns of each row the lowest
// and highest window row (in fixed point) its corners reach (pRunMinY, pRunMaxY: nRuns a row).
void WarpRows(const CSynthSource& source, const WarpTerms& t, int nX0, int nY0, long nRow0,
              long nRow1, SynthVertex* pVertices, int* pRunMinY, int* pRunMaxY) {
    const CViewImage& view = *source.GetView();
    const int W = view.GetWidth();
    const int nRuns = CellRuns(W);
    const PixelSample* pSamples = view.GetSamples();
    for (long y = nRow0; y < nRow1; ++y) {
        int* pMin = pRunMinY + y * nRuns;
        int* pMax = pRunMaxY + y * nRuns;
        std::fill(pMin, pMin + nRuns, std::numeric_limits<int>::max());
        std::fill(pMax, pMax + nRuns, std::numeric_limits<int>::min());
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
            v.u = static_cast<float>(x);
            v.v = static_cast<float>(y);
            // The corner of its own run's cells and, on a run's first column, of the run before.
            const int j = x / kRunCells;
            if (j < nRuns) {
                pMin[j] = std::min(pMin[j], v.Y);
                pMax[j] = std::max(pMax[j], v.Y);
            }
            if (j > 0 && x == j * kRunCells) {
                pMin[j - 1] = std::min(pMin[j - 1], v.Y);
                pMax[j - 1] = std::max(pMax[j - 1], v.Y);
            }
        }
    }
}

// The raster's work on the cell rows nRow0..nRow1-1: the positions of the window inside each
// cell's box, as the estimate the budget is held against.
long long EstimateCost(const SynthVertex* pV, int W, long nRow0, long nRow1, int nWidth,
                       int nHeight) {
    // The box of the two corners of a column of the cell row; a cell's box joins two columns.
    struct Column {
        std::int32_t nMinX, nMaxX, nMinY, nMaxY;
        bool bValid;
    };
    long long nCost = 0;
    for (long y = nRow0; y < nRow1; ++y) {
        const SynthVertex* pLow = pV + y * W;
        const SynthVertex* pHigh = pLow + W;
        auto column = [&](int x) {
            const SynthVertex &a = pLow[x], &b = pHigh[x];
            return Column{std::min(a.X, b.X), std::max(a.X, b.X), std::min(a.Y, b.Y),
                          std::max(a.Y, b.Y), a.X != kInvalidCorner && b.X != kInvalidCorner};
        };
        Column left = column(0);
        for (int x = 0; x + 1 < W; ++x) {
            const Column right = column(x + 1);
            if (left.bValid && right.bValid) {
                const int px0 = std::max((std::min(left.nMinX, right.nMinX) + 255) >> 8, 0);
                const int px1 = std::min(std::max(left.nMaxX, right.nMaxX) >> 8, nWidth - 1);
                const int py0 = std::max((std::min(left.nMinY, right.nMinY) + 255) >> 8, 0);
                const int py1 = std::min(std::max(left.nMaxY, right.nMaxY) >> 8, nHeight - 1);
                if (px0 <= px1 && py0 <= py1)
                    nCost += static_cast<long long>(px1 - px0 + 1) * (py1 - py0 + 1);
            }
            left = right;
        }
    }
    return nCost;
}

// Storage for n corners, not cleared (the warp writes every one): the source's kept storage
// when no other synthesis holds it, else a block of the warp's own. False when memory lacks.
bool TakeCornerStorage(const CSynthSource& source, size_t n, ViewWarp& warp) {
    if (CStoreLease lease = CStoreLease::TryTake(source.GetCornerStore()); lease.Get()) {
        CornerStore& store = *lease.Get();
        if (store.nSize < n) {
            store.pCorners.reset(); // the old block goes before the larger one comes
            store.pCorners.reset(new (std::nothrow) SynthVertex[n]);
            store.nSize = store.pCorners ? n : 0;
        }
        if (store.pCorners) {
            warp.lease = std::move(lease);
            warp.pVertices = store.pCorners.get();
            return true;
        }
    }
    warp.own.reset(new (std::nothrow) SynthVertex[n]);
    warp.pVertices = warp.own.get();
    return warp.pVertices != nullptr;
}

} // namespace

// Storage for a layer of n floats, not cleared: the source's kept block when this warp holds
// the source's store (the layer then holds the store until the merge is done), else a block of
// the layer's own. Null when memory lacks. The kept block follows the frames' windows: it grows
// for a larger one and shrinks after a window four times smaller, so one large window (a
// dialog's whole move) does not stay allocated behind the small frames of a drag.
float* TakeLayerStorage(const CSynthSource& source, size_t n, ViewWarp& warp, MergeLayer& layer) {
    CornerStore* pStore = source.GetCornerStore();
    if (pStore && warp.lease.Get() == pStore) {
        if (pStore->nLayerSize < n || pStore->nLayerSize / 4 > n) {
            pStore->pLayer.reset();
            pStore->pLayer.reset(new (std::nothrow) float[n]);
            pStore->nLayerSize = pStore->pLayer ? n : 0;
        }
        if (pStore->pLayer) {
            layer.lease = std::move(warp.lease);
            return pStore->pLayer.get();
        }
    }
    layer.block.reset(new (std::nothrow) float[n]);
    return layer.block.get();
}

// Checks the window, warps every pixel of the view and holds the move against the budget; false
// (the report says why) when nothing is to be drawn.
bool WarpView(const CSynthSource& preparedSource, const double cop[3], const double P[3][3],
              int nX0, int nY0, int nWidth, int nHeight, const SynthOptions& options,
              ViewWarp& warp, SynthViewReport& viewReport, SynthReport& report) {
    // A source prepared with other edge constants is prepared again for this call.
    warp.pSource = &preparedSource;
    if (preparedSource.GetView() && !preparedSource.IsPreparedFor(options)) {
        if (!warp.reprepared.Prepare(*preparedSource.GetView(), options)) {
            report.bOutOfMemory = true;
            return false;
        }
        warp.pSource = &warp.reprepared;
    }
    const CSynthSource& source = *warp.pSource;
    WarpTerms terms;
    if (!source.GetView() || nWidth < 1 || nHeight < 1 || nWidth > CViewImage::kMaxWindowSide ||
        nHeight > CViewImage::kMaxWindowSide ||
        static_cast<long>(nWidth) * nHeight > CViewImage::kMaxWindowArea ||
        !MakeWarpTerms(*source.GetView(), cop, P, terms)) {
        report.bBadInput = true;
        return false;
    }
    const CViewImage& view = *source.GetView();
    const int W = view.GetWidth(), H = view.GetHeight();
    const CellOrder& order = warp.order = ComputeCellOrder(view.GetP(), view.GetCOP(), cop, W, H);
    viewReport.ex = order.ex;
    viewReport.ey = order.ey;
    viewReport.dW = order.dW;
    viewReport.bAtInfinity = order.bAtInfinity;
    viewReport.bTowards = order.bTowards;
    viewReport.nSplitX = order.nSplitX;
    viewReport.nSplitY = order.nSplitY;
    try {
        warp.runMinY.resize(static_cast<size_t>(H) * CellRuns(W));
        warp.runMaxY.resize(static_cast<size_t>(H) * CellRuns(W));
    } catch (const std::bad_alloc&) {
        report.bOutOfMemory = true;
        return false;
    }
    if (!TakeCornerStorage(source, static_cast<size_t>(W) * H, warp)) {
        report.bOutOfMemory = true;
        return false;
    }
    // Each share of rows estimates the cells between its rows while they are in the cache; the
    // cell rows that join two shares are estimated after.
    const bool bBudget = options.nBudget > 0;
    std::atomic<long long> nCost{0};
    std::vector<long> shareStarts(kMaxWarpThreads + 1, 0);
    std::atomic<unsigned> nShares{0};
    ParallelShares(SynthThreadCount(options), H, [&](long r0, long r1) {
        WarpRows(source, terms, nX0, nY0, r0, r1, warp.pVertices, warp.runMinY.data(),
                 warp.runMaxY.data());
        if (bBudget)
            nCost += EstimateCost(warp.pVertices, W, r0, r1 - 1, nWidth, nHeight);
        shareStarts[nShares++] = r0;
    });
    if (bBudget) {
        for (unsigned i = 0; i < nShares; ++i) {
            if (shareStarts[i] > 0)
                nCost += EstimateCost(warp.pVertices, W, shareStarts[i] - 1, shareStarts[i], nWidth,
                                      nHeight);
        }
        if (nCost > options.nBudget) {
            report.bTooCostly = true;
            return false;
        }
    }
    return true;
}

} // namespace synth

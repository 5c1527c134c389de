// The layer of one view: every source pixel warped once into fixed point, then the cells drawn
// as triangles on a watertight raster in the view's occlusion-compatible order.
//
// The raster: corners snapped to 1/256 of a position (so a corner that lands on a position
// centre, as rectified data and fractional moves often give, is exactly on it), half-space edge
// functions in 64-bit integers, and the top-left rule on edges, so a position on an edge two
// triangles share is drawn by exactly one of them. Threads draw bands of rows of the window,
// each all the triangles reaching its band in the same order, so the layer does not depend on
// the thread count.
#include "synth/SynthMerge.h"
#include "synth/SynthParts.h"
#include "synth/Synthesis.h"
#include "synth/ViewLayerRaster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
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

// The cells of a view are walked in runs of this many columns: for each run of each pixel row,
// the window rows its corners reach tell which cell rows a band of the window must visit there.
// With parallax a whole pixel row reaches far more window rows than any run of it.
constexpr int kRunCells = 64;

// The runs of cells of a view W pixels wide (at least one): run j holds the cells of columns
// j * kRunCells .. (j + 1) * kRunCells - 1, whose corners are the pixel columns j * kRunCells ..
// (j + 1) * kRunCells.
int CellRuns(int W) {
    return std::max(1, (W - 1 + kRunCells - 1) / kRunCells);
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

// Bands of the window a thread: enough that a thread that finishes early takes over work.
constexpr long kBandsPerThread = 4;

// Per run of columns, the cell rows (lower pixel row) whose triangles there may reach window rows
// nBand0..nBand1-1.
std::vector<std::vector<int>> BandCellRows(const std::vector<int>& runMinY,
                                           const std::vector<int>& runMaxY, int nRuns, int nBand0,
                                           int nBand1) {
    std::vector<std::vector<int>> rows(nRuns);
    const long nLo = static_cast<long>(nBand0) * 256, nHi = static_cast<long>(nBand1 - 1) * 256;
    const long nPixelRows = static_cast<long>(runMinY.size()) / nRuns;
    for (long r = 0; r + 1 < nPixelRows; ++r) {
        for (int j = 0; j < nRuns; ++j) {
            const long a = r * nRuns + j, b = a + nRuns;
            const long nMin = std::min(runMinY[a], runMinY[b]);
            const long nMax = std::max(runMaxY[a], runMaxY[b]);
            if (nMin <= nHi && nMax >= nLo)
                rows[j].push_back(static_cast<int>(r));
        }
    }
    return rows;
}

// The cells of one quadrant that reach the band (runRows: per run of columns, the cell rows that
// may), in the quadrant's order.
template <class Sink>
void DrawQuadrant(const CellQuadrant& quad, const std::vector<std::vector<int>>& runRows, int W,
                  const SynthVertex* pV, const unsigned char* pJumps,
                  CTriangleRaster<Sink>& raster) {
    const int sx = quad.bXInc ? 1 : -1;
    const long sy = quad.bYInc ? W : -static_cast<long>(W);
    int nRun = -1;
    const std::vector<int>* pRows = nullptr;
    long lo = 0, hi = 0;
    for (int c = 0; c < quad.cx1 - quad.cx0; ++c) {
        // The corner of the cell farthest along the walk's start: x for an increasing walk is the
        // cell's left column, for a decreasing one its right column.
        const int x = quad.bXInc ? quad.cx0 + c : quad.cx1 - c;
        if (const int j = (quad.bXInc ? x : x - 1) / kRunCells; j != nRun) {
            nRun = j;
            pRows = &runRows[j];
            lo = std::lower_bound(pRows->begin(), pRows->end(), quad.cy0) - pRows->begin();
            hi = std::lower_bound(pRows->begin(), pRows->end(), quad.cy1) - pRows->begin();
        }
        const std::vector<int>& rows = *pRows;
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

// The positions a layer drew (depth not NaN), and of those the bridges', on the threads.
void CountDrawn(const float* pDepth, const float* pStretch, long nPositions,
                const SynthOptions& options, SynthViewReport& viewReport) {
    std::atomic<long> nDrawn{0}, nBridge{0};
    ParallelShares(SynthThreadCount(options), nPositions, [&](long i0, long i1) {
        long nShareDrawn = 0, nShareBridge = 0;
        for (long i = i0; i < i1; ++i) {
            if (!std::isnan(pDepth[i])) {
                ++nShareDrawn;
                nShareBridge += pStretch[i] > options.fBridgeStretch;
            }
        }
        nDrawn += nShareDrawn;
        nBridge += nShareBridge;
    });
    viewReport.nDrawn = nDrawn;
    viewReport.nBridge = nBridge;
}

// The view warped for the window: every pixel's corner, the window rows each pixel row reaches,
// the order of the cells. It refers to the source given, or to its own copy prepared again.
struct ViewWarp {
    const CSynthSource* pSource = nullptr;
    CSynthSource reprepared;
    CellOrder order;
    // The corners: the source's kept storage while this warp holds it, else its own.
    SynthVertex* pVertices = nullptr;
    CStoreLease lease;
    std::unique_ptr<SynthVertex[]> own;
    // Per pixel row and run of columns (CellRuns a row): the window rows its corners reach.
    std::vector<int> runMinY, runMaxY;
};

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

// The cells of the warped view drawn into the window through the sink, in bands of the window's
// rows. Where a view lands in the window decides how much work a band is, so with several
// threads the window is cut into kBandsPerThread bands a thread, which the threads take in turn
// as they finish. Each band draws every cell that reaches it in the view's order, so no position
// depends on the cut or on the thread that drew it; what a band costs beyond its own cells is
// the cells of its runs' rows that reach it without drawing in it.
template <class Sink>
void DrawView(const ViewWarp& warp, const Sink& sink, int nWidth, int nHeight,
              const SynthOptions& options) {
    const CSynthSource& source = *warp.pSource;
    const int W = source.GetView()->GetWidth(), H = source.GetView()->GetHeight();
    auto drawBand = [&](int b0, int b1) {
        const std::vector<std::vector<int>> rows =
            BandCellRows(warp.runMinY, warp.runMaxY, CellRuns(W), b0, b1);
        sink.ClearRows(static_cast<long>(b0) * nWidth, static_cast<long>(b1) * nWidth);
        CTriangleRaster<Sink> raster(sink, nWidth, b0, b1, options, warp.pVertices,
                                     source.GetColours(), W, H);
        for (int i = 0; i < warp.order.nQuadrants; ++i)
            DrawQuadrant(warp.order.quadrants[i], rows, W, warp.pVertices, source.GetEdges(),
                         raster);
    };
    const unsigned nThreads = SynthThreadCount(options);
    if (nThreads <= 1) {
        drawBand(0, nHeight);
        return;
    }
    const long nBands = std::min(static_cast<long>(nHeight), kBandsPerThread * nThreads);
    std::atomic<long> nNext{0};
    ParallelShares(nThreads, nThreads, [&](long, long) {
        for (long k = nNext++; k < nBands; k = nNext++)
            drawBand(static_cast<int>(nHeight * k / nBands),
                     static_cast<int>(nHeight * (k + 1) / nBands));
    });
}

} // namespace

bool WarpViewImage(const CSynthSource& source, const double cop[3], const double P[3][3], int nX0,
                   int nY0, int nWidth, int nHeight, const SynthOptions& options, SynthImage& image,
                   SynthViewReport& viewReport, SynthReport& report) {
    image = SynthImage();
    viewReport = SynthViewReport();
    ViewWarp warp;
    if (!WarpView(source, cop, P, nX0, nY0, nWidth, nHeight, options, warp, viewReport, report))
        return false;
    if (!AllocateImage(nWidth, nHeight, image, report))
        return false;
    DrawView(warp, ImageSink(image, options), nWidth, nHeight, options);
    std::atomic<long> nAllHoles{0}, nAllBridges{0};
    ParallelShares(SynthThreadCount(options), static_cast<long>(image.view.size()),
                   [&](long i0, long i1) {
                       long nShareHoles = 0, nShareBridges = 0;
                       for (long i = i0; i < i1; ++i) {
                           nShareHoles += image.view[i] == SynthImage::kHole;
                           nShareBridges += image.view[i] == SynthImage::kBridge;
                       }
                       nAllHoles += nShareHoles;
                       nAllBridges += nShareBridges;
                   });
    const long nHoles = nAllHoles, nBridges = nAllBridges;
    viewReport.nDrawn = static_cast<long>(image.view.size()) - nHoles;
    viewReport.nBridge = nBridges;
    report.nHoles = nHoles;
    report.nBridgeOnly = nBridges;
    return true;
}

bool WarpMergeLayer(const CSynthSource& source, const double cop[3], const double P[3][3], int nX0,
                    int nY0, int nWidth, int nHeight, const SynthOptions& options,
                    MergeLayer& layer, SynthViewReport& viewReport, SynthReport& report) {
    layer = MergeLayer();
    viewReport = SynthViewReport();
    ViewWarp warp;
    if (!WarpView(source, cop, P, nX0, nY0, nWidth, nHeight, options, warp, viewReport, report))
        return false;
    const long n = static_cast<long>(nWidth) * nHeight;
    // Six floats a position, not cleared: only the depth tells what was drawn (each band of the
    // raster sets its rows' depths to NaN first).
    float* p = TakeLayerStorage(source, static_cast<size_t>(n) * 6, warp, layer);
    if (!p) {
        report.bOutOfMemory = true;
        return false;
    }
    layer.pRgb = p;
    layer.pDepth = p + 3 * n;
    layer.pStretch = p + 4 * n;
    layer.pWeight = p + 5 * n;
    DrawView(warp, LayerSink{layer.pRgb, layer.pDepth, layer.pStretch, layer.pWeight}, nWidth,
             nHeight, options);
    CountDrawn(layer.pDepth, layer.pStretch, n, options, viewReport);
    return true;
}

} // namespace synth

bool WarpViewLayer(const CViewImage& view, const double cop[3], const double P[3][3], int nX0,
                   int nY0, int nWidth, int nHeight, const SynthOptions& options, SynthLayer& layer,
                   SynthViewReport& viewReport, SynthReport& report) {
    CSynthSource source;
    if (!source.Prepare(view, options)) {
        layer = SynthLayer();
        viewReport = SynthViewReport();
        (IsWarpableSource(view) ? report.bOutOfMemory : report.bBadInput) = true;
        return false;
    }
    return WarpViewLayer(source, cop, P, nX0, nY0, nWidth, nHeight, options, layer, viewReport,
                         report);
}

bool WarpViewLayer(const CSynthSource& source, const double cop[3], const double P[3][3], int nX0,
                   int nY0, int nWidth, int nHeight, const SynthOptions& options, SynthLayer& layer,
                   SynthViewReport& viewReport, SynthReport& report) {
    using namespace synth;
    layer = SynthLayer();
    viewReport = SynthViewReport();
    ViewWarp warp;
    if (!WarpView(source, cop, P, nX0, nY0, nWidth, nHeight, options, warp, viewReport, report))
        return false;
    const long nPositions = static_cast<long>(nWidth) * nHeight;
    try {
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
    const LayerSink sink{layer.rgb.data(), layer.depth.data(), layer.stretch.data(),
                         layer.weight.data()};
    DrawView(warp, sink, nWidth, nHeight, options);
    CountDrawn(sink.pDepth, sink.pStretch, nPositions, options, viewReport);
    return true;
}

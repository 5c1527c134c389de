// The layer of one view: the cells of the view warped for the window (ViewWarp.h) drawn as
// triangles on a watertight raster in the view's occlusion-compatible order.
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
    CountOnThreads(
        SynthThreadCount(options), nPositions,
        [&](long i0, long i1, long& nDrawn, long& nBridge) {
            for (long i = i0; i < i1; ++i) {
                if (!std::isnan(pDepth[i])) {
                    ++nDrawn;
                    nBridge += pStretch[i] > options.fBridgeStretch;
                }
            }
        },
        viewReport.nDrawn, viewReport.nBridge);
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
    long nHoles = 0, nBridges = 0;
    CountOnThreads(
        SynthThreadCount(options), static_cast<long>(image.view.size()),
        [&](long i0, long i1, long& nShareHoles, long& nShareBridges) {
            for (long i = i0; i < i1; ++i) {
                nShareHoles += image.view[i] == SynthImage::kHole;
                nShareBridges += image.view[i] == SynthImage::kBridge;
            }
        },
        nHoles, nBridges);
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

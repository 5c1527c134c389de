// Threads, camera algebra and the cell order of the synthesis.
#include "synth/SynthParts.h"

#include "synth/Synthesis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "warp/ThreadTeam.h"

namespace synth {

// Every position starts black, with NaN depth and kHole, so later stages only write what they
// cover. The width and height are set only after all three buffers exist, so a failed image keeps
// sides of 0.
bool AllocateImage(int nWidth, int nHeight, SynthImage& image, SynthReport& report) {
    const long n = static_cast<long>(nWidth) * nHeight;
    try {
        image.rgb.assign(static_cast<size_t>(n) * 3, 0);
        image.depth.assign(n, std::numeric_limits<float>::quiet_NaN());
        image.view.assign(n, SynthImage::kHole);
    } catch (const std::bad_alloc&) {
        // Drops any buffers assigned before the failure, so nothing half-sized is left behind.
        image = SynthImage();
        report.bOutOfMemory = true;
        return false;
    }
    image.nWidth = nWidth;
    image.nHeight = nHeight;
    return true;
}

void ParallelShares(unsigned nThreads, long nItems, const std::function<void(long, long)>& fn) {
    if (nItems <= 0)
        return;
    // Clamps the share count to between 1 and nItems, so nThreads 0 still runs one share. A single
    // share runs on the calling thread without a team.
    const long nWanted = std::max(1L, std::min(static_cast<long>(nThreads), nItems));
    if (nWanted == 1) {
        fn(0, nItems);
        return;
    }
    // The warp's team: its kept helpers start no thread per call, and the shares are laid out
    // for the threads it actually has.
    CThreadTeam team(static_cast<unsigned>(nWanted));
    const long nShares = team.Count();
    // Splits by the team's real count. For example, nItems 10 over 3 shares gives 0..3, 3..6 and
    // 6..10: the shares are contiguous and disjoint, and together they cover every item.
    team.Run([&](unsigned i) { fn(nItems * i / nShares, nItems * (i + 1L) / nShares); });
}

void CountOnThreads(unsigned nThreads, long nItems,
                    const std::function<void(long, long, long&, long&)>& count, long& nFirst,
                    long& nSecond) {
    // Each share counts into its own locals and adds to these atomics once, so threads never
    // contend per item.
    std::atomic<long> nAllFirst{0}, nAllSecond{0};
    ParallelShares(nThreads, nItems, [&](long i0, long i1) {
        long nShareFirst = 0, nShareSecond = 0;
        count(i0, i1, nShareFirst, nShareSecond);
        nAllFirst += nShareFirst;
        nAllSecond += nShareSecond;
    });
    nFirst = nAllFirst;
    nSecond = nAllSecond;
}

// Uses the cofactors of row 0 to get the determinant, then takes the transposed cofactors over it
// for the inverse. A zero or non-finite determinant returns false and leaves inv untouched.
bool Invert3(const double m[3][3], double inv[3][3]) {
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (det == 0.0 || !std::isfinite(det))
        return false;
    const double r = 1.0 / det;
    inv[0][0] = c00 * r;
    inv[1][0] = c01 * r;
    inv[2][0] = c02 * r;
    inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * r;
    inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * r;
    inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * r;
    inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * r;
    inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * r;
    inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * r;
    return true;
}

namespace {

// The split of one axis of nCells cells at the rounded epipole coordinate: cells below it are
// walked upwards when walking towards the epipole.
int SplitAt(double e, bool bAtInfinity, double dDirection, int nCells) {
    // At infinity, the whole axis falls on one side, chosen by the direction's sign. A NaN
    // coordinate fails the test below and gives 0. For example, with nCells 9, e 3.4 splits at 3
    // and 3.6 splits at 4.
    if (bAtInfinity)
        return dDirection > 0.0 ? nCells : 0;
    if (!(e > 0.0))
        return 0;
    if (!(e < static_cast<double>(nCells)))
        return nCells;
    return static_cast<int>(e + 0.5);
}

} // namespace

CellOrder ComputeCellOrder(const double srcP[3][3], const double srcCOP[3],
                           const double targetCOP[3], int nWidth, int nHeight) {
    CellOrder order;
    double inv[3][3];
    // If srcP cannot be inverted, (0, 0, 1) stays: the epipole lies at the grid origin and
    // bTowards is true.
    double e[3] = {0.0, 0.0, 1.0};
    if (Invert3(srcP, inv)) {
        const double d[3] = {targetCOP[0] - srcCOP[0], targetCOP[1] - srcCOP[1],
                             targetCOP[2] - srcCOP[2]};
        for (int i = 0; i < 3; ++i)
            e[i] = inv[i][0] * d[0] + inv[i][1] * d[1] + inv[i][2] * d[2];
    }
    order.dW = e[2];
    // W is negligible when the epipole would lie far beyond any grid the warp takes.
    const double dScale = std::max(std::fabs(e[0]), std::fabs(e[1]));
    // For example, w 1e-8 with x 1 counts as at infinity. A NaN w, or all three coordinates zero,
    // also lands here.
    order.bAtInfinity = !(std::fabs(e[2]) * 1e7 > dScale);
    order.bTowards = order.bAtInfinity || e[2] > 0.0;
    if (!order.bAtInfinity) {
        order.ex = e[0] / e[2];
        order.ey = e[1] / e[2];
    }
    // Cells lie between neighbouring grid positions, so a grid of nWidth columns has nWidth - 1
    // cells across.
    const int nCellsX = nWidth - 1, nCellsY = nHeight - 1;
    order.nSplitX = SplitAt(order.ex, order.bAtInfinity, e[0], nCellsX);
    order.nSplitY = SplitAt(order.ey, order.bAtInfinity, e[1], nCellsY);
    const bool t = order.bTowards;
    // Skips empty quadrants, so nQuadrants ends between 0 and 4.
    auto add = [&](int cx0, int cx1, int cy0, int cy1, bool bXInc, bool bYInc) {
        if (cx0 < cx1 && cy0 < cy1)
            order.quadrants[order.nQuadrants++] = {cx0, cx1, cy0, cy1, bXInc, bYInc};
    };
    const int sx = order.nSplitX, sy = order.nSplitY;
    // Each axis runs increasing below its split and decreasing above it when bTowards is set, and
    // the reverse otherwise. All four quadrants therefore move the same way relative to the split.
    add(0, sx, 0, sy, t, t);
    add(sx, nCellsX, 0, sy, !t, t);
    add(sx, nCellsX, sy, nCellsY, !t, !t);
    add(0, sx, sy, nCellsY, t, !t);
    return order;
}

} // namespace synth

// The cost of a warp's fill and the budget it must stay within, with the provisional stop: a
// warp into a cleared clip fills its chunks while their summed cost stays below a provisional
// limit far above what an ordinary move costs; one that passes it counts the cost of the rest
// before it fills more, and a warp over the budget gives its clip back the cleared value.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>

#include "image/ViewImage.h"
#include "warp/ParallelWarp.h"
#include "warp/TriangleRaster.h"
#include "warp/detail/WarpChunk.h"

namespace warp_detail {

// The work of filling a box of nWidth x nHeight positions, in units of about one position
// tested: a small box tests every position, a large one is settled region by region, at a cost
// that grows with its sides rather than with its area. What a region fill leaves undecided lies
// along the lines where an outcome changes (the three edges, the lines of the crossing count and
// of the interpolation's s), split down to parts of at most 64 positions whose shorter side is 4
// or more, each of them tested position by position: a line across the box meets about
// (nWidth + nHeight) / 4 of them, 16 positions for every position of the box's sides, and a
// triangle's box has two such lines across it in the worst families measured (thin slivers
// along a diagonal to a vertex far outside, where every part along both long edges is split to
// the bottom). The estimate takes those, kRegionSideCost per position of the sides, and never
// more than every position tested twice over (the whole area split to the bottom).
constexpr long long kRegionSideCost = 32;
inline long long TriangleCost(long long nWidth, long long nHeight) {
    const long long nArea = nWidth * nHeight;
    return nArea < kMinRegionArea ? nArea
                                  : std::min(2 * nArea, kRegionSideCost * (nWidth + nHeight));
}

// The region tests form products of two coordinate differences, and the far point of the
// crossing count lies up to three times a vertex's coordinate out: from about 1e153 those
// products overflow, every part of the box stays undecided and the fill splits all of it down to
// parts tested position by position. A triangle with a vertex beyond kRegionReach (or at an
// infinite position) is estimated at that, twice its box's area.
constexpr double kRegionReach = 1e150;
inline bool IsWithinRegionReach(const WarpedVertex& w) {
    // A vertex without a position (NaN) drops its triangle: nothing of it is filled.
    return !(std::fabs(w.dX) >= kRegionReach || std::fabs(w.dY) >= kRegionReach);
}

// The work of filling the box of nWidth x nHeight positions of the triangle w1, w2, w3 (every
// vertex with a position).
inline long long TriangleCost(const WarpedVertex& w1, const WarpedVertex& w2,
                              const WarpedVertex& w3, long long nWidth, long long nHeight) {
    const long long nArea = nWidth * nHeight;
    if (nArea < kMinRegionArea)
        return nArea;
    if (!(IsWithinRegionReach(w1) && IsWithinRegionReach(w2) && IsWithinRegionReach(w3)))
        return 2 * nArea;
    return TriangleCost(nWidth, nHeight);
}

// The provisional limit of a warp: nAsked when positive (a test's), otherwise a few times the
// positions of the clip and the triangles of the traversal, which an ordinary or magnifying
// move stays below; never above the budget. 0 for a clip that may hold more than one value
// (bClearedClip false): that warp is counted in full before anything is filled.
long long ProvisionalLimit(const WarpSheet* pSheets, int nSheets, const WarpClip& clip,
                           bool bClearedClip, long long nBudget, long long nAsked);

// The summed cost of a warp's chunks, added to by every thread, and the decisions taken on it.
// Every cost is non-negative, so the decisions do not depend on the order or the number of
// threads.
class CWarpCost {
public:
    CWarpCost(long long nProvisional, long long nBudget)
        : m_nProvisional(nProvisional), m_nBudget(nBudget) {}
    // Adds a chunk's cost; false once the provisional limit is passed (by any thread): the
    // chunk must then wait until the whole cost is known.
    bool AddAndMayFill(long long nChunkCost) {
        if (m_nCost.fetch_add(nChunkCost) + nChunkCost > m_nProvisional)
            m_bCounting = true;
        return !m_bCounting;
    }
    // Adds the cost of chunks counted after the stop.
    void Add(long long nCost) { m_nCost += nCost; }
    // The provisional limit was passed: the rest of the cost is being counted.
    bool IsCounting() const { return m_bCounting; }
    long long Cost() const { return m_nCost; }
    bool IsOverBudget() const { return m_nCost > m_nBudget; }

private:
    long long m_nProvisional, m_nBudget;
    std::atomic<long long> m_nCost{0};
    std::atomic<bool> m_bCounting{false};
};

// Gives the clip of a target grid back the value it held before a warp that was refused.
class CClipKeeper {
public:
    CClipKeeper(const CViewImage& target, int xOff, int yOff, const WarpClip& clip,
                bool bClearedClip);
    // Nothing is drawn into a clip that may hold more than one value before the cost is known,
    // so only a cleared clip needs this.
    void Restore() const;

private:
    PixelSample* m_pSamples;
    unsigned char* m_pColours;
    int m_nWidth, m_nHeight, m_nXOff, m_nYOff;
    WarpClip m_clip;
    bool m_bCleared;
    unsigned char m_cleared[3] = {0, 0, 0};
    PixelSample m_clearedSample{};

    size_t Element(int x, int y) const {
        return static_cast<size_t>(y - m_nYOff) * m_nWidth + static_cast<size_t>(x - m_nXOff);
    }
};

} // namespace warp_detail

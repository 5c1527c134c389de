// The shares of a parallel warp: the estimated work of every step and the runs cut from it.
#include "warp/detail/WarpShares.h"

#include <algorithm>

#include "warp/detail/WarpBudget.h"

namespace warp_detail {

namespace {

// The work of a step is estimated from about kSamplesPerStep of its cells (every
// kMinSampleRows-th at least): a dozen is enough to balance hundreds of steps, and the estimate
// costs a few per cent of a frame.
constexpr int kSamplesPerStep = 12;
constexpr int kMinSampleRows = 8;

// The cost of filling a triangle's box in the clip, 0 when it has none.
long long BoxCost(const WarpedVertex& a, const WarpedVertex& b, const WarpedVertex& d,
                  const WarpClip& clip) {
    int xLo, xHi, yLo, yHi;
    return ReachBox(a, b, d, clip, &xLo, &xHi, &yLo, &yHi)
               ? TriangleCost(a, b, d, xHi - xLo + 1LL, yHi - yLo + 1LL)
               : 0;
}

} // namespace

// A step's cells share their first column with the step before, so each column of the sample
// is warped once.
void EstimateStepWork(const CChunkSource& src, int nSheets, long nLo, long nHi,
                      std::vector<long long>& stepWork) {
    auto warpCorner = [&src](int x, int y, WarpedVertex& w) {
        WarpVertex(src.k, x, y, src.pSource[static_cast<size_t>(y) * src.nSrcWidth + x].disparity,
                   w);
    };
    long nStart = 0;
    for (int i = 0; i < nSheets; ++i) {
        const WarpSheet& sheet = src.pSheets[i];
        const int nSteps = SheetSteps(sheet);
        const long nFrom = std::max(nLo, nStart), nTo = std::min(nHi, nStart + nSteps);
        nStart += nSteps;
        if (nFrom >= nTo)
            continue;
        const int nStride = std::max(kMinSampleRows, (sheet.y1 - sheet.y0) / kSamplesPerStep);
        const int nDir = IsIncreasing(sheet) ? 1 : -1;
        const int x0 = IsIncreasing(sheet) ? sheet.x0 : sheet.x1;
        for (long n = nFrom; n < nTo; ++n)
            stepWork[static_cast<size_t>(n)] = 0;
        for (int y = sheet.y0; y < sheet.y1; y += nStride) {
            // The cell's corners in its first column (a, c) and its second (b, d), rows y and
            // y + 1.
            WarpedVertex a, b, c, d;
            int x = x0 + nDir * static_cast<int>(nFrom - (nStart - nSteps));
            warpCorner(x, y, a);
            warpCorner(x, y + 1, c);
            for (long n = nFrom; n < nTo; ++n) {
                x += nDir;
                warpCorner(x, y, b);
                warpCorner(x, y + 1, d);
                stepWork[static_cast<size_t>(n)] +=
                    nStride * (4 + BoxCost(a, b, c, src.clip) + BoxCost(c, b, d, src.clip));
                a = b;
                c = d;
            }
        }
    }
}

void RunOfThread(const std::vector<long long>& stepWork, unsigned nThread, unsigned nThreads,
                 long* pLo, long* pHi) {
    const long nTotalSteps = static_cast<long>(stepWork.size());
    const unsigned nRun = nThreads - 1 - nThread;
    long long nTotal = 0;
    for (long long n : stepWork)
        nTotal += n;
    // A run starts at the first step at which the work before it reaches its share.
    auto firstStepOf = [&](unsigned nShare) -> long {
        if (nShare == 0)
            return 0;
        if (nShare >= nThreads)
            return nTotalSteps;
        long long nSeen = 0;
        for (long n = 0; n < nTotalSteps; ++n) {
            if (nSeen * nThreads >= nTotal * static_cast<long long>(nShare))
                return n;
            nSeen += stepWork[static_cast<size_t>(n)];
        }
        return nTotalSteps;
    };
    *pLo = firstStepOf(nRun);
    *pHi = firstStepOf(nRun + 1);
}

} // namespace warp_detail

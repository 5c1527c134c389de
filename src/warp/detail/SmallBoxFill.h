// The small-box fill of the rasteriser: a box of a few positions, every position looked at on
// its own, without the set-up that pays off only for larger boxes. A template of the hot path,
// inlined where the chunks are filled; private to the engine.
#pragma once

#include <cmath>
#include <new>

#include "math/Matrix.h"
#include "warp/CrossingCount.h"
#include "warp/RegionTest.h"
#include "warp/TriangleRaster.h"
#include "warp/detail/InterpolationQueue.h"

namespace raster_detail {

// The interpolation's failure value: vertex 1's colour negated (all channels fail together).
inline void FailureColour(const WarpedTriangle& tri, double rgb[3]) {
    rgb[0] = -tri.pS1->red;
    rgb[1] = -tri.pS1->green;
    rgb[2] = -tri.pS1->blue;
}

// The job that finishes InterpolateColour for a position from its s on, queued so that several
// positions' divisions and roots run side by side.
inline InterpolationJob QueuedInterpolation(const WarpedTriangle& tri, double px, double py,
                                            double dAx, double dAy, double dQa, double dS,
                                            long nElement) {
    return InterpolationJob{dAx,
                            dAy,
                            dQa,
                            tri.X3 - tri.X2,
                            tri.Y3 - tri.Y2,
                            tri.X2,
                            tri.Y2,
                            px,
                            py,
                            dS,
                            {tri.pS1, tri.pS2, tri.pS3},
                            nElement};
}

} // namespace raster_detail

template <class TGrid>
inline void CTriangleRasterOf<TGrid>::FillSmall(const WarpedTriangle& tri, int xs, int xe, int ys,
                                                int ye, unsigned char* pStored,
                                                CInterpolationQueue<TGrid>* pQueue, ETameHint eTame,
                                                ETinyHint eTiny) const {
    using namespace raster_detail;
    // Most boxes hold a position or two, many of them stored already: what only some positions
    // need is formed when the first of them does. The crossing count is constructed in place
    // then (its storage holds nothing before), and read only once it has been.
    alignas(CCrossingCount) unsigned char countSpace[sizeof(CCrossingCount)];
    bool bCounting = false;
    auto insideAt = [&](double px, double py) {
        if (!bCounting) {
            new (countSpace) CCrossingCount(tri);
            bCounting = true;
        }
        return std::launder(reinterpret_cast<const CCrossingCount*>(countSpace))
            ->InsideExtent(px, py);
    };

    // Whether a position's colour may go to the queue: never without one; with one, when the
    // triangle is tame, known from the hint or looked at when a position first needs it.
    ETri eQueue = !pQueue ? ETri::False : eTame == ETameHint::AllTame ? ETri::True : ETri::Unknown;
    const bool bNoneTiny = eTiny == ETinyHint::None;
    for (int x = xs; x <= xe; ++x) {
        unsigned char* pColumn = StoredColumn(pStored, x);
        const double px = x;
        for (int y = ys; y <= ye; ++y) {
            if (bNoneTiny && pColumn[y])
                continue;
            const double py = y;
            const double dDen = InterpolationDenominator(tri, px, py);
            const bool bTiny = std::fabs(dDen) < kZeroTolerance;
            if (pColumn[y]) {
                // Stored by a later triangle: only its "Too TINY" is still to be counted.
                if (bTiny && insideAt(px, py))
                    *m_pTinyCount += 3;
                continue;
            }
            double rgb[3];
            if (bTiny) {
                if (!insideAt(px, py))
                    continue;
                *m_pTinyCount += 3;
                FailureColour(tri, rgb);
            } else {
                // The interpolation's s first: where it lies outside [0, 1] the position can only
                // get the failure value, which is stored only for a black vertex 1, so unless
                // it is, the crossing count need not be formed.
                const double dS = InterpolationS(tri, px, py, dDen);
                if (!(dS >= 0.0 && dS <= 1.0)) {
                    if (!IsFailureStored(tri) || !insideAt(px, py))
                        continue;
                    FailureColour(tri, rgb);
                } else {
                    if (!insideAt(px, py))
                        continue;
                    if (eQueue == ETri::Unknown)
                        eQueue = IsTame(tri) ? ETri::True : ETri::False;
                    // InterpolateColour from its s on; when tame, certain to be stored.
                    const double dAx = tri.X1 - px, dAy = tri.Y1 - py;
                    const double dQa = dAx * dAx + dAy * dAy;
                    if (eQueue == ETri::True && dQa > 0.0) {
                        InterpolationJob& job = pQueue->Next();
                        job = QueuedInterpolation(tri, px, py, dAx, dAy, dQa, dS, Element(x, y));
                        pColumn[y] = 1;
                        continue;
                    }
                    InterpolateColour(tri, px, py, dDen, rgb);
                }
            }
            // A negative value is the interpolation's failure signal (all channels fail
            // together); a black vertex 1 fails to -0 and is stored.
            if (!(rgb[0] >= 0 && rgb[1] >= 0 && rgb[2] >= 0))
                continue;
            Store(x, y, rgb);
            pColumn[y] = 1;
        }
    }
}

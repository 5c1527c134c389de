// The rasteriser of one warped triangle: the box, and the fill of boxes without marks or
// below a region's size, column by column (the region fill is in RegionFill.cpp, the small-box
// fill in detail/SmallBoxFill.h).
#include "warp/TriangleRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/Services.h"
#include "math/Matrix.h"
#include "warp/ConeFilter.h"
#include "warp/CrossingCount.h"
#include "warp/RegionTest.h"

namespace {

using raster_detail::InterpolateColour;
using raster_detail::InterpolationDenominator;

// A position whose interpolation (its denominator dDen not tiny) has its s outside [0, 1]: it
// can only get the failure value, so where that is not stored, the crossing count need not be
// formed.
inline bool IsOutsideSpan(const WarpedTriangle& tri, double px, double py, double dDen) {
    const double dS = raster_detail::InterpolationS(tri, px, py, dDen);
    return !(dS >= 0.0 && dS <= 1.0);
}

// Columns with at least this many rows, of a box of a region's size or more that is filled
// position by position (no marks, or regions turned off), are narrowed with the cone filter.
constexpr int kMinFilteredRows = 8;

} // namespace

double raster_detail::HalfPixelSquare() {
    double q = 0.25;
    while (std::sqrt(std::nextafter(q, 0.0)) >= 0.5)
        q = std::nextafter(q, 0.0);
    while (std::sqrt(q) < 0.5)
        q = std::nextafter(q, 1.0);
    return q;
}

// Rounding is monotone, so for finite terms the computed denominator is monotone in py (rising
// when X3 > X2, falling when X3 < X2, constant when equal) and the tiny rows are one run, found
// by bisection with the exact expression.
void TinyRows(const WarpedTriangle& tri, double px, int ys, int ye, int* pLo, int* pHi) {
    auto den = [&](int y) { return InterpolationDenominator(tri, px, double(y)); };
    auto tiny = [](double d) { return std::fabs(d) < kZeroTolerance; };
    *pLo = ys;
    *pHi = ye;
    if (ys > ye)
        return;
    const double dK = tri.X3 - tri.X2;
    const double dLow = den(ys), dHigh = den(ye);
    if (!std::isfinite((tri.Y3 - tri.Y2) * (tri.X1 - px)) ||
        !std::isfinite((tri.Y1 - double(ys)) * dK) || !std::isfinite((tri.Y1 - double(ye)) * dK) ||
        !std::isfinite(dLow) || !std::isfinite(dHigh))
        return;
    if (dK == 0.0) {
        if (!tiny(dLow))
            *pLo = ye + 1;
        return;
    }
    auto firstRow = [&](auto pred) { // first row in ys..ye where pred holds (pred monotone)
        int lo = ys, hi = ye + 1;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (pred(den(mid)))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    // Rising: the run starts at the first row above -1e-20 and ends before the first row at
    // or above 1e-20; falling: the other way round.
    if (dK > 0.0) {
        *pLo = firstRow([](double d) { return d > -kZeroTolerance; });
        *pHi = firstRow([](double d) { return d >= kZeroTolerance; }) - 1;
    } else {
        *pLo = firstRow([](double d) { return d < kZeroTolerance; });
        *pHi = firstRow([](double d) { return d <= -kZeroTolerance; }) - 1;
    }
}

template <class TGrid> void CTriangleRasterOf<TGrid>::Draw(const WarpedTriangle& tri) const {
    int xs, xe, ys, ye;
    if (TriangleBox(tri.X1, tri.Y1, tri.X2, tri.Y2, tri.X3, tri.Y3, m_nXOff, m_nXOff + m_nWidth - 1,
                    m_nRowLo, m_nRowHi, &xs, &xe, &ys, &ye))
        Fill(tri, xs, xe, ys, ye);
}

template <class TGrid>
void CTriangleRasterOf<TGrid>::Fill(const WarpedTriangle& tri, int xs, int xe, int ys, int ye,
                                    unsigned char* pStored) const {
    const long nArea = static_cast<long>(xe - xs + 1) * (static_cast<long>(ye) - ys + 1);
    if (m_bRegions && pStored && m_pTinyCount && nArea >= kMinRegionArea) {
        double Fx, Fy;
        CMatrix::FarPoint(tri.X1, tri.Y1, tri.X2, tri.Y2, tri.X3, tri.Y3, &Fx, &Fy);
        const bool bFailStored = raster_detail::IsFailureStored(tri);
        const CRegionTest test(tri.X1, tri.Y1, tri.X2, tri.Y2, tri.X3, tri.Y3, Fx, Fy);
        FillRegion(tri, test, bFailStored, xs, xe, ys, ye, pStored);
        return;
    }
    // Below the size of a region box, the test of s rejects most positions outside before the
    // crossing count, for less than the filter costs.
    CConeFilter cone;
    const bool bFilter = nArea >= kMinRegionArea && ye - ys + 1 >= kMinFilteredRows &&
                         cone.Init(tri.X1, tri.Y1, tri.X2, tri.Y2, tri.X3, tri.Y3, xs, xe, ys, ye);
    const CCrossingCount inside(tri);
    for (int x = xs; x <= xe; ++x) {
        int yLo = ys, yHi = ye;
        if (bFilter)
            cone.Column(x, ys, ye, &yLo, &yHi);
        unsigned char* pColumn = pStored ? StoredColumn(pStored, x) : nullptr;
        if (yHi - yLo < kMinFilteredRows)
            FillShortColumn(tri, inside, x, yLo, yHi, pColumn);
        else
            FillColumn(tri, inside, x, yLo, yHi, pColumn);
    }
}

template <class TGrid>
bool CTriangleRasterOf<TGrid>::StoreInside(const WarpedTriangle& tri, int x, int y,
                                           double dDen) const {
    double rgb[3];
    if (std::fabs(dDen) < kZeroTolerance) {
        ReportTiny();
        rgb[0] = -tri.pS1->red;
        rgb[1] = -tri.pS1->green;
        rgb[2] = -tri.pS1->blue;
    } else {
        InterpolateColour(tri, x, y, dDen, rgb);
    }
    // A negative value is the interpolation's failure signal (all channels fail together); a
    // black vertex 1 fails to -0 and is stored.
    if (!(rgb[0] >= 0 && rgb[1] >= 0 && rgb[2] >= 0))
        return false;
    Store(x, y, rgb);
    return true;
}

template <class TGrid>
void CTriangleRasterOf<TGrid>::FillShortColumn(const WarpedTriangle& tri,
                                               const CCrossingCount& inside, int x, int yLo,
                                               int yHi, unsigned char* pColumn) const {
    const double px = x;
    const bool bFailStored = raster_detail::IsFailureStored(tri);
    for (int y = yLo; y <= yHi; ++y) {
        const double py = y;
        const double dDen = InterpolationDenominator(tri, px, py);
        const bool bTiny = std::fabs(dDen) < kZeroTolerance;
        if (pColumn && pColumn[y]) {
            // Stored by a later triangle: only its "Too TINY" is still to be counted.
            if (bTiny && inside.InsideExtent(px, py))
                ReportTiny();
            continue;
        }
        if (!bTiny && !bFailStored && IsOutsideSpan(tri, px, py, dDen))
            continue;
        if (inside.InsideExtent(px, py) && StoreInside(tri, x, y, dDen) && pColumn)
            pColumn[y] = 1;
    }
}

template <class TGrid>
void CTriangleRasterOf<TGrid>::FillColumn(const WarpedTriangle& tri, const CCrossingCount& inside,
                                          int x, int yLo, int yHi, unsigned char* pColumn) const {
    const double px = x;
    // The rows of this column whose interpolation denominator is below 1e-20: only there can a
    // stored position still count "Too TINY". Found when the first stored run is met.
    int nTinyLo = yLo, nTinyHi = yHi;
    bool bTinyKnown = false;
    const bool bFailStored = raster_detail::IsFailureStored(tri);
    for (int y = yLo; y <= yHi; ++y) {
        if (pColumn && pColumn[y]) {
            const void* pUnstored = std::memchr(pColumn + y, 0, static_cast<size_t>(yHi - y) + 1);
            const int nRunEnd =
                pUnstored
                    ? static_cast<int>(static_cast<const unsigned char*>(pUnstored) - pColumn) - 1
                    : yHi;
            if (!bTinyKnown) {
                TinyRows(tri, px, yLo, yHi, &nTinyLo, &nTinyHi);
                bTinyKnown = true;
            }
            CountTinyInStoredRun(tri, inside, px, y, nRunEnd, nTinyLo, nTinyHi);
            y = nRunEnd;
            continue;
        }
        const double py = y;
        const double dDen = InterpolationDenominator(tri, px, py);
        if (!bFailStored && !(std::fabs(dDen) < kZeroTolerance) && IsOutsideSpan(tri, px, py, dDen))
            continue;
        if (inside.InsideExtent(px, py) && StoreInside(tri, x, y, dDen) && pColumn)
            pColumn[y] = 1;
    }
}

template <class TGrid>
void CTriangleRasterOf<TGrid>::CountTinyInStoredRun(const WarpedTriangle& tri,
                                                    const CCrossingCount& inside, double px,
                                                    int yFrom, int yTo, int nTinyLo,
                                                    int nTinyHi) const {
    for (int y = std::max(yFrom, nTinyLo); y <= std::min(yTo, nTinyHi); ++y) {
        const double py = y;
        if (std::fabs(InterpolationDenominator(tri, px, py)) < kZeroTolerance &&
            inside.InsideExtent(px, py))
            ReportTiny();
    }
}

template <class TGrid> void CTriangleRasterOf<TGrid>::ReportTiny() const {
    if (m_pTinyCount) {
        *m_pTinyCount += 3;
        return;
    }
    ShowMessageBox("Too TINY");
    ShowMessageBox("Too TINY");
    ShowMessageBox("Too TINY");
}

template struct CTriangleRasterOf<SampleGrid>;
template struct CTriangleRasterOf<ColourGrid>;

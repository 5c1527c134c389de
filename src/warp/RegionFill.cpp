// The region fill of the rasteriser: a large triangle's box with marks, settled part by part
// with the interval tests of CRegionTest; parts that stay undecided are split, and the smallest
// go through the small-box fill.
#include <cstdint>
#include <cstring>

#include "warp/RegionTest.h"
#include "warp/TriangleRaster.h"
#include "warp/detail/SmallBoxFill.h"

namespace {

// Parts of a box settled region by region with at most kMaxPlainArea positions go position by
// position.
constexpr long kMaxPlainArea = 64;

} // namespace

using raster_detail::InterpolateColour;
using raster_detail::InterpolationDenominator;

template <class TGrid>
void CTriangleRasterOf<TGrid>::FillRegion(const WarpedTriangle& tri, const CRegionTest& test,
                                          bool bFailStored, int xa, int xb, int ya, int yb,
                                          unsigned char* pStored, ETri eParentTiny) const {
    const long nArea = static_cast<long>(xb - xa + 1) * (static_cast<long>(yb) - ya + 1);
    if (nArea <= kMaxPlainArea) {
        // No queue: every colour is formed at once.
        FillSmall(tri, xa, xb, ya, yb, pStored, nullptr, ETameHint::LookAtEach,
                  eParentTiny == ETri::False ? ETinyHint::None : ETinyHint::Unknown);
        return;
    }
    ETri eSpan;
    const ETri eTiny = test.Tiny(xa, xb, ya, yb, &eSpan);
    // Positions that fail the interpolation store nothing unless its failure value is stored.
    const bool bFailsEverywhere = eTiny == ETri::False && eSpan == ETri::False;
    if (bFailsEverywhere && !bFailStored)
        return;
    // Without "Too TINY" to count, a part that later triangles have stored in full is done.
    if (eTiny == ETri::False && IsAllStored(xa, xb, ya, yb, pStored))
        return;
    const ETri eInside = test.Inside(xa, xb, ya, yb);
    if (eInside == ETri::False)
        return;
    if (eInside == ETri::True) {
        if (eTiny == ETri::True) {
            *m_pTinyCount += 3 * nArea;
            if (bFailStored)
                StoreFailure(tri, xa, xb, ya, yb, pStored);
            return;
        }
        if (bFailsEverywhere) {
            StoreFailure(tri, xa, xb, ya, yb, pStored);
            return;
        }
        if (eTiny == ETri::False && eSpan == ETri::True) {
            StoreInterpolated(tri, xa, xb, ya, yb, pStored);
            return;
        }
    }
    if (xb - xa >= yb - ya) {
        const int xm = xa + (xb - xa) / 2;
        FillRegion(tri, test, bFailStored, xa, xm, ya, yb, pStored, eTiny);
        FillRegion(tri, test, bFailStored, xm + 1, xb, ya, yb, pStored, eTiny);
    } else {
        const int ym = ya + (yb - ya) / 2;
        FillRegion(tri, test, bFailStored, xa, xb, ya, ym, pStored, eTiny);
        FillRegion(tri, test, bFailStored, xa, xb, ym + 1, yb, pStored, eTiny);
    }
}

template <class TGrid>
void CTriangleRasterOf<TGrid>::StoreFailure(const WarpedTriangle& tri, int xa, int xb, int ya,
                                            int yb, unsigned char* pStored) const {
    const double rgb[3] = {-tri.pS1->red, -tri.pS1->green, -tri.pS1->blue};
    for (int x = xa; x <= xb; ++x) {
        unsigned char* pColumn = StoredColumn(pStored, x);
        for (int y = ya; y <= yb; ++y)
            if (!pColumn[y]) {
                Store(x, y, rgb);
                pColumn[y] = 1;
            }
    }
}

template <class TGrid>
void CTriangleRasterOf<TGrid>::StoreInterpolated(const WarpedTriangle& tri, int xa, int xb, int ya,
                                                 int yb, unsigned char* pStored) const {
    for (int x = xa; x <= xb; ++x) {
        unsigned char* pColumn = StoredColumn(pStored, x);
        const double px = x;
        for (int y = ya; y <= yb; ++y) {
            if (pColumn[y])
                continue;
            const double py = y;
            double rgb[3];
            InterpolateColour(tri, px, py, InterpolationDenominator(tri, px, py), rgb);
            if (!(rgb[0] >= 0 && rgb[1] >= 0 && rgb[2] >= 0))
                continue;
            Store(x, y, rgb);
            pColumn[y] = 1;
        }
    }
}

template <class TGrid>
bool CTriangleRasterOf<TGrid>::IsAllStored(int xa, int xb, int ya, int yb,
                                           const unsigned char* pStored) const {
    // Marks are 0 or 1: short columns are read eight marks at a time (all stored is the word of
    // eight ones), long ones searched for an unstored mark.
    constexpr std::uint64_t kAllOnes = 0x0101010101010101ULL;
    const size_t nRows = static_cast<size_t>(yb - ya) + 1;
    for (int x = xa; x <= xb; ++x) {
        const unsigned char* p = StoredColumn(pStored, x) + ya;
        if (nRows >= 64) {
            if (std::memchr(p, 0, nRows))
                return false;
            continue;
        }
        size_t i = 0;
        for (; i + 8 <= nRows; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (word != kAllOnes)
                return false;
        }
        for (; i < nRows; ++i)
            if (!p[i])
                return false;
    }
    return true;
}

// The rasters of the two grid forms.
template void CTriangleRasterOf<SampleGrid>::FillRegion(const WarpedTriangle&, const CRegionTest&,
                                                        bool, int, int, int, int, unsigned char*,
                                                        ETri) const;
template void CTriangleRasterOf<SampleGrid>::StoreFailure(const WarpedTriangle&, int, int, int, int,
                                                          unsigned char*) const;
template void CTriangleRasterOf<SampleGrid>::StoreInterpolated(const WarpedTriangle&, int, int, int,
                                                               int, unsigned char*) const;
template bool CTriangleRasterOf<SampleGrid>::IsAllStored(int, int, int, int,
                                                         const unsigned char*) const;
template void CTriangleRasterOf<ColourGrid>::FillRegion(const WarpedTriangle&, const CRegionTest&,
                                                        bool, int, int, int, int, unsigned char*,
                                                        ETri) const;
template void CTriangleRasterOf<ColourGrid>::StoreFailure(const WarpedTriangle&, int, int, int, int,
                                                          unsigned char*) const;
template void CTriangleRasterOf<ColourGrid>::StoreInterpolated(const WarpedTriangle&, int, int, int,
                                                               int, unsigned char*) const;
template bool CTriangleRasterOf<ColourGrid>::IsAllStored(int, int, int, int,
                                                         const unsigned char*) const;

// The rasteriser of one warped triangle: its box in the target window, the size test that
// drops slivers, and the fill that gives every position the crossing-count test accepts the
// colour interpolated from the three vertices.
//
// It leaves exactly the samples and the "Too TINY" messages of the plain fill (CPlainRaster in
// warp/PlainRaster.h: the whole box through PointInTriangle, InterpolateInTriangle per
// channel), only with less work: positions outside the vertices' extent, or in rows that the
// cone filter proves outside, never reach the crossing test, the three channels share one
// interpolation geometry, and a fill can skip samples that a later triangle has stored. Which
// box takes which route, and the test that holds each route equal to the plain fill, is in
// warp/README.md.
#pragma once

#include <cmath>
#include <cstdint>

#include "image/ViewImage.h"
#include "math/Matrix.h"
#include "warp/RegionTest.h"
#include "warp/WarpedTriangle.h"

// The smallest and largest x and y of three points, each a pairwise extreme: first of points 1
// and 2, then with point 3.
inline void TriangleExtent(double x1, double y1, double x2, double y2, double x3, double y3,
                           double* minX, double* maxX, double* minY, double* maxY) {
    const double dMinX = x1 < x2 ? x1 : x2;
    const double dMaxX = x1 > x2 ? x1 : x2;
    const double dMinY = y1 < y2 ? y1 : y2;
    const double dMaxY = y1 > y2 ? y1 : y2;
    *minX = dMinX < x3 ? dMinX : x3;
    *maxX = dMaxX > x3 ? dMaxX : x3;
    *minY = dMinY < y3 ? dMinY : y3;
    *maxY = dMaxY > y3 ? dMaxY : y3;
}

namespace raster_detail {
// The smallest double whose square root is at least 0.5. The square root is correctly rounded
// and monotone, so sqrt(q) < 0.5 exactly when q < this value.
double HalfPixelSquare();
inline const double kHalfPixelSquare = HalfPixelSquare();

// IsTriangleLargeEnough without its square roots: the squared side lengths are formed with the
// same operations and compared with HalfPixelSquare (NaN fails both forms alike).
inline bool IsLargeEnough(double x1, double y1, double x2, double y2, double x3, double y3) {
    const double q12 = (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
    const double q13 = (x3 - x1) * (x3 - x1) + (y3 - y1) * (y3 - y1);
    const double q32 = (x2 - x3) * (x2 - x3) + (y2 - y3) * (y2 - y3);
    return !(q12 < kHalfPixelSquare || q13 < kHalfPixelSquare || q32 < kHalfPixelSquare);
}

// ceil and floor, exact: for |v| < 2^31 the truncation toward zero is the integer part, and one
// step corrects it; other values (and NaN) take the library routine. Only the value matters
// here (a -0 from ceil of a small negative value becomes the int 0 all the same).
inline double Ceil(double v) {
    if (!(v > -2147483647.0 && v < 2147483647.0))
        return std::ceil(v);
    const double t = static_cast<double>(static_cast<int>(v));
    return t < v ? t + 1.0 : t;
}
inline double Floor(double v) {
    if (!(v > -2147483647.0 && v < 2147483647.0))
        return std::floor(v);
    const double t = static_cast<double>(static_cast<int>(v));
    return t > v ? t - 1.0 : t;
}
} // namespace raster_detail

// The box of a warped triangle within columns nColLo..nColHi and rows nRowLo..nRowHi (plane
// coordinates, inclusive), for a triangle that can write there: false when the box misses that
// range or a mapped side is shorter than half a pixel (the triangle is dropped).
//
// The box of the step-by-step form runs from trunc(min - 0.5) to trunc(max + 1.0) and is
// clipped to the window. Its positions below the smallest or beyond the largest vertex
// coordinate are refused by the quick rejection of PointInTriangle (strict comparisons), so
// only ceil(min) .. floor(max) can be stored; that range lies inside the box. The limits are
// clamped as doubles before they become ints, so every conversion is in range.
inline bool TriangleBox(double X1, double Y1, double X2, double Y2, double X3, double Y3,
                        int nColLo, int nColHi, int nRowLo, int nRowHi, int* pXs, int* pXe,
                        int* pYs, int* pYe) {
    using namespace raster_detail;
    double minX, maxX, minY, maxY;
    TriangleExtent(X1, Y1, X2, Y2, X3, Y3, &minX, &maxX, &minY, &maxY);
    double dYs = Ceil(minY), dYe = Floor(maxY);
    if (dYs < nRowLo)
        dYs = nRowLo;
    if (dYe > nRowHi)
        dYe = nRowHi;
    if (!(dYs <= dYe))
        return false;
    double dXs = Ceil(minX), dXe = Floor(maxX);
    if (dXs < nColLo)
        dXs = nColLo;
    if (dXe > nColHi)
        dXe = nColHi;
    if (!(dXs <= dXe))
        return false;
    // A mapped side shorter than half a pixel drops the triangle.
    if (!IsLargeEnough(X1, Y1, X2, Y2, X3, Y3))
        return false;
    *pXs = static_cast<int>(dXs);
    *pXe = static_cast<int>(dXe);
    *pYs = static_cast<int>(dYs);
    *pYe = static_cast<int>(dYe);
    return true;
}

// Boxes of at least this many positions (on the band path) are settled region by region.
constexpr long kMinRegionArea = 512;

// The grids a raster stores into: Put(i, rgb) gives element i the colour rgb.
// A sample grid keeps the doubles (red, green and blue only).
struct SampleGrid {
    PixelSample* m_pSamples;
    void Put(long i, const double rgb[3]) const {
        PixelSample& target = m_pSamples[i];
        target.red = rgb[0];
        target.green = rgb[1];
        target.blue = rgb[2];
    }
};
// A colour grid keeps ColourToByte of them, three bytes per element. A stored colour is never
// negative and mostly below 256, where the byte is the truncation itself.
struct ColourGrid {
    unsigned char* m_pColours;
    static unsigned char Byte(double dValue) {
        return dValue >= 0.0 && dValue < 256.0
                   ? static_cast<unsigned char>(static_cast<int>(dValue))
                   : ColourToByte(dValue);
    }
    void Put(long i, const double rgb[3]) const {
        unsigned char* p = m_pColours + i * 3;
        p[0] = Byte(rgb[0]);
        p[1] = Byte(rgb[1]);
        p[2] = Byte(rgb[2]);
    }
};

namespace raster_detail {
// The denominator of the interpolation at (px, py), formed as InterpolateInTriangle forms it.
inline double InterpolationDenominator(const WarpedTriangle& t, double px, double py) {
    return (t.Y3 - t.Y2) * (t.X1 - px) - (t.Y1 - py) * (t.X3 - t.X2);
}

// The interpolation's s at (px, py): where along B -> C the line from vertex 1 through the
// position meets it, formed as InterpolateInTriangle forms it. Outside [0, 1] the interpolation
// fails.
inline double InterpolationS(const WarpedTriangle& t, double px, double py, double dDen) {
    return ((t.Y1 - py) * (t.X2 - px) - (t.Y2 - py) * (t.X1 - px)) / dDen;
}

// Whether the failure value of the interpolation, -s1, is stored (only for a black vertex 1).
inline bool IsFailureStored(const WarpedTriangle& t) {
    return -t.pS1->red >= 0 && -t.pS1->green >= 0 && -t.pS1->blue >= 0;
}

// InterpolateInTriangle for the three channels at once, at a position whose denominator dDen
// is at least kZeroTolerance in magnitude: its geometry (s, Q, the two distances and w) depends on
// the positions alone, so it is formed once with the same operations, and only the values differ
// per channel. A position that cannot be placed gives the negated colour of vertex 1. Keep in
// step with CMatrix::InterpolateInTriangle (math/Matrix.cpp), the interpolation queue
// (detail/InterpolationQueue.h) and CRegionTest::Tiny.
inline void InterpolateColour(const WarpedTriangle& t, double px, double py, double dDen,
                              double rgb[3]) {
    const PixelSample& s1 = *t.pS1;
    const PixelSample& s2 = *t.pS2;
    const PixelSample& s3 = *t.pS3;
    const double dS = InterpolationS(t, px, py, dDen);
    if (!(dS >= 0.0 && dS <= 1.0)) {
        rgb[0] = -s1.red;
        rgb[1] = -s1.green;
        rgb[2] = -s1.blue;
        return;
    }
    const double dQx = (t.X3 - t.X2) * dS + t.X2;
    const double dQy = (t.Y3 - t.Y2) * dS + t.Y2;
    const double dA = std::sqrt((t.X1 - px) * (t.X1 - px) + (t.Y1 - py) * (t.Y1 - py));
    const double dQ = std::sqrt((px - dQx) * (px - dQx) + (py - dQy) * (py - dQy));
    const double w = dQ / (dQ + dA);
    rgb[0] = (1.0 - w) * ((1.0 - dS) * s2.red + dS * s3.red) + w * s1.red;
    rgb[1] = (1.0 - w) * ((1.0 - dS) * s2.green + dS * s3.green) + w * s1.green;
    rgb[2] = (1.0 - w) * ((1.0 - dS) * s2.blue + dS * s3.blue) + w * s1.blue;
}
} // namespace raster_detail

namespace raster_detail {
// Whether every interpolation inside this triangle is certain to give colours that are stored
// (none negative, none NaN) once its s lies in [0, 1] and its dA is above 0: vertex colours of
// 0 to 1e300 and positions within 1e150 of the origin keep dQ finite, w in [0, 1] and every
// product and sum finite and not negative.
inline bool IsTameColour(const PixelSample& s) {
    return s.red >= 0.0 && s.red < 1e300 && s.green >= 0.0 && s.green < 1e300 && s.blue >= 0.0 &&
           s.blue < 1e300;
}
inline bool IsTamePosition(double v) {
    return std::fabs(v) < 1e150;
}
inline bool IsTame(const WarpedTriangle& t) {
    return IsTamePosition(t.X1) && IsTamePosition(t.Y1) && IsTamePosition(t.X2) &&
           IsTamePosition(t.Y2) && IsTamePosition(t.X3) && IsTamePosition(t.Y3) &&
           IsTameColour(*t.pS1) && IsTameColour(*t.pS2) && IsTameColour(*t.pS3);
}
// A source pixel whose triangles are all tame as far as it goes: its colour, and its position
// where it has one (a pixel without one is never a vertex of a drawn triangle).
inline bool IsTameVertex(const PixelSample& s, double dX, double dY, bool bUsable) {
    return IsTameColour(s) && (!bUsable || (IsTamePosition(dX) && IsTamePosition(dY)));
}
} // namespace raster_detail

template <class TGrid> class CInterpolationQueue;
class CCrossingCount;

// What the caller of the small-box fill knows of its triangles' colours and positions: all tame
// (raster_detail::IsTame, as when every source pixel of a chunk is), or to be looked at triangle
// by triangle.
enum class ETameHint { LookAtEach, AllTame };
// What the caller of the small-box fill knows of "Too TINY" in the box: nothing, or that no
// position is (then a stored position has nothing left to count).
enum class ETinyHint { Unknown, None };

// The rasteriser over the rows nRowLo..nRowHi of the target window (plane rows, inclusive).
// Writes only the colours of positions in those rows, into a grid of either form (TGrid: the
// store is chosen once per raster, not per position).
template <class TGrid> struct CTriangleRasterOf {
    TGrid m_grid;
    int m_nWidth, m_nHeight;
    int m_nXOff, m_nYOff;
    int m_nRowLo, m_nRowHi;
    // Null: "Too TINY" is shown at once; otherwise its occurrences are added here.
    std::int64_t* m_pTinyCount;
    // Large boxes with marks are settled region by region (see FillRegion); off, they are
    // filled column by column like boxes without marks (rows narrowed by the cone filter, every
    // remaining position through the crossing count), which the fill tests compare the region
    // fill against besides the plain fill.
    bool m_bRegions = true;

    // The box of the triangle, then Fill.
    void Draw(const WarpedTriangle& tri) const;

    // Every position of the box xs..xe, ys..ye (within the window and rows nRowLo..nRowHi, and
    // within the vertices' extent, as TriangleBox gives it) that the crossing count accepts gets
    // the interpolated colour.
    //
    // pStored (or null) marks the samples of rows nRowLo..nRowHi (column by column: the marks
    // of column x - xOff start at (x - xOff) * (nRowHi - nRowLo + 1), one per row) that a later
    // triangle of the traversal has already stored: when the triangles are drawn from the last
    // to the first, such a sample keeps that value whatever this triangle would write, so it is
    // not written again, and it is marked once this triangle stores into it. A marked position
    // still goes through the crossing count whenever its interpolation would show "Too TINY",
    // so that every message of the forward order is counted.
    void Fill(const WarpedTriangle& tri, int xs, int xe, int ys, int ye,
              unsigned char* pStored = nullptr) const;

    // Fill of a box of a few positions (a triangle's box of at most kMaxSmallSide x
    // kMaxSmallSide, or the smallest parts of a large one), with pStored and m_pTinyCount: the
    // same result, every position looked at on its own, without the set-up that pays off only
    // for larger boxes.
    // With a queue, positions whose store is certain are queued there (and marked) instead of
    // being interpolated at once; the queue stores them when it is flushed.
    // eTame AllTame says that every triangle is tame (raster_detail::IsTame), as when every
    // source pixel is (IsTameVertex); otherwise each triangle is looked at. eTiny None says that
    // no position of the box is "Too TINY", so a stored position has nothing left to count.
    // Defined in warp/detail/SmallBoxFill.h, which its callers include.
    static constexpr int kMaxSmallSide = 4;
    inline void FillSmall(const WarpedTriangle& tri, int xs, int xe, int ys, int ye,
                          unsigned char* pStored, CInterpolationQueue<TGrid>* pQueue,
                          ETameHint eTame = ETameHint::LookAtEach,
                          ETinyHint eTiny = ETinyHint::Unknown) const
        __attribute__((always_inline));

private:
    // The box xa..xb, ya..yb of a large triangle, settled part by part: a part that the region
    // test decides as a whole is skipped, counted or filled at once, any other part is split,
    // and small parts go position by position. Needs pStored and m_pTinyCount.
    // eParentTiny is what the part this one was split from knew of "Too TINY" (Unknown for a
    // whole box).
    void FillRegion(const WarpedTriangle& tri, const CRegionTest& test, bool bFailStored, int xa,
                    int xb, int ya, int yb, unsigned char* pStored,
                    ETri eParentTiny = ETri::Unknown) const;
    // -s1 (the interpolation's failure value, stored only when it is not negative) into every
    // position of the box not stored yet.
    void StoreFailure(const WarpedTriangle& tri, int xa, int xb, int ya, int yb,
                      unsigned char* pStored) const;
    // The interpolated colour into every position of the box not stored yet (all of them
    // inside, with a usable denominator and s in [0, 1]).
    void StoreInterpolated(const WarpedTriangle& tri, int xa, int xb, int ya, int yb,
                           unsigned char* pStored) const;
    // Whether every position of the box is stored.
    bool IsAllStored(int xa, int xb, int ya, int yb, const unsigned char* pStored) const;
    // The marks of column x (indexed by plane row).
    long StoredOffset(int x) const {
        return static_cast<long>(x - m_nXOff) * (static_cast<long>(m_nRowHi) - m_nRowLo + 1) -
               m_nRowLo;
    }
    unsigned char* StoredColumn(unsigned char* pStored, int x) const {
        return pStored + StoredOffset(x);
    }
    const unsigned char* StoredColumn(const unsigned char* pStored, int x) const {
        return pStored + StoredOffset(x);
    }
    // The grid element of plane position (x, y).
    long Element(int x, int y) const {
        return static_cast<long>(y - m_nYOff) * m_nWidth + (x - m_nXOff);
    }
    // Stores a colour into the grid element of plane position (x, y).
    void Store(int x, int y, const double rgb[3]) const { m_grid.Put(Element(x, y), rgb); }
    // The rows yLo..yHi of one column of the box: stored ones skipped (counting their "Too
    // TINY"), the others filled. inside is the crossing count of tri.
    void FillColumn(const WarpedTriangle& tri, const CCrossingCount& inside, int x, int yLo,
                    int yHi, unsigned char* pColumn) const;
    // FillColumn for a few rows: every position is looked at on its own.
    void FillShortColumn(const WarpedTriangle& tri, const CCrossingCount& inside, int x, int yLo,
                         int yHi, unsigned char* pColumn) const;
    // The "Too TINY" occurrences of the stored run yFrom..yTo of column x whose rows lie in
    // nTinyLo..nTinyHi.
    void CountTinyInStoredRun(const WarpedTriangle& tri, const CCrossingCount& inside, double px,
                              int yFrom, int yTo, int nTinyLo, int nTinyHi) const;
    // Stores what the interpolation gives position (x, y), inside the triangle, whose
    // interpolation denominator is dDen; true when it stored.
    bool StoreInside(const WarpedTriangle& tri, int x, int y, double dDen) const;
    // Shows or counts the three "Too TINY" of one position.
    void ReportTiny() const;
};

// The rasters of the two grid forms (defined for these two only).
using CTriangleRaster = CTriangleRasterOf<SampleGrid>;
using CColourRaster = CTriangleRasterOf<ColourGrid>;

// The rows ys..ye of column px where the interpolation denominator
// (Y3 - Y2) * (X1 - px) - (Y1 - py) * (X3 - X2) is below kZeroTolerance in magnitude: *pLo..*pHi,
// empty when *pLo > *pHi. For finite terms the computed denominator is monotone in py, so
// those rows are one run; with terms that are not finite every row is returned.
void TinyRows(const WarpedTriangle& tri, double px, int ys, int ye, int* pLo, int* pHi);

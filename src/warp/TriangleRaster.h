// The rasteriser of one warped triangle: its box in the target window, the size test that
// drops slivers, and the fill that gives every position the crossing-count test accepts the
// colour interpolated from the three vertices.
//
// It leaves exactly the samples and the "Too TINY" messages of the step-by-step form (the whole
// box through PointInTriangle, InterpolateInTriangle per channel; the plain warp in
// tests/warp_oracle), only with less work: positions outside the vertices' extent, or in rows
// that the cone filter proves outside, never reach the crossing test, the three channels share
// one interpolation geometry, and a fill can skip samples that a later triangle has stored.
#pragma once

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/ViewImage.h"
#include "math/Matrix.h"
#include "warp/RegionTest.h"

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

// One warped triangle: positions and source samples of its three vertices, vertex 1 first.
struct WarpedTriangle {
    double X1, Y1, X2, Y2, X3, Y3;
    const PixelSample* pS1;
    const PixelSample* pS2;
    const PixelSample* pS3;
};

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

// CMatrix::PointInTriangle for one triangle at many positions: the far point and the edge
// vectors, which do not depend on the position, are formed once, and everything else is formed
// with the very operations, in the very order, of PointInTriangle and SegmentCrossing, so the
// answers are the same bit for bit (RasterTest holds the two against each other).
class CCrossingCount {
public:
    explicit CCrossingCount(const WarpedTriangle& t) { Init(t); }
    // Uninitialised until Init: a fill forms the count only where a position needs it.
    CCrossingCount() = default;
    void Init(const WarpedTriangle& t) {
        m_x[0] = t.X1;
        m_x[1] = t.X2;
        m_x[2] = t.X3;
        m_y[0] = t.Y1;
        m_y[1] = t.Y2;
        m_y[2] = t.Y3;
        CMatrix::FarPoint(t.X1, t.Y1, t.X2, t.Y2, t.X3, t.Y3, &m_dFarX, &m_dFarY);
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            m_dEdgeX[i] = m_x[j] - m_x[i];
            m_dEdgeY[i] = m_y[j] - m_y[i];
        }
    }

    bool Inside(double px, double py) const {
        const double x1 = m_x[0], x2 = m_x[1], x3 = m_x[2];
        const double y1 = m_y[0], y2 = m_y[1], y3 = m_y[2];
        if ((px > x1 && px > x2 && px > x3) || (px < x1 && px < x2 && px < x3) ||
            (py > y1 && py > y2 && py > y3) || (py < y1 && py < y2 && py < y3))
            return false;
        return InsideExtent(px, py);
    }

    // Inside for a position within the vertices' extent (every position of a triangle's box),
    // where the quick rejection never applies.
    bool InsideExtent(double px, double py) const {
        const double dSx = m_dFarX - px, dSy = m_dFarY - py;
        const double t1 = Crossing(px, py, dSx, dSy, 0);
        const double t2 = Crossing(px, py, dSx, dSy, 1);
        const double t3 = Crossing(px, py, dSx, dSy, 2);
        int nCount = 0;
        if (t1 >= 0.0) {
            ++nCount;
            if (t2 >= 0.0 && std::fabs(t1 - t2) > 0.001) {
                ++nCount;
                if (t3 >= 0.0 && std::fabs(t1 - t3) > 0.001 && std::fabs(t2 - t3) > 0.001)
                    ++nCount;
            } else if (t2 >= 0.0) {
                if (t3 >= 0.0 && std::fabs(t3 - t1) > 1e-20)
                    ++nCount;
            } else {
                if (t3 >= 0.0 && std::fabs(t1 - t3) > 0.001)
                    ++nCount;
            }
        } else {
            if (t2 >= 0.0) {
                ++nCount;
                if (t3 >= 0.0 && std::fabs(t2 - t3) > 0.001)
                    ++nCount;
            } else if (t3 >= 0.0) {
                ++nCount;
            }
        }
        return nCount == 1;
    }

private:
    double m_x[3], m_y[3];
    double m_dFarX = 0.0, m_dFarY = 0.0;
    double m_dEdgeX[3], m_dEdgeY[3]; // vertex i to vertex i + 1 (3 to 1)

    // SegmentCrossing(px, py, far, vertex i, vertex i + 1), with (dSx, dSy) = far - P.
    double Crossing(double px, double py, double dSx, double dSy, int i) const {
        const double ax = m_x[i], ay = m_y[i];
        const double dNum = dSy * (ax - px) - (ay - py) * dSx;
        const double dDen = m_dEdgeY[i] * dSx - dSy * m_dEdgeX[i];
        if (std::fabs(dDen) < 1e-20)
            return -1.0;
        const double s = dNum / dDen;
        if (!(s >= 0.0 && s <= 1.0))
            return -1.0;
        double t;
        if (std::fabs(dSx) > 1e-20)
            t = ((ax - px) + m_dEdgeX[i] * s) / dSx;
        else if (std::fabs(dSy) > 1e-20)
            t = ((ay - py) + m_dEdgeY[i] * s) / dSy;
        else
            t = -1.0;
        if (!(t >= 0.0 && t <= 1.0))
            return -1.0;
        return t;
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
// is at least 1e-20 in magnitude: its geometry (s, Q, the two distances and w) depends on the
// positions alone, so it is formed once with the same operations, and only the values differ
// per channel. A position that cannot be placed gives the negated colour of vertex 1.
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

// Interpolations whose store is settled but whose colour is formed later, many at a time, so
// that their long chains of divisions and square roots overlap instead of waiting on each
// other's branches. A position is queued only when its store is certain (see
// CTriangleRasterOf::FillSmall) and it is marked stored at once, so no other triangle writes
// there; Flush forms the colour with the very operations of InterpolateColour.
struct InterpolationJob {
    double dAx, dAy;   // X1 - px, Y1 - py
    double dQa;        // dAx * dAx + dAy * dAy, the square of dA (above 0)
    double dEx, dEy;   // X3 - X2, Y3 - Y2
    double dX2, dY2;   // vertex 2
    double px, py, dS; // the position and its s along B -> C
    const PixelSample* pS[3];
    long nElement; // the grid element of the position
};

template <class TGrid> class CInterpolationQueue {
public:
    static constexpr int kCapacity = 64;
    explicit CInterpolationQueue(const TGrid& grid) : m_grid(grid) {}
    ~CInterpolationQueue() { Flush(); }
    CInterpolationQueue(const CInterpolationQueue&) = delete;
    CInterpolationQueue& operator=(const CInterpolationQueue&) = delete;

    InterpolationJob& Next() {
        if (m_nJobs == kCapacity)
            Flush();
        return m_jobs[m_nJobs++];
    }
    // Two jobs at a time where there are vector registers (every x86-64 processor has them):
    // their square roots and divisions, which make most of the work, then run in pairs. Each
    // lane does what the one-job form does, and IEEE arithmetic rounds a lane as it rounds a
    // scalar.
    void Flush() {
        int i = 0;
#if defined(__SSE2__)
        for (; i + 2 <= m_nJobs; i += 2) {
            const InterpolationJob& a = m_jobs[i];
            const InterpolationJob& b = m_jobs[i + 1];
            auto pair = [](double dA, double dB) { return _mm_set_pd(dB, dA); };
            const __m128d dS = pair(a.dS, b.dS);
            const __m128d dQx = _mm_add_pd(_mm_mul_pd(pair(a.dEx, b.dEx), dS), pair(a.dX2, b.dX2));
            const __m128d dQy = _mm_add_pd(_mm_mul_pd(pair(a.dEy, b.dEy), dS), pair(a.dY2, b.dY2));
            const __m128d dA = _mm_sqrt_pd(pair(a.dQa, b.dQa));
            const __m128d dOx = _mm_sub_pd(pair(a.px, b.px), dQx);
            const __m128d dOy = _mm_sub_pd(pair(a.py, b.py), dQy);
            const __m128d dQ = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dOx, dOx), _mm_mul_pd(dOy, dOy)));
            const __m128d w = _mm_div_pd(dQ, _mm_add_pd(dQ, dA));
            const __m128d vOne = _mm_set1_pd(1.0);
            const __m128d dNotW = _mm_sub_pd(vOne, w), dNotS = _mm_sub_pd(vOne, dS);
            auto channel = [&](double PixelSample::*pValue) {
                const __m128d v1 = pair(a.pS[0]->*pValue, b.pS[0]->*pValue);
                const __m128d v2 = pair(a.pS[1]->*pValue, b.pS[1]->*pValue);
                const __m128d v3 = pair(a.pS[2]->*pValue, b.pS[2]->*pValue);
                return _mm_add_pd(
                    _mm_mul_pd(dNotW, _mm_add_pd(_mm_mul_pd(dNotS, v2), _mm_mul_pd(dS, v3))),
                    _mm_mul_pd(w, v1));
            };
            alignas(16) double red[2], green[2], blue[2];
            _mm_store_pd(red, channel(&PixelSample::red));
            _mm_store_pd(green, channel(&PixelSample::green));
            _mm_store_pd(blue, channel(&PixelSample::blue));
            const double rgbA[3] = {red[0], green[0], blue[0]};
            const double rgbB[3] = {red[1], green[1], blue[1]};
            m_grid.Put(a.nElement, rgbA);
            m_grid.Put(b.nElement, rgbB);
        }
#endif
        for (; i < m_nJobs; ++i) {
            const InterpolationJob& j = m_jobs[i];
            const double dS = j.dS;
            const double dQx = j.dEx * dS + j.dX2;
            const double dQy = j.dEy * dS + j.dY2;
            const double dA = std::sqrt(j.dQa);
            const double dQ = std::sqrt((j.px - dQx) * (j.px - dQx) + (j.py - dQy) * (j.py - dQy));
            const double w = dQ / (dQ + dA);
            const PixelSample& s1 = *j.pS[0];
            const PixelSample& s2 = *j.pS[1];
            const PixelSample& s3 = *j.pS[2];
            const double rgb[3] = {(1.0 - w) * ((1.0 - dS) * s2.red + dS * s3.red) + w * s1.red,
                                   (1.0 - w) * ((1.0 - dS) * s2.green + dS * s3.green) +
                                       w * s1.green,
                                   (1.0 - w) * ((1.0 - dS) * s2.blue + dS * s3.blue) + w * s1.blue};
            m_grid.Put(j.nElement, rgb);
        }
        m_nJobs = 0;
    }

private:
    TGrid m_grid;
    InterpolationJob m_jobs[kCapacity];
    int m_nJobs = 0;
};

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
    // Large boxes are settled region by region (see FillRegion); off, every position of the
    // box goes through the plain test, which tests compare against.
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
    static constexpr int kMaxSmallSide = 4;
    // bTame says that every triangle is tame (raster_detail::IsTame), as when every source pixel
    // is (IsTameVertex); otherwise each triangle is looked at. bUntiny says that no position of
    // the box is "Too TINY", so a stored position has nothing left to count.
    inline void FillSmall(const WarpedTriangle& tri, int xs, int xe, int ys, int ye,
                          unsigned char* pStored, CInterpolationQueue<TGrid>* pQueue,
                          bool bTame = false, bool bUntiny = false) const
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

template <class TGrid>
inline void CTriangleRasterOf<TGrid>::FillSmall(const WarpedTriangle& tri, int xs, int xe, int ys,
                                                int ye, unsigned char* pStored,
                                                CInterpolationQueue<TGrid>* pQueue, bool bTame,
                                                bool bUntiny) const {
    using namespace raster_detail;
    // Most boxes hold a position or two, many of them stored already: what only some positions
    // need is formed when the first of them does.
    CCrossingCount count;
    bool bCounting = false;
    auto insideAt = [&](double px, double py) {
        if (!bCounting) {
            count.Init(tri);
            bCounting = true;
        }
        return count.InsideExtent(px, py);
    };
    int nTame = !pQueue ? 0 : bTame ? 1 : -1; // -1: unknown until a position needs it
    for (int x = xs; x <= xe; ++x) {
        unsigned char* pColumn = StoredColumn(pStored, x);
        const double px = x;
        for (int y = ys; y <= ye; ++y) {
            if (bUntiny && pColumn[y])
                continue;
            const double py = y;
            const double dDen = InterpolationDenominator(tri, px, py);
            const bool bTiny = std::fabs(dDen) < 1e-20;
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
                rgb[0] = -tri.pS1->red;
                rgb[1] = -tri.pS1->green;
                rgb[2] = -tri.pS1->blue;
            } else {
                // The interpolation's s first: where it lies outside [0, 1] the position can only
                // get the failure value, which is stored only for a black vertex 1, so unless
                // it is, the crossing count need not be formed.
                const double dS = InterpolationS(tri, px, py, dDen);
                if (!(dS >= 0.0 && dS <= 1.0)) {
                    if (!IsFailureStored(tri) || !insideAt(px, py))
                        continue;
                    rgb[0] = -tri.pS1->red;
                    rgb[1] = -tri.pS1->green;
                    rgb[2] = -tri.pS1->blue;
                } else {
                    if (!insideAt(px, py))
                        continue;
                    if (nTame < 0)
                        nTame = IsTame(tri) ? 1 : 0;
                    // InterpolateColour from its s on; when tame, certain to be stored.
                    const double dAx = tri.X1 - px, dAy = tri.Y1 - py;
                    const double dQa = dAx * dAx + dAy * dAy;
                    if (nTame && dQa > 0.0) {
                        InterpolationJob& job = pQueue->Next();
                        job = InterpolationJob{dAx,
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
                                               Element(x, y)};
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

// The rasters of the two grid forms (defined for these two only).
using CTriangleRaster = CTriangleRasterOf<SampleGrid>;
using CColourRaster = CTriangleRasterOf<ColourGrid>;

// The rows ys..ye of column px where the interpolation denominator
// (Y3 - Y2) * (X1 - px) - (Y1 - py) * (X3 - X2) is below 1e-20 in magnitude: *pLo..*pHi,
// empty when *pLo > *pHi. For finite terms the computed denominator is monotone in py, so
// those rows are one run; with terms that are not finite every row is returned.
void TinyRows(const WarpedTriangle& tri, double px, int ys, int ye, int* pLo, int* pHi);

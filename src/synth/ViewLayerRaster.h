// The watertight triangle raster of a view's layer. Internal to src/synth.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <xmmintrin.h>

#include "image/ViewImage.h"
#include "synth/SynthParts.h"
#include "synth/Synthesis.h"
#include "synth/ViewWarp.h"

namespace synth {

// The Catmull-Rom weights of the four taps around the fraction of a pixel in each lane of t:
// w[k] holds tap k's weight of every lane's fraction (the same operations in the same order as
// for one fraction at a time, so the same bits).
inline void CubicWeights(__m128 t, __m128 w[4]) {
    const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    // ((-t + 2) t - 1) t / 2
    const __m128 negT = _mm_xor_ps(t, _mm_set1_ps(-0.0f));
    w[0] = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_add_ps(negT, two), t), one), t), half);
    // ((3 t - 5) t t + 2) / 2
    const __m128 a = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(3.0f), t), _mm_set1_ps(5.0f));
    w[1] = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(a, t), t), two), half);
    // ((-3 t + 4) t + 1) t / 2
    const __m128 b = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-3.0f), t), _mm_set1_ps(4.0f));
    w[2] = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(b, t), one), t), half);
    // (t - 1) t t / 2
    w[3] = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(t, one), t), t), half);
}

// Where the raster writes a position: the floats of a layer, merged with other views' layers
// afterwards.
struct LayerSink {
    float* pRgb;
    float* pDepth;
    float* pStretch;
    float* pWeight;
    void Write(long i, float r, float g, float b, float q, float fStretch, float w) const {
        pRgb[3 * i] = r;
        pRgb[3 * i + 1] = g;
        pRgb[3 * i + 2] = b;
        pDepth[i] = q > 0.0f ? 1.0f / q : std::numeric_limits<float>::infinity();
        pStretch[i] = fStretch;
        pWeight[i] = w;
    }
    // Positions i0..i1-1 before a band draws: not drawn (the other planes are read only where
    // the depth says drawn).
    void ClearRows(long i0, long i1) const {
        std::fill(pDepth + i0, pDepth + i1, std::numeric_limits<float>::quiet_NaN());
    }
};

// ... or, for a view drawn alone, the synthesized image itself: what the merge makes of a lone
// layer's position, written at once (a bridge is a hole, black with depth NaN; a surface its
// colour in bytes and its depth), so no layer is cleared, written and read again.
struct ImageSink {
    unsigned char* pRgb;
    float* pDepth;
    unsigned char* pView;
    float fBridge;
    ImageSink(SynthImage& image, const SynthOptions& options)
        : pRgb(image.rgb.data()), pDepth(image.depth.data()), pView(image.view.data()),
          fBridge(options.fBridgeStretch) {}
    void Write(long i, float r, float g, float b, float q, float fStretch, float /*w*/) const {
        if (fStretch > fBridge) {
            pRgb[3 * i] = pRgb[3 * i + 1] = pRgb[3 * i + 2] = 0;
            pDepth[i] = std::numeric_limits<float>::quiet_NaN();
            pView[i] = SynthImage::kBridge;
            return;
        }
        pRgb[3 * i] = ColourByte(r);
        pRgb[3 * i + 1] = ColourByte(g);
        pRgb[3 * i + 2] = ColourByte(b);
        pDepth[i] = q > 0.0f ? 1.0f / q : std::numeric_limits<float>::infinity();
        pView[i] = 0;
    }
    // The image comes cleared.
    void ClearRows(long, long) const {}
};

// Draws triangles into the rows nBand0..nBand1-1 of a window of nWidth columns through a sink
// (LayerSink or ImageSink); later triangles cover earlier ones.
template <class Sink> class CTriangleRaster {
public:
    // A cell whose box holds at most this many positions is drawn position by position.
    static constexpr int kMaxSmallCell = 4;

    // pCorners holds the view's nSrcWidth x nSrcHeight warped pixels, pColours the same
    // pixels' red, green, blue and weight, four floats a pixel: surfaces away from its depth
    // edges take their colour from them by cubic interpolation when options.bCubicColour is set.
    CTriangleRaster(const Sink& sink, int nWidth, int nBand0, int nBand1,
                    const SynthOptions& options, const SynthVertex* pCorners, const float* pColours,
                    int nSrcWidth, int nSrcHeight)
        : m_sink(sink), m_nWidth(nWidth), m_nBand0(nBand0), m_nBand1(nBand1),
          m_fSurface(options.fSurfaceStretch), m_fFootprint(options.fFootprint),
          m_bCubic(options.bCubicColour), m_pCorners(pCorners), m_pColours(pColours),
          m_nSrcWidth(nSrcWidth), m_nSrcHeight(nSrcHeight) {}

    // A cell from the corner s where its walk starts, its neighbours along x (a) and y (b) and
    // the corner opposite (d): the triangle (s, a, b) first, then (a, b, d). The source edges
    // s-a, s-b, a-d, b-d are one pixel long, a-b is the diagonal.
    // bJump: the cell spans a depth edge of its view; a cell without one is a surface however
    // far it is stretched (a slanted surface seen from closer stretches too).
    [[gnu::always_inline]] void DrawCell(const SynthVertex& s, const SynthVertex& a,
                                         const SynthVertex& b, const SynthVertex& d, bool bJump) {
        m_bJump = bJump;
        if (s.X != kInvalidCorner && a.X != kInvalidCorner && b.X != kInvalidCorner &&
            d.X != kInvalidCorner) {
            // Most cells of an ordinary move hold one position or none: test the cell's box first.
            const std::int32_t nMinX = std::min(std::min(s.X, a.X), std::min(b.X, d.X));
            const std::int32_t nMaxX = std::max(std::max(s.X, a.X), std::max(b.X, d.X));
            const std::int32_t nMinY = std::min(std::min(s.Y, a.Y), std::min(b.Y, d.Y));
            const std::int32_t nMaxY = std::max(std::max(s.Y, a.Y), std::max(b.Y, d.Y));
            const int px0 = std::max((nMinX + 255) >> 8, 0);
            const int px1 = std::min(nMaxX >> 8, m_nWidth - 1);
            const int py0 = std::max((nMinY + 255) >> 8, m_nBand0);
            const int py1 = std::min(nMaxY >> 8, m_nBand1 - 1);
            if (px0 > px1 || py0 > py1)
                return;
            if (px0 == px1 && py0 == py1) {
                DrawOneCell(s, a, b, d, px0, py0);
                return;
            }
            if ((px1 - px0 + 1) * (py1 - py0 + 1) <= kMaxSmallCell) {
                DrawSmallCell(s, a, b, d, px0, px1, py0, py1);
                return;
            }
        }
        DrawTriangle(s, a, b, 1.0f, 2.0f, 1.0f);
        DrawTriangle(a, b, d, 2.0f, 1.0f, 1.0f);
    }

    // The triangle A, B, C; fAB, fBC, fCA are the squared source lengths of its edges.
    void DrawTriangle(const SynthVertex& A, const SynthVertex& B, const SynthVertex& C, float fAB,
                      float fBC, float fCA) {
        if (A.X == kInvalidCorner || B.X == kInvalidCorner || C.X == kInvalidCorner)
            return;
        const std::int32_t nMinX = std::min(A.X, std::min(B.X, C.X));
        const std::int32_t nMaxX = std::max(A.X, std::max(B.X, C.X));
        const std::int32_t nMinY = std::min(A.Y, std::min(B.Y, C.Y));
        const std::int32_t nMaxY = std::max(A.Y, std::max(B.Y, C.Y));
        // Positions are the integer points; the first one at or after the minimum.
        const int px0 = std::max((nMinX + 255) >> 8, 0);
        const int px1 = std::min(nMaxX >> 8, m_nWidth - 1);
        const int py0 = std::max((nMinY + 255) >> 8, m_nBand0);
        const int py1 = std::min(nMaxY >> 8, m_nBand1 - 1);
        if (px0 > px1 || py0 > py1)
            return;
        const std::int64_t nArea = Edge(A, B, C.X, C.Y);
        if (nArea > 0)
            Fill(A, B, C, nArea, fAB, fBC, fCA, px0, px1, py0, py1);
        else if (nArea < 0)
            Fill(A, C, B, -nArea, fCA, fBC, fAB, px0, px1, py0, py1);
    }

private:
    Sink m_sink;
    int m_nWidth, m_nBand0, m_nBand1;
    float m_fSurface, m_fFootprint;
    bool m_bCubic;
    bool m_bJump = true;
    const SynthVertex* m_pCorners;
    const float* m_pColours;
    int m_nSrcWidth, m_nSrcHeight;

    // The source's colour at (u, v) by Catmull-Rom interpolation of the corners' colours (taps
    // clamped to the grid), clamped to 0..255.
    [[gnu::always_inline]] void CubicColour(float u, float v, float rgb[3]) const {
        const int iu = static_cast<int>(u), iv = static_cast<int>(v);
        // The weights along u in lane 0, along v in lane 1.
        __m128 w[4];
        CubicWeights(
            _mm_setr_ps(u - static_cast<float>(iu), v - static_cast<float>(iv), 0.0f, 0.0f), w);
        float r = 0.0f, g = 0.0f, b = 0.0f;
        if (iu >= 1 && iv >= 1 && iu + 2 < m_nSrcWidth && iv + 2 < m_nSrcHeight) {
            // The three channels (and the weight, unused) of a pixel side by side: the same
            // products and sums in the same order as one channel at a time, so the same bits.
            const float* p = m_pColours + 4 * (static_cast<long>(iv - 1) * m_nSrcWidth + iu - 1);
            const __m128 w0 = _mm_shuffle_ps(w[0], w[0], 0x00);
            const __m128 w1 = _mm_shuffle_ps(w[1], w[1], 0x00);
            const __m128 w2 = _mm_shuffle_ps(w[2], w[2], 0x00);
            const __m128 w3 = _mm_shuffle_ps(w[3], w[3], 0x00);
            __m128 sum = _mm_setzero_ps();
            for (int j = 0; j < 4; ++j, p += 4 * m_nSrcWidth) {
                __m128 row = _mm_add_ps(_mm_mul_ps(w0, _mm_loadu_ps(p)),
                                        _mm_mul_ps(w1, _mm_loadu_ps(p + 4)));
                row = _mm_add_ps(row, _mm_mul_ps(w2, _mm_loadu_ps(p + 8)));
                row = _mm_add_ps(row, _mm_mul_ps(w3, _mm_loadu_ps(p + 12)));
                sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(w[j], w[j], 0x55), row));
            }
            float lanes[4];
            _mm_storeu_ps(lanes, sum);
            r = lanes[0], g = lanes[1], b = lanes[2];
        } else {
            float wu[4], wv[4];
            for (int k = 0; k < 4; ++k) {
                float lanes[4];
                _mm_storeu_ps(lanes, w[k]);
                wu[k] = lanes[0];
                wv[k] = lanes[1];
            }
            for (int j = 0; j < 4; ++j) {
                const int y = std::min(std::max(iv - 1 + j, 0), m_nSrcHeight - 1);
                for (int i = 0; i < 4; ++i) {
                    const int x = std::min(std::max(iu - 1 + i, 0), m_nSrcWidth - 1);
                    const float* q = m_pColours + 4 * (static_cast<long>(y) * m_nSrcWidth + x);
                    r += wv[j] * wu[i] * q[0];
                    g += wv[j] * wu[i] * q[1];
                    b += wv[j] * wu[i] * q[2];
                }
            }
        }
        rgb[0] = std::min(std::max(r, 0.0f), 255.0f);
        rgb[1] = std::min(std::max(g, 0.0f), 255.0f);
        rgb[2] = std::min(std::max(b, 0.0f), 255.0f);
    }

    // The edge function of P -> Q at (x, y): positive on the left.
    static std::int64_t Edge(const SynthVertex& P, const SynthVertex& Q, std::int64_t x,
                             std::int64_t y) {
        return (static_cast<std::int64_t>(Q.X) - P.X) * (y - P.Y) -
               (static_cast<std::int64_t>(Q.Y) - P.Y) * (x - P.X);
    }
    // The top-left rule: a position exactly on the edge P -> Q (of a counter-clockwise triangle)
    // belongs to it when the edge goes down, or goes exactly right; the triangle on the other
    // side runs the edge the other way and leaves the position.
    static std::int64_t Bias(const SynthVertex& P, const SynthVertex& Q) {
        return (Q.Y < P.Y || (Q.Y == P.Y && Q.X > P.X)) ? 0 : -1;
    }
    // The squared length of an edge in positions, over the squared source length (1 or 2).
    static float EdgeRatio(const SynthVertex& P, const SynthVertex& Q, float fSource) {
        const float dx = static_cast<float>(Q.X - P.X), dy = static_cast<float>(Q.Y - P.Y);
        const float fLength2 = dx * dx + dy * dy;
        return fSource > 1.5f ? 0.5f * fLength2 : fLength2;
    }
    // How far the triangle is stretched relative to a regular cell at its corners' depths (the
    // mean magnification of its corners).
    float Stretch(const SynthVertex& A, const SynthVertex& B, const SynthVertex& C, float fAB,
                  float fBC, float fCA) const {
        if (!m_bJump)
            return 1.0f;
        const float fRatio =
            std::max(EdgeRatio(A, B, fAB), std::max(EdgeRatio(B, C, fBC), EdgeRatio(C, A, fCA)));
        const float m = (A.m + B.m + C.m) * (256.0f / 3.0f);
        return std::sqrt(fRatio) / m;
    }

    void Write(long i, float r, float g, float b, float q, float fStretch, float w) {
        m_sink.Write(i, r, g, b, q, fStretch, w);
    }
    // A corner's red, green, blue and blend weight.
    const float* Colour(const SynthVertex& V) const { return m_pColours + 4 * (&V - m_pCorners); }

    // The corner of a bridge whose footprint holds the position (the nearest when several do),
    // or null.
    const SynthVertex* Footprint(const SynthVertex& A, const SynthVertex& B, const SynthVertex& C,
                                 std::int32_t x, std::int32_t y) const {
        const SynthVertex* pBest = nullptr;
        for (const SynthVertex* pV : {&A, &B, &C}) {
            const float fHalf = m_fFootprint * pV->m * 256.0f;
            if (static_cast<float>(std::abs(x - pV->X)) <= fHalf &&
                static_cast<float>(std::abs(y - pV->Y)) <= fHalf && (!pBest || pV->q > pBest->q))
                pBest = pV;
        }
        return pBest;
    }

    // The position i at (px, py) inside the triangle, with the edge functions eA, eB, eC (bias
    // removed) of the corners' opposite edges.
    [[gnu::always_inline]] void Shade(const SynthVertex& A, const SynthVertex& B,
                                      const SynthVertex& C, float fInv, float fStretch, long i,
                                      int px, int py, std::int64_t eA, std::int64_t eB) {
        if (fStretch > m_fSurface) {
            if (const SynthVertex* pV = Footprint(A, B, C, px * 256, py * 256)) {
                const float* c = Colour(*pV);
                Write(i, c[0], c[1], c[2], pV->q, 1.0f, c[3]);
                return;
            }
        }
        const float bA = static_cast<float>(eA) * fInv, bB = static_cast<float>(eB) * fInv;
        const float bC = 1.0f - bA - bB;
        const float *cA = Colour(A), *cB = Colour(B), *cC = Colour(C);
        if (m_bCubic && fStretch <= m_fSurface && cA[3] == 1.0f && cB[3] == 1.0f && cC[3] == 1.0f) {
            // A surface away from the view's depth edges: its own texture, sharp.
            float rgb[3];
            CubicColour(bA * A.u + bB * B.u + bC * C.u, bA * A.v + bB * B.v + bC * C.v, rgb);
            Write(i, rgb[0], rgb[1], rgb[2], bA * A.q + bB * B.q + bC * C.q, fStretch, 1.0f);
            return;
        }
        Write(i, bA * cA[0] + bB * cB[0] + bC * cC[0], bA * cA[1] + bB * cB[1] + bC * cC[1],
              bA * cA[2] + bB * cB[2] + bC * cC[2], bA * A.q + bB * B.q + bC * C.q, fStretch,
              bA * cA[3] + bB * cB[3] + bC * cC[3]);
    }

    // The triangle A, B, C at the one position (px, py) of the window: drawn there when it holds
    // it; false when it does not.
    // A small cell: each of its positions takes the later triangle that holds it, as drawing
    // both whole would leave it. Kept out of line: inlined into DrawCell it made the compiler
    // keep the common one-position path in worse shape.
    [[gnu::noinline]] void DrawSmallCell(const SynthVertex& s, const SynthVertex& a,
                                         const SynthVertex& b, const SynthVertex& d, int px0,
                                         int px1, int py0, int py1) {
        for (int py = py0; py <= py1; ++py) {
            for (int px = px0; px <= px1; ++px)
                DrawOneCell(s, a, b, d, px, py);
        }
    }

    // A cell whose box holds the one position (px, py): the later triangle (a, b, d) draws it
    // when it holds it, else the earlier (s, a, b) when that does. The edge functions at the
    // position are the cross products of the corners taken relative to it (the same integers
    // as Edge gives), the diagonal's shared by both triangles.
    [[gnu::always_inline]] void DrawOneCell(const SynthVertex& s, const SynthVertex& a,
                                            const SynthVertex& b, const SynthVertex& d, int px,
                                            int py) {
        const std::int64_t x = static_cast<std::int64_t>(px) * 256, y = py * 256;
        const std::int64_t ax = a.X - x, ay = a.Y - y, bx = b.X - x, by = b.Y - y;
        const std::int64_t dx = d.X - x, dy = d.Y - y;
        const std::int64_t ab = ax * by - ay * bx;
        if (ShadeOne(a, b, d, 2.0f, 1.0f, 1.0f, px, py, bx * dy - by * dx, dx * ay - dy * ax, ab))
            return;
        const std::int64_t sx = s.X - x, sy = s.Y - y;
        ShadeOne(s, a, b, 1.0f, 2.0f, 1.0f, px, py, ab, bx * sy - by * sx, sx * ay - sy * ax);
    }

    // The triangle A, B, C at the one position (px, py) of the window, with the edge functions
    // e1, e2, e3 of B -> C, C -> A and A -> B there: drawn there when it holds it; false when it
    // does not.
    [[gnu::always_inline]] bool ShadeOne(const SynthVertex& A, const SynthVertex& B,
                                         const SynthVertex& C, float fAB, float fBC, float fCA,
                                         int px, int py, std::int64_t e1, std::int64_t e2,
                                         std::int64_t e3) {
        // The edge functions as drawn; their sum is twice the signed area (exactly, in
        // integers), and running an edge the other way negates its function exactly, so a turned
        // triangle needs no second evaluation.
        const std::int64_t nSigned = e1 + e2 + e3;
        if (nSigned == 0)
            return false;
        const bool bTurned = nSigned < 0;
        const SynthVertex& B2 = bTurned ? C : B;
        const SynthVertex& C2 = bTurned ? B : C;
        const std::int64_t nArea = bTurned ? -nSigned : nSigned;
        const std::int64_t eA = bTurned ? -e1 : e1, eB = bTurned ? -e3 : e2,
                           eC = bTurned ? -e2 : e3;
        if ((eA | eB | eC) < 0)
            return false;
        // On an edge (rare): the top-left rule decides.
        if ((eA == 0 && Bias(B2, C2) < 0) || (eB == 0 && Bias(C2, A) < 0) ||
            (eC == 0 && Bias(A, B2) < 0))
            return false;
        const float fStretch =
            bTurned ? Stretch(A, C, B, fCA, fBC, fAB) : Stretch(A, B, C, fAB, fBC, fCA);
        Shade(A, B2, C2, 1.0f / static_cast<float>(nArea), fStretch,
              static_cast<long>(py) * m_nWidth + px, px, py, eA, eB);
        return true;
    }

    // A counter-clockwise triangle over the clipped box px0..px1, py0..py1.
    void Fill(const SynthVertex& A, const SynthVertex& B, const SynthVertex& C, std::int64_t nArea,
              float fAB, float fBC, float fCA, int px0, int px1, int py0, int py1) {
        const std::int64_t biasA = Bias(B, C), biasB = Bias(C, A), biasC = Bias(A, B);
        if (px0 == px1 && py0 == py1) {
            // Most cells of an ordinary move are about one position large.
            const std::int64_t x = static_cast<std::int64_t>(px0) * 256, y = py0 * 256;
            const std::int64_t eA = Edge(B, C, x, y), eB = Edge(C, A, x, y), eC = Edge(A, B, x, y);
            if (((eA + biasA) | (eB + biasB) | (eC + biasC)) < 0)
                return;
            Shade(A, B, C, 1.0f / static_cast<float>(nArea), Stretch(A, B, C, fAB, fBC, fCA),
                  static_cast<long>(py0) * m_nWidth + px0, px0, py0, eA, eB);
            return;
        }
        const float fStretch = Stretch(A, B, C, fAB, fBC, fCA);
        // Steps of the edge functions per position along x.
        const std::int64_t sxA = -256 * (static_cast<std::int64_t>(C.Y) - B.Y);
        const std::int64_t sxB = -256 * (static_cast<std::int64_t>(A.Y) - C.Y);
        const std::int64_t sxC = -256 * (static_cast<std::int64_t>(B.Y) - A.Y);
        const float fInv = 1.0f / static_cast<float>(nArea);
        for (int py = py0; py <= py1; ++py) {
            const std::int64_t x = static_cast<std::int64_t>(px0) * 256, y = py * 256;
            std::int64_t eA = Edge(B, C, x, y) + biasA, eB = Edge(C, A, x, y) + biasB,
                         eC = Edge(A, B, x, y) + biasC;
            long i = static_cast<long>(py) * m_nWidth + px0;
            for (int px = px0; px <= px1; ++px, ++i, eA += sxA, eB += sxB, eC += sxC) {
                if ((eA | eB | eC) >= 0)
                    Shade(A, B, C, fInv, fStretch, i, px, py, eA - biasA, eB - biasB);
            }
        }
    }
};

} // namespace synth

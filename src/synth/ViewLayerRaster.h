// The watertight triangle raster of a view's layer. Internal to src/synth.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "image/ViewImage.h"
#include "synth/Synthesis.h"

namespace synth {

// A source pixel warped into the window: its position in fixed point (1/256 of a position,
// relative to the window's position (0, 0)), its disparity along the target's axis (1 / depth),
// its magnification (target positions per source pixel at its depth), colour and blend weight.
constexpr std::int32_t kInvalidCorner = std::numeric_limits<std::int32_t>::min();
struct SynthVertex {
    std::int32_t X, Y;
    float q, m;
    float r, g, b, w;
    float u, v; // the source pixel
};

// The Catmull-Rom weights of the four taps around a fraction t of a pixel.
inline void CubicWeights(float t, float w[4]) {
    w[0] = ((-t + 2.0f) * t - 1.0f) * t * 0.5f;
    w[1] = ((3.0f * t - 5.0f) * t * t + 2.0f) * 0.5f;
    w[2] = ((-3.0f * t + 4.0f) * t + 1.0f) * t * 0.5f;
    w[3] = (t - 1.0f) * t * t * 0.5f;
}

// Draws triangles into the rows nBand0..nBand1-1 of a layer; later triangles cover earlier ones.
class CTriangleRaster {
public:
    // pSource (nSrcWidth x nSrcHeight samples) is the view the corners come from: surfaces
    // away from its depth edges take their colour from it by cubic interpolation when
    // options.bCubicColour is set.
    CTriangleRaster(SynthLayer& layer, int nBand0, int nBand1, const SynthOptions& options,
                    const PixelSample* pSource, int nSrcWidth, int nSrcHeight)
        : m_nWidth(layer.nWidth), m_nBand0(nBand0), m_nBand1(nBand1), m_pRgb(layer.rgb.data()),
          m_pDepth(layer.depth.data()), m_pStretch(layer.stretch.data()),
          m_pWeight(layer.weight.data()), m_fSurface(options.fSurfaceStretch),
          m_fFootprint(options.fFootprint), m_bCubic(options.bCubicColour), m_pSource(pSource),
          m_nSrcWidth(nSrcWidth), m_nSrcHeight(nSrcHeight) {}

    // A cell from the corner s where its walk starts, its neighbours along x (a) and y (b) and
    // the corner opposite (d): the triangle (s, a, b) first, then (a, b, d). The source edges
    // s-a, s-b, a-d, b-d are one pixel long, a-b is the diagonal.
    // bJump: the cell spans a depth edge of its view; a cell without one is a surface however
    // far it is stretched (a slanted surface seen from closer stretches too).
    void DrawCell(const SynthVertex& s, const SynthVertex& a, const SynthVertex& b,
                  const SynthVertex& d, bool bJump) {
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
                // The later triangle covers the earlier one where both hold the position.
                if (!ShadeOne(a, b, d, 2.0f, 1.0f, 1.0f, px0, py0))
                    ShadeOne(s, a, b, 1.0f, 2.0f, 1.0f, px0, py0);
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
    int m_nWidth, m_nBand0, m_nBand1;
    float* m_pRgb;
    float* m_pDepth;
    float* m_pStretch;
    float* m_pWeight;
    float m_fSurface, m_fFootprint;
    bool m_bCubic;
    bool m_bJump = true;
    const PixelSample* m_pSource;
    int m_nSrcWidth, m_nSrcHeight;

    // The source's colour at (u, v) by Catmull-Rom interpolation (taps clamped to the grid),
    // clamped to 0..255.
    void CubicColour(float u, float v, float rgb[3]) const {
        const int iu = static_cast<int>(u), iv = static_cast<int>(v);
        float wu[4], wv[4];
        CubicWeights(u - static_cast<float>(iu), wu);
        CubicWeights(v - static_cast<float>(iv), wv);
        float sum[3] = {0.0f, 0.0f, 0.0f};
        for (int j = 0; j < 4; ++j) {
            const int y = std::min(std::max(iv - 1 + j, 0), m_nSrcHeight - 1);
            const PixelSample* pRow = m_pSource + static_cast<long>(y) * m_nSrcWidth;
            float row[3] = {0.0f, 0.0f, 0.0f};
            for (int i = 0; i < 4; ++i) {
                const PixelSample& p = pRow[std::min(std::max(iu - 1 + i, 0), m_nSrcWidth - 1)];
                row[0] += wu[i] * static_cast<float>(p.red);
                row[1] += wu[i] * static_cast<float>(p.green);
                row[2] += wu[i] * static_cast<float>(p.blue);
            }
            for (int c = 0; c < 3; ++c)
                sum[c] += wv[j] * row[c];
        }
        for (int c = 0; c < 3; ++c)
            rgb[c] = std::min(std::max(sum[c], 0.0f), 255.0f);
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
        m_pRgb[3 * i] = r;
        m_pRgb[3 * i + 1] = g;
        m_pRgb[3 * i + 2] = b;
        m_pDepth[i] = q > 0.0f ? 1.0f / q : std::numeric_limits<float>::infinity();
        m_pStretch[i] = fStretch;
        m_pWeight[i] = w;
    }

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
    void Shade(const SynthVertex& A, const SynthVertex& B, const SynthVertex& C, float fInv,
               float fStretch, long i, int px, int py, std::int64_t eA, std::int64_t eB) {
        if (fStretch > m_fSurface) {
            if (const SynthVertex* pV = Footprint(A, B, C, px * 256, py * 256)) {
                Write(i, pV->r, pV->g, pV->b, pV->q, 1.0f, pV->w);
                return;
            }
        }
        const float bA = static_cast<float>(eA) * fInv, bB = static_cast<float>(eB) * fInv;
        const float bC = 1.0f - bA - bB;
        if (m_bCubic && fStretch <= m_fSurface && A.w == 1.0f && B.w == 1.0f && C.w == 1.0f) {
            // A surface away from the view's depth edges: its own texture, sharp.
            float rgb[3];
            CubicColour(bA * A.u + bB * B.u + bC * C.u, bA * A.v + bB * B.v + bC * C.v, rgb);
            Write(i, rgb[0], rgb[1], rgb[2], bA * A.q + bB * B.q + bC * C.q, fStretch, 1.0f);
            return;
        }
        Write(i, bA * A.r + bB * B.r + bC * C.r, bA * A.g + bB * B.g + bC * C.g,
              bA * A.b + bB * B.b + bC * C.b, bA * A.q + bB * B.q + bC * C.q, fStretch,
              bA * A.w + bB * B.w + bC * C.w);
    }

    // The triangle A, B, C at the one position (px, py) of the window: drawn there when it holds
    // it; false when it does not.
    bool ShadeOne(const SynthVertex& A, const SynthVertex& B, const SynthVertex& C, float fAB,
                  float fBC, float fCA, int px, int py) {
        std::int64_t nArea = Edge(A, B, C.X, C.Y);
        if (nArea == 0)
            return false;
        const bool bTurned = nArea < 0;
        const SynthVertex& B2 = bTurned ? C : B;
        const SynthVertex& C2 = bTurned ? B : C;
        nArea = bTurned ? -nArea : nArea;
        const std::int64_t x = static_cast<std::int64_t>(px) * 256, y = py * 256;
        const std::int64_t eA = Edge(B2, C2, x, y), eB = Edge(C2, A, x, y), eC = Edge(A, B2, x, y);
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

// The watertight triangle raster of a view's layer. Internal to src/synth.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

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
};

// Draws triangles into the rows nBand0..nBand1-1 of a layer; later triangles cover earlier ones.
class CTriangleRaster {
public:
    CTriangleRaster(SynthLayer& layer, int nBand0, int nBand1, const SynthOptions& options)
        : m_nWidth(layer.nWidth), m_nBand0(nBand0), m_nBand1(nBand1), m_pRgb(layer.rgb.data()),
          m_pDepth(layer.depth.data()), m_pStretch(layer.stretch.data()),
          m_pWeight(layer.weight.data()), m_fSurface(options.fSurfaceStretch),
          m_fFootprint(options.fFootprint) {}

    // A cell from the corner s where its walk starts, its neighbours along x (a) and y (b) and
    // the corner opposite (d): the triangle (s, a, b) first, then (a, b, d). The source edges
    // s-a, s-b, a-d, b-d are one pixel long, a-b is the diagonal.
    void DrawCell(const SynthVertex& s, const SynthVertex& a, const SynthVertex& b,
                  const SynthVertex& d) {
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
        if (nArea == 0)
            return;
        if (nArea > 0)
            Fill(A, B, C, nArea, fAB, fBC, fCA, px0, px1, py0, py1);
        else
            Fill(A, C, B, -nArea, fCA, fBC, fAB, px0, px1, py0, py1);
    }

private:
    int m_nWidth, m_nBand0, m_nBand1;
    float* m_pRgb;
    float* m_pDepth;
    float* m_pStretch;
    float* m_pWeight;
    float m_fSurface, m_fFootprint;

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
    // How far the triangle is stretched relative to a regular cell at its corners' depths.
    static float Stretch(const SynthVertex& P, const SynthVertex& Q, float fSource) {
        const float dx = static_cast<float>(Q.X - P.X) * (1.0f / 256.0f);
        const float dy = static_cast<float>(Q.Y - P.Y) * (1.0f / 256.0f);
        const float m = 0.5f * (P.m + Q.m);
        return (dx * dx + dy * dy) / (fSource * m * m);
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
    const SynthVertex* Footprint(const SynthVertex* const corners[3], std::int32_t x,
                                 std::int32_t y) const {
        const SynthVertex* pBest = nullptr;
        for (int k = 0; k < 3; ++k) {
            const SynthVertex& v = *corners[k];
            const float fHalf = m_fFootprint * v.m * 256.0f;
            if (static_cast<float>(std::abs(x - v.X)) <= fHalf &&
                static_cast<float>(std::abs(y - v.Y)) <= fHalf && (!pBest || v.q > pBest->q))
                pBest = &v;
        }
        return pBest;
    }

    // A counter-clockwise triangle over the clipped box px0..px1, py0..py1.
    void Fill(const SynthVertex& A, const SynthVertex& B, const SynthVertex& C, std::int64_t nArea,
              float fAB, float fBC, float fCA, int px0, int px1, int py0, int py1) {
        const float fStretch = std::sqrt(
            std::max(Stretch(A, B, fAB), std::max(Stretch(B, C, fBC), Stretch(C, A, fCA))));
        const bool bBridge = fStretch > m_fSurface;
        const SynthVertex* const corners[3] = {&A, &B, &C};
        const std::int64_t biasA = Bias(B, C), biasB = Bias(C, A), biasC = Bias(A, B);
        // Steps of the edge functions per position along x and y.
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
                if ((eA | eB | eC) < 0)
                    continue;
                if (bBridge) {
                    const SynthVertex* pV = Footprint(corners, px * 256, py * 256);
                    if (pV) {
                        Write(i, pV->r, pV->g, pV->b, pV->q, 1.0f, pV->w);
                        continue;
                    }
                }
                // The barycentric weights (the bias is at most one unit of the area).
                const float bA = static_cast<float>(eA - biasA) * fInv;
                const float bB = static_cast<float>(eB - biasB) * fInv;
                const float bC = 1.0f - bA - bB;
                Write(i, bA * A.r + bB * B.r + bC * C.r, bA * A.g + bB * B.g + bC * C.g,
                      bA * A.b + bB * B.b + bC * C.b, bA * A.q + bB * B.q + bC * C.q, fStretch,
                      bA * A.w + bB * B.w + bC * C.w);
            }
        }
    }
};

} // namespace synth

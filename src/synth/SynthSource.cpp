// A view prepared for the synthesis: its float colours, the blend weights near its depth edges
// and the depth edges between its pixels, none of which depends on the target camera.
#include <algorithm>
#include <cmath>
#include <new>

#include "image/ViewImage.h"
#include "synth/SynthParts.h"
#include "synth/Synthesis.h"
#include "synth/ViewWarp.h"
#include "warp/Warp.h"

namespace {

// True when the disparities of two neighbours differ by more than fJump of the larger.
inline bool IsJump(double a, double b, float fJump) {
    return std::fabs(a - b) > fJump * std::max(a, b);
}

// True when the step from disparity b to c is a depth edge: larger than fJump of the larger
// value and more than twice the smaller of the steps beside it (a to b, c to d; negative when
// the pixel is missing), so that a slanted surface, whose steps grow smoothly, has none.
inline bool IsDepthEdge(double a, double b, double c, double d, float fJump) {
    const double dStep = std::fabs(c - b);
    if (!(dStep > fJump * std::max(b, c)))
        return false;
    const double dBefore = a >= 0.0 ? std::fabs(b - a) : dStep;
    const double dAfter = d >= 0.0 ? std::fabs(d - c) : dStep;
    return dStep > 2.0 * std::min(dBefore, dAfter);
}

// Rows nRow0..nRow1-1: colours and blend weights. A pixel is near a depth jump when it differs
// from a neighbour (4-neighbourhood) by one; a larger radius widens that to the pixels within
// R - 1 of such a pixel.
void PrepareColours(const CViewImage& view, const SynthOptions& options, long nRow0, long nRow1,
                    float* pColours) {
    const int W = view.GetWidth(), H = view.GetHeight();
    const PixelSample* pSamples = view.GetSamples();
    const int R = options.nEdgeRadius;
    auto jumpAt = [&](int x, int y) {
        const PixelSample* p = pSamples + static_cast<long>(y) * W + x;
        const double d = p->disparity;
        return (x > 0 && IsJump(d, p[-1].disparity, options.fEdgeJump)) ||
               (x + 1 < W && IsJump(d, p[1].disparity, options.fEdgeJump)) ||
               (y > 0 && IsJump(d, p[-W].disparity, options.fEdgeJump)) ||
               (y + 1 < H && IsJump(d, p[W].disparity, options.fEdgeJump));
    };
    auto nearEdge = [&](int x, int y) {
        if (R == 1)
            return jumpAt(x, y);
        for (int j = std::max(0, y - R + 1); j <= std::min(H - 1, y + R - 1); ++j) {
            for (int i = std::max(0, x - R + 1); i <= std::min(W - 1, x + R - 1); ++i) {
                if (jumpAt(i, j))
                    return true;
            }
        }
        return false;
    };
    const bool bWeights = R > 0 && options.fEdgeWeight != 1.0f;
    for (long y = nRow0; y < nRow1; ++y) {
        for (int x = 0; x < W; ++x) {
            const PixelSample& s = pSamples[y * W + x];
            float* c = pColours + 4 * (y * W + x);
            c[0] = static_cast<float>(s.red);
            c[1] = static_cast<float>(s.green);
            c[2] = static_cast<float>(s.blue);
            c[3] = bWeights && nearEdge(x, static_cast<int>(y)) ? options.fEdgeWeight : 1.0f;
        }
    }
}

// The depth edges of rows nRow0..nRow1-1: bit 0 between a pixel and its right neighbour, bit 1
// between it and the pixel above.
void FindEdges(const CViewImage& view, const SynthOptions& options, long nRow0, long nRow1,
               unsigned char* pEdges) {
    const int W = view.GetWidth(), H = view.GetHeight();
    const PixelSample* pSamples = view.GetSamples();
    auto at = [&](long x, long y) {
        return x >= 0 && y >= 0 && x < W && y < H ? pSamples[y * W + x].disparity : -1.0;
    };
    for (long y = nRow0; y < nRow1; ++y) {
        for (long x = 0; x < W; ++x) {
            unsigned char n = 0;
            const double d = at(x, y);
            // The steps beside are read only for a step over the jump (few).
            if (x + 1 < W && IsJump(d, at(x + 1, y), options.fEdgeJump) &&
                IsDepthEdge(at(x - 1, y), d, at(x + 1, y), at(x + 2, y), options.fEdgeJump))
                n |= 1;
            if (y + 1 < H && IsJump(d, at(x, y + 1), options.fEdgeJump) &&
                IsDepthEdge(at(x, y - 1), d, at(x, y + 1), at(x, y + 2), options.fEdgeJump))
                n |= 2;
            pEdges[y * W + x] = n;
        }
    }
}

} // namespace

bool CSynthSource::Prepare(const CViewImage& view, const SynthOptions& options) {
    *this = CSynthSource();
    if (!IsWarpableSource(view))
        return false;
    const int W = view.GetWidth(), H = view.GetHeight();
    try {
        m_colours.resize(static_cast<size_t>(W) * H * 4);
        m_edges.resize(static_cast<size_t>(W) * H);
        m_pCornerStore = std::make_shared<synth::CornerStore>();
    } catch (const std::bad_alloc&) {
        *this = CSynthSource();
        return false;
    }
    synth::ParallelShares(SynthThreadCount(options), H, [&](long r0, long r1) {
        PrepareColours(view, options, r0, r1, m_colours.data());
        FindEdges(view, options, r0, r1, m_edges.data());
    });
    m_pView = &view;
    m_nEdgeRadius = options.nEdgeRadius;
    m_fEdgeJump = options.fEdgeJump;
    m_fEdgeWeight = options.fEdgeWeight;
    return true;
}

bool CSynthSource::IsPreparedFor(const SynthOptions& options) const {
    return m_pView && m_nEdgeRadius == options.nEdgeRadius && m_fEdgeJump == options.fEdgeJump &&
           m_fEdgeWeight == options.fEdgeWeight;
}

// The merge of the layers and the fill of the holes.
#include "synth/SynthMerge.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "synth/SynthParts.h"

namespace synth {

double DistanceWeight(const double viewCOP[3], const double targetCOP[3]) {
    const double dx = viewCOP[0] - targetCOP[0], dy = viewCOP[1] - targetCOP[1],
                 dz = viewCOP[2] - targetCOP[2];
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    return std::isfinite(d) ? 1.0 / (d + 1e-9) : 0.0;
}

namespace {

// The trust of a triangle from its stretch: whole up to fSurfaceStretch, falling to a tenth at
// fBridgeStretch.
float Trust(float fStretch, const SynthOptions& o) {
    if (fStretch <= o.fSurfaceStretch)
        return 1.0f;
    const float t = (fStretch - o.fSurfaceStretch) / (o.fBridgeStretch - o.fSurfaceStretch);
    return 1.0f - 0.9f * std::min(t, 1.0f);
}

struct MergeTotals {
    long nHoles = 0, nBridgeOnly = 0;
};

// A layer's planes as the merge reads them, with its view's distance weight.
struct LayerPlanes {
    const float* pRgb;
    const float* pDepth;
    const float* pStretch;
    const float* pWeight;
    float fWeight;
};

// Positions i0..i1-1 of nViews layers. N > 0 is the view count known when compiling (the planes
// then sit in locals the image's byte stores cannot alias, and the loops unroll); N = 0 any
// count.
template <size_t N>
void MergeRows(const LayerPlanes* pLayers, size_t nViews, const SynthOptions& o, SynthImage& image,
               long i0, long i1, MergeTotals& totals) {
    constexpr size_t kLocal = N > 0 ? N : 1;
    LayerPlanes local[kLocal];
    float qLocal[kLocal];
    std::vector<float> qHeap(N > 0 ? 0 : nViews);
    if (N > 0) {
        std::copy_n(pLayers, kLocal, local);
        pLayers = local;
    }
    float* q = N > 0 ? qLocal : qHeap.data();
    const size_t nCount = N > 0 ? N : nViews;
    unsigned char* pRgb = image.rgb.data();
    float* pDepth = image.depth.data();
    unsigned char* pView = image.view.data();
    for (long i = i0; i < i1; ++i) {
        // The views that saw a surface here, and the nearest of them.
        float qFront = -1.0f;
        bool bAny = false;
        for (size_t v = 0; v < nCount; ++v) {
            const LayerPlanes& L = pLayers[v];
            const float z = L.pDepth[i];
            q[v] = -1.0f;
            if (std::isnan(z))
                continue;
            bAny = true;
            if (L.pStretch[i] <= o.fBridgeStretch) {
                q[v] = 1.0f / z;
                qFront = std::max(qFront, q[v]);
            }
        }
        if (qFront < 0.0f) {
            pView[i] = bAny ? SynthImage::kBridge : SynthImage::kHole;
            ++(bAny ? totals.nBridgeOnly : totals.nHoles);
            continue;
        }
        // The blend of those that agree with it.
        const float qLimit = qFront * (1.0f - o.fDepthTolerance);
        float r = 0.0f, g = 0.0f, b = 0.0f, qSum = 0.0f, wSum = 0.0f, wBest = -1.0f;
        unsigned char nBest = 0;
        for (size_t v = 0; v < nCount; ++v) {
            if (q[v] < qLimit)
                continue;
            const LayerPlanes& L = pLayers[v];
            const float wv = L.fWeight * L.pWeight[i] * Trust(L.pStretch[i], o) + 1e-12f;
            r += wv * L.pRgb[3 * i];
            g += wv * L.pRgb[3 * i + 1];
            b += wv * L.pRgb[3 * i + 2];
            qSum += wv * q[v];
            wSum += wv;
            if (wv > wBest) {
                wBest = wv;
                nBest = static_cast<unsigned char>(std::min<size_t>(v, 253));
            }
        }
        const float fInv = 1.0f / wSum;
        pRgb[3 * i] = ColourByte(r * fInv);
        pRgb[3 * i + 1] = ColourByte(g * fInv);
        pRgb[3 * i + 2] = ColourByte(b * fInv);
        pDepth[i] = qSum > 0.0f ? wSum / qSum : std::numeric_limits<float>::infinity();
        pView[i] = nBest;
    }
}

} // namespace

bool MergeLayers(const std::vector<MergeLayer>& layers, int nWidth, int nHeight,
                 const std::vector<double>& weights, const SynthOptions& options, SynthImage& image,
                 SynthReport& report) {
    if (!AllocateImage(nWidth, nHeight, image, report))
        return false;
    std::vector<LayerPlanes> planes;
    for (size_t v = 0; v < layers.size(); ++v) {
        const MergeLayer& L = layers[v];
        planes.push_back({L.pRgb, L.pDepth, L.pStretch, L.pWeight, static_cast<float>(weights[v])});
    }
    const unsigned nThreads = report.nThreads;
    std::atomic<long> nHoles{0}, nBridgeOnly{0};
    ParallelShares(nThreads, nHeight, [&](long r0, long r1) {
        MergeTotals t;
        if (planes.size() == 2)
            MergeRows<2>(planes.data(), 2, options, image, r0 * nWidth, r1 * nWidth, t);
        else
            MergeRows<0>(planes.data(), planes.size(), options, image, r0 * nWidth, r1 * nWidth, t);
        nHoles += t.nHoles;
        nBridgeOnly += t.nBridgeOnly;
    });
    report.nHoles = nHoles;
    report.nBridgeOnly = nBridgeOnly;
    return true;
}

namespace {

bool IsHole(unsigned char v) {
    return v == SynthImage::kHole || v == SynthImage::kBridge;
}

constexpr int kDirections[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                   {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

// For every hole, the nearest seen position along direction d (or -1): see FindSeenNeighbours.
void FindSeenAlong(const SynthImage& image, const std::vector<long>& holes, const int* holeIndex,
                   int nReach, int d, std::vector<long>& seen) {
    const int W = image.nWidth, H = image.nHeight;
    const long nHoles = static_cast<long>(holes.size());
    const int dx = kDirections[d][0], dy = kDirections[d][1];
    // The neighbour p + (dx, dy) comes later in storage order when dy > 0, or dy == 0 and dx > 0:
    // then walk the holes backwards.
    const bool bBackwards = dy > 0 || (dy == 0 && dx > 0);
    for (long k = 0; k < nHoles; ++k) {
        const long h = bBackwards ? nHoles - 1 - k : k;
        const long p = holes[h];
        const int x = static_cast<int>(p % W) + dx, y = static_cast<int>(p / W) + dy;
        if (x < 0 || y < 0 || x >= W || y >= H)
            continue;
        const long n = static_cast<long>(y) * W + x;
        const long s = !IsHole(image.view[n]) ? n
                       : holeIndex[n] >= 0    ? seen[holeIndex[n] * 8L + d]
                                              : -1;
        // Beyond the reach (counted in steps along the direction) nothing is seen.
        if (s >= 0 && std::abs(static_cast<int>(s % W) - (x - dx)) <= nReach &&
            std::abs(static_cast<int>(s / W) - (y - dy)) <= nReach)
            seen[h * 8 + d] = s;
    }
}

// For every hole, the nearest seen position along each direction (or -1), found in one walk of
// the holes per direction: the answer of a hole is its neighbour when that was seen, else the
// neighbour's own answer, so the holes are walked with the neighbour first. holeIndex gives
// each hole's index in holes, -1 for a hole of the margin (which sees nothing through itself).
// The directions are independent (each reads and writes only its own answers): they share the
// threads.
void FindSeenNeighbours(const SynthImage& image, const std::vector<long>& holes,
                        const int* holeIndex, int nReach, unsigned nThreads,
                        std::vector<long>& seen) {
    const long nHoles = static_cast<long>(holes.size());
    seen.assign(static_cast<size_t>(nHoles) * 8, -1);
    ParallelShares(nThreads, 8, [&](long d0, long d1) {
        for (int d = static_cast<int>(d0); d < d1; ++d)
            FindSeenAlong(image, holes, holeIndex, nReach, d, seen);
    });
}

// The colour and depth of one hole from its seen neighbours: those of the farthest surface
// among them, blended by inverse squared distance.
void FillHole(const SynthOptions& o, const SynthImage& in, long p, const long* pSeen,
              SynthImage& out) {
    const int W = in.nWidth, H = in.nHeight;
    const int x = static_cast<int>(p % W), y = static_cast<int>(p / W);
    long found[8];
    float dist2[8], q[8];
    int nFound = 0;
    float qBack = std::numeric_limits<float>::infinity();
    for (int d = 0; d < 8; ++d) {
        long j = pSeen[d];
        if (j < 0)
            continue;
        const int dx = kDirections[d][0], dy = kDirections[d][1];
        const int jx = static_cast<int>(j % W), jy = static_cast<int>(j / W);
        const int k = std::max(std::abs(jx - x), std::abs(jy - y));
        // The first seen position often mixes both sides of the edge that bounds the hole: take
        // the colour a little further on the same surface.
        const int sx = jx + o.nFillSkip * dx, sy = jy + o.nFillSkip * dy;
        if (o.nFillSkip > 0 && sx >= 0 && sy >= 0 && sx < W && sy < H) {
            const long s = static_cast<long>(sy) * W + sx;
            const float qj = 1.0f / in.depth[j], qs = 1.0f / in.depth[s];
            if (!IsHole(in.view[s]) && std::fabs(qs - qj) <= o.fDepthTolerance * std::max(qs, qj))
                j = s;
        }
        found[nFound] = j;
        dist2[nFound] = static_cast<float>(k * k * (dx * dx + dy * dy));
        q[nFound] = 1.0f / in.depth[j];
        qBack = std::min(qBack, q[nFound]);
        ++nFound;
    }
    if (nFound == 0)
        return;
    // The background: the farthest surface found and those agreeing with it.
    const float qLimit = qBack * (1.0f + o.fDepthTolerance) + 1e-12f;
    float r = 0, g = 0, b = 0, qs = 0, ws = 0;
    for (int k = 0; k < nFound; ++k) {
        if (q[k] > qLimit)
            continue;
        const float w = 1.0f / dist2[k];
        r += w * in.rgb[3 * found[k]];
        g += w * in.rgb[3 * found[k] + 1];
        b += w * in.rgb[3 * found[k] + 2];
        qs += w * q[k];
        ws += w;
    }
    out.rgb[3 * p] = ColourByte(r / ws);
    out.rgb[3 * p + 1] = ColourByte(g / ws);
    out.rgb[3 * p + 2] = ColourByte(b / ws);
    out.depth[p] = qs > 0.0f ? ws / qs : std::numeric_limits<float>::infinity();
}

// The filled colours blended in: each filled position takes the mean of the positions within
// nFillBlend of it that lie on its surface (filled or seen, depth within the tolerance), so the
// streaks of the directional fill fade and its border meets the seen background smoothly.
void BlendFilled(const SynthOptions& o, unsigned nThreads, const std::vector<long>& holes,
                 SynthImage& image) {
    const int W = image.nWidth, H = image.nHeight, R = o.nFillBlend;
    std::vector<unsigned char> blended(holes.size() * 3);
    ParallelShares(nThreads, static_cast<long>(holes.size()), [&](long h0, long h1) {
        for (long h = h0; h < h1; ++h) {
            const long p = holes[h];
            const int x = static_cast<int>(p % W), y = static_cast<int>(p / W);
            const float z = image.depth[p];
            // Sums of bytes: exact in integers as in floats.
            int sum[3] = {0, 0, 0};
            int n = 0;
            const int i0 = std::max(0, x - R), i1 = std::min(W - 1, x + R);
            for (int j = std::max(0, y - R); j <= std::min(H - 1, y + R); ++j) {
                const float* pDepth = &image.depth[static_cast<long>(j) * W];
                const unsigned char* pRgb = &image.rgb[3 * static_cast<long>(j) * W];
                for (int i = i0; i <= i1; ++i) {
                    // The disparities within the tolerance of the larger: the same as the
                    // depths within it of the larger depth.
                    const float zk = pDepth[i];
                    if (!(zk == z || std::fabs(zk - z) <= o.fDepthTolerance * std::max(z, zk)))
                        continue;
                    sum[0] += pRgb[3 * i];
                    sum[1] += pRgb[3 * i + 1];
                    sum[2] += pRgb[3 * i + 2];
                    ++n;
                }
            }
            for (int c = 0; c < 3; ++c)
                blended[3 * h + c] =
                    n > 0 ? ColourByte(static_cast<float>(sum[c]) / static_cast<float>(n))
                          : image.rgb[3 * p + c];
        }
    });
    for (size_t h = 0; h < holes.size(); ++h)
        std::copy_n(&blended[3 * h], 3, &image.rgb[3 * holes[h]]);
}

// The span of seen positions of every row and column: first and last, or first > last for
// none.
struct SeenSpans {
    std::vector<int> rowFirst, rowLast, colFirst, colLast;
};

SeenSpans FindSeenSpans(const SynthImage& image) {
    const int W = image.nWidth, H = image.nHeight;
    SeenSpans spans{std::vector<int>(H, W), std::vector<int>(H, -1), std::vector<int>(W, H),
                    std::vector<int>(W, -1)};
    for (int y = 0; y < H; ++y) {
        const unsigned char* pView = &image.view[static_cast<long>(y) * W];
        for (int x = 0; x < W; ++x) {
            if (IsHole(pView[x]))
                continue;
            spans.rowFirst[y] = std::min(spans.rowFirst[y], x);
            spans.rowLast[y] = x;
            spans.colFirst[x] = std::min(spans.colFirst[x], y);
            spans.colLast[x] = y;
        }
    }
    return spans;
}

} // namespace

bool FillHoles(const SynthOptions& options, unsigned nThreads, SynthImage& image) {
    try {
        // A hole outside the seen span of its row and of its column lies in the margin around
        // what the views saw (outside a convex picture every position does): no surface bounds
        // it, so it stays a hole unless the margin is asked for. The holes inside are bounded
        // by seen positions on two sides at least and are filled.
        const int W = image.nWidth;
        const SeenSpans spans = options.bFillMargin ? SeenSpans() : FindSeenSpans(image);
        std::unique_ptr<int[]> holeIndex(new int[static_cast<size_t>(W) * image.nHeight]);
        std::vector<long> holes;
        const long n = static_cast<long>(W) * image.nHeight;
        for (long p = 0; p < n; ++p) {
            if (!IsHole(image.view[p]))
                continue;
            if (!options.bFillMargin) {
                const int x = static_cast<int>(p % W), y = static_cast<int>(p / W);
                if ((x < spans.rowFirst[y] || x > spans.rowLast[y]) &&
                    (y < spans.colFirst[x] || y > spans.colLast[x])) {
                    holeIndex[p] = -1;
                    continue;
                }
            }
            holeIndex[p] = static_cast<int>(holes.size());
            holes.push_back(p);
        }
        if (holes.empty())
            return true;
        std::vector<long> seen;
        FindSeenNeighbours(image, holes, holeIndex.get(), options.nFillReach, nThreads, seen);
        // The holes read only seen positions and write only themselves.
        ParallelShares(nThreads, static_cast<long>(holes.size()), [&](long h0, long h1) {
            for (long h = h0; h < h1; ++h)
                FillHole(options, image, holes[h], &seen[h * 8], image);
        });
        if (options.nFillBlend > 0)
            BlendFilled(options, nThreads, holes, image);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace synth

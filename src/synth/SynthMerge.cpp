// The merge of the layers and the fill of the holes.
#include "synth/SynthMerge.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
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

unsigned char ToByte(float f) {
    if (!(f > 0.0f))
        return 0;
    if (f >= 255.0f)
        return 255;
    return static_cast<unsigned char>(f + 0.5f);
}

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

void MergeRows(const std::vector<SynthLayer>& layers, const std::vector<double>& weights,
               const SynthOptions& o, SynthImage& image, long i0, long i1, MergeTotals& totals) {
    const size_t nViews = layers.size();
    for (long i = i0; i < i1; ++i) {
        float qFront = -1.0f;
        bool bAny = false;
        for (size_t v = 0; v < nViews; ++v) {
            const float z = layers[v].depth[i];
            if (std::isnan(z))
                continue;
            bAny = true;
            if (layers[v].stretch[i] <= o.fBridgeStretch)
                qFront = std::max(qFront, 1.0f / z);
        }
        if (qFront < 0.0f) {
            image.view[i] = bAny ? SynthImage::kBridge : SynthImage::kHole;
            ++(bAny ? totals.nBridgeOnly : totals.nHoles);
            continue;
        }
        const float qLimit = qFront * (1.0f - o.fDepthTolerance);
        double r = 0.0, g = 0.0, b = 0.0, q = 0.0, wSum = 0.0, wBest = -1.0;
        unsigned char nBest = 0;
        for (size_t v = 0; v < nViews; ++v) {
            const SynthLayer& L = layers[v];
            const float z = L.depth[i];
            if (std::isnan(z) || L.stretch[i] > o.fBridgeStretch || 1.0f / z < qLimit)
                continue;
            const double w = weights[v] * L.weight[i] * Trust(L.stretch[i], o) + 1e-12;
            r += w * L.rgb[3 * i];
            g += w * L.rgb[3 * i + 1];
            b += w * L.rgb[3 * i + 2];
            q += w / z;
            wSum += w;
            if (w > wBest) {
                wBest = w;
                nBest = static_cast<unsigned char>(std::min<size_t>(v, 253));
            }
        }
        image.rgb[3 * i] = ToByte(static_cast<float>(r / wSum));
        image.rgb[3 * i + 1] = ToByte(static_cast<float>(g / wSum));
        image.rgb[3 * i + 2] = ToByte(static_cast<float>(b / wSum));
        image.depth[i] =
            q > 0.0 ? static_cast<float>(wSum / q) : std::numeric_limits<float>::infinity();
        image.view[i] = nBest;
    }
}

} // namespace

bool MergeLayers(const std::vector<SynthLayer>& layers, const std::vector<double>& weights,
                 const SynthOptions& options, SynthImage& image, SynthReport& report) {
    const int nWidth = layers.front().nWidth, nHeight = layers.front().nHeight;
    const long n = static_cast<long>(nWidth) * nHeight;
    try {
        image.rgb.assign(static_cast<size_t>(n) * 3, 0);
        image.depth.assign(n, std::numeric_limits<float>::quiet_NaN());
        image.view.assign(n, SynthImage::kHole);
    } catch (const std::bad_alloc&) {
        image = SynthImage();
        report.bOutOfMemory = true;
        return false;
    }
    image.nWidth = nWidth;
    image.nHeight = nHeight;
    const unsigned nThreads = report.nThreads;
    std::atomic<long> nHoles{0}, nBridgeOnly{0};
    ParallelShares(nThreads, nHeight, [&](long r0, long r1) {
        MergeTotals t;
        MergeRows(layers, weights, options, image, r0 * nWidth, r1 * nWidth, t);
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

void FillRows(const SynthOptions& o, const SynthImage& in, SynthImage& out, int y0, int y1) {
    const int W = in.nWidth, H = in.nHeight;
    static const int kDirections[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                          {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < W; ++x) {
            const long i = static_cast<long>(y) * W + x;
            if (!IsHole(in.view[i]))
                continue;
            long found[8];
            float dist2[8], q[8];
            int nFound = 0;
            float qBack = std::numeric_limits<float>::infinity();
            for (const auto& d : kDirections) {
                int cx = x, cy = y;
                for (int k = 1; k <= o.nFillReach; ++k) {
                    cx += d[0];
                    cy += d[1];
                    if (cx < 0 || cy < 0 || cx >= W || cy >= H)
                        break;
                    long j = static_cast<long>(cy) * W + cx;
                    if (IsHole(in.view[j]))
                        continue;
                    // The first seen position often mixes both sides of the edge that bounds the
                    // hole: take the colour a little further on the same surface.
                    const int sx = cx + o.nFillSkip * d[0], sy = cy + o.nFillSkip * d[1];
                    if (sx >= 0 && sy >= 0 && sx < W && sy < H) {
                        const long s = static_cast<long>(sy) * W + sx;
                        const float qj = 1.0f / in.depth[j], qs = 1.0f / in.depth[s];
                        if (!IsHole(in.view[s]) &&
                            std::fabs(qs - qj) <= o.fDepthTolerance * std::max(qs, qj))
                            j = s;
                    }
                    found[nFound] = j;
                    dist2[nFound] = static_cast<float>(k * k * (d[0] * d[0] + d[1] * d[1]));
                    q[nFound] = 1.0f / in.depth[j];
                    qBack = std::min(qBack, q[nFound]);
                    ++nFound;
                    break;
                }
            }
            if (nFound == 0)
                continue;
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
            out.rgb[3 * i] = ToByte(r / ws);
            out.rgb[3 * i + 1] = ToByte(g / ws);
            out.rgb[3 * i + 2] = ToByte(b / ws);
            out.depth[i] = qs > 0.0f ? ws / qs : std::numeric_limits<float>::infinity();
        }
    }
}

} // namespace

bool FillHoles(const SynthOptions& options, unsigned nThreads, SynthImage& image) {
    SynthImage seen;
    try {
        seen = image;
    } catch (const std::bad_alloc&) {
        return false;
    }
    ParallelShares(nThreads, image.nHeight, [&](long r0, long r1) {
        FillRows(options, seen, image, static_cast<int>(r0), static_cast<int>(r1));
    });
    return true;
}

} // namespace synth

// The merge of the views' layers and the fill of what no view saw. Internal to src/synth.
#pragma once

#include <memory>
#include <vector>

#include "synth/Synthesis.h"
#include "synth/ViewWarp.h"

namespace synth {

// The blend weight of a view from the distance of its centre to the target's: the nearer
// reference sees the target's surfaces most alike. A view at the target's centre outweighs
// every other.
double DistanceWeight(const double viewCOP[3], const double targetCOP[3]);

// One view drawn alone straight into the image: what MergeLayers makes of its lone layer, bit
// for bit, without the layer (a bridge is a kBridge hole, a surface its colour bytes and depth).
// Sets report.nHoles and nBridgeOnly and the view's drawn counts. False (image empty, the report
// says why) as WarpViewLayer.
bool WarpViewImage(const CSynthSource& source, const double cop[3], const double P[3][3], int nX0,
                   int nY0, int nWidth, int nHeight, const SynthOptions& options, SynthImage& image,
                   SynthViewReport& viewReport, SynthReport& report);

// A view's layer as the synthesis merges it: the planes of a SynthLayer in one block that is
// not cleared. Only the depth is set (NaN) where the view drew nothing; the merge reads the
// other planes only where it drew.
struct MergeLayer {
    // The planes' storage: the source's kept block, held until the merge is done, or its own.
    CStoreLease lease;
    std::unique_ptr<float[]> block;
    float* pRgb = nullptr;
    float* pDepth = nullptr;
    float* pStretch = nullptr;
    float* pWeight = nullptr;
};

// One view's layer for the merge: what WarpViewLayer draws, into a MergeLayer. Sets the view's
// drawn counts. False (the report says why) as WarpViewLayer.
bool WarpMergeLayer(const CSynthSource& source, const double cop[3], const double P[3][3], int nX0,
                    int nY0, int nWidth, int nHeight, const SynthOptions& options,
                    MergeLayer& layer, SynthViewReport& viewReport, SynthReport& report);

// Per position (of two views or more): the views that saw a surface there (stretch up to
// fBridgeStretch), the nearest one's disparity, and the blend of those within fDepthTolerance of
// it, weighed by the view's distance weight, the layer's weight and the trust of the triangle.
// Positions only bridges covered become SynthImage::kBridge, those nothing covered kHole (black,
// depth NaN). False when the image cannot be allocated (report.bOutOfMemory).
bool MergeLayers(const std::vector<MergeLayer>& layers, int nWidth, int nHeight,
                 const std::vector<double>& weights, const SynthOptions& options, SynthImage& image,
                 SynthReport& report);

// Fills the holes (kHole and kBridge positions) from the background side: each looks along
// eight directions for the nearest seen position, keeps those of the farthest surface among
// them and blends their colours by inverse squared distance. True when it ran.
bool FillHoles(const SynthOptions& options, unsigned nThreads, SynthImage& image);

} // namespace synth

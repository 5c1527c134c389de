// The depth warps of a warped image (see WarpedRgbd.cpp for why they give the depth of what the
// colour warp drew): the copy of the source whose channels each pass draws, and the warps.
#pragma once

#include <memory>
#include <vector>

#include "image/ViewImage.h"

namespace warp_detail {

// The channels of the copy a depth warp draws from.
enum class EDepthPass {
    // red the inverse depth, green 1, blue 0: where green is stored, red is the inverse depth
    // of the last triangle that succeeded there.
    InverseDepth,
    // every channel 0 at black samples, 1 elsewhere: -0 marks the positions whose last store was
    // a failed interpolation of a black vertex 1.
    Marker,
    // the inverse depth, negated at black samples (green and blue -1 there, 1 elsewhere): a
    // failure stores vertex 1's inverse depth.
    VertexDepth,
};

// Why a depth warp gave no grid of the warped image's window.
enum class EDepthWarpFault { None, NoMemory, NotAMove };

// Whether the source has a sample the colour warp can store as a failed interpolation's value.
bool HasBlackSample(const CViewImage& source);

// The depth warps of one warped image, pass by pass.
class CDepthWarps {
public:
    // inverse: the inverse depth of every source sample in the warped image's camera.
    CDepthWarps(const CViewImage& warped, const CViewImage& source,
                const std::vector<double>& inverse)
        : m_warped(warped), m_source(source), m_inverse(inverse) {}

    // The copy of the source the passes draw from; false when there is not enough memory.
    bool Prepare();
    // The warp of one pass: the warped image's move drawn from the copy; null on a fault, which
    // Fault then says (out of memory, or a window that differs: not a move of this source).
    std::unique_ptr<CViewImage> Run(EDepthPass ePass);
    EDepthWarpFault Fault() const { return m_eFault; }

private:
    const CViewImage& m_warped;
    const CViewImage& m_source;
    const std::vector<double>& m_inverse;
    CViewImage m_copy;
    EDepthWarpFault m_eFault = EDepthWarpFault::None;
};

} // namespace warp_detail

// The depth warps of a warped image: the copy of the source for each pass and its warp.
#include "warp/detail/DepthPasses.h"

#include <cmath>
#include <limits>
#include <new>

#include "warp/WarpedImage.h"

namespace warp_detail {

namespace {

// The colour warp stores the failure value -s1 exactly when no channel of s1 is above 0.
bool IsBlack(const PixelSample& s) {
    return s.red <= 0 && s.green <= 0 && s.blue <= 0;
}

bool HasNaN(const PixelSample& s) {
    return std::isnan(s.red) || std::isnan(s.green) || std::isnan(s.blue);
}

// The copy's samples for one pass: source's disparities, the channels of the pass.
void FillPass(EDepthPass ePass, const CViewImage& source, const std::vector<double>& inverse,
              PixelSample* pCopy) {
    const PixelSample* pSource = source.GetSamples();
    const size_t nSource =
        static_cast<size_t>(source.GetWidth()) * static_cast<size_t>(source.GetHeight());
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    for (size_t i = 0; i < nSource; ++i) {
        const PixelSample& s = pSource[i];
        const bool bBlack = IsBlack(s);
        double v[3] = {0.0, 0.0, 0.0};
        switch (ePass) {
        case EDepthPass::InverseDepth:
            v[0] = inverse[i];
            v[1] = 1.0;
            v[2] = 0.0;
            break;
        case EDepthPass::Marker:
            v[0] = v[1] = v[2] = bBlack ? 0.0 : 1.0;
            break;
        case EDepthPass::VertexDepth:
            v[0] = bBlack ? -inverse[i] : inverse[i];
            v[1] = v[2] = bBlack ? -1.0 : 1.0;
            break;
        }
        // A NaN colour is never stored (its interpolation is NaN, and so is its failure
        // value's test): neither is its depth.
        if (HasNaN(s))
            v[1] = dNaN;
        pCopy[i] = PixelSample{v[0], v[1], v[2], s.disparity};
    }
}

// One depth warp: the move of warped, drawn from copy (the source's camera and disparities, the
// channels of the pass). Null when it ran out of memory (the warp then keeps an empty 3 x 3 grid
// and says so in its report) or its window differs from warped's (not a move of this source).
std::unique_ptr<CViewImage> DepthWarp(const CViewImage& warped, const CViewImage& copy,
                                      EDepthWarpFault* peFault) {
    const WarpReport& report = warped.GetWarpReport();
    *peFault = EDepthWarpFault::NoMemory;
    std::unique_ptr<CWarpedImage> pOut(new (std::nothrow) CWarpedImage());
    if (!pOut)
        return nullptr;
    pOut->SetCamera(warped.GetCOP(), warped.GetP());
    pOut->SetupWarp(copy, report.nZone, report.nEx, report.nEy);
    const WarpReport& out = pOut->GetWarpReport();
    if (out.bOutOfMemory)
        return nullptr;
    *peFault = EDepthWarpFault::NotAMove;
    if (pOut->GetWidth() != warped.GetWidth() || pOut->GetHeight() != warped.GetHeight() ||
        out.nXOff != report.nXOff || out.nYOff != report.nYOff || !pOut->GetSamples())
        return nullptr;
    *peFault = EDepthWarpFault::None;
    return pOut;
}

} // namespace

bool HasBlackSample(const CViewImage& source) {
    const size_t nSource =
        static_cast<size_t>(source.GetWidth()) * static_cast<size_t>(source.GetHeight());
    for (size_t i = 0; i < nSource; ++i)
        if (IsBlack(source.GetSamples()[i]))
            return true;
    return false;
}

bool CDepthWarps::Prepare() {
    const size_t nSource =
        static_cast<size_t>(m_source.GetWidth()) * static_cast<size_t>(m_source.GetHeight());
    m_copy.SetWidth(m_source.GetWidth());
    m_copy.SetHeight(m_source.GetHeight());
    m_copy.SetCamera(m_source.GetCOP(), m_source.GetP());
    m_copy.SetSamples(new (std::nothrow) PixelSample[nSource]);
    return m_copy.GetSamples() != nullptr;
}

std::unique_ptr<CViewImage> CDepthWarps::Run(EDepthPass ePass) {
    FillPass(ePass, m_source, m_inverse, m_copy.GetSamples());
    return DepthWarp(m_warped, m_copy, &m_eFault);
}

} // namespace warp_detail

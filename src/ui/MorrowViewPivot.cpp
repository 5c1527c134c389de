// The orbit of an imported source. The centre of its depth box lies far behind the subject of a
// real picture (a few far samples stretch the box), so a drag turned the camera about a point in
// the background; the pivot is the surface at the source's median depth under the view's centre,
// and a drag across the view turns half a turn, whatever the view's size.
#include <algorithm>
#include <cmath>
#include <vector>

#include "image/ViewImage.h"
#include "ui/MorrowView.h"

namespace {

// The median ray parameter (the depth, for an imported camera) of the samples with a finite
// positive disparity, from every few samples; 0 when there is none.
double MedianDepth(const CViewImage& source) {
    const PixelSample* pSamples = source.GetSamples();
    const long nCount = static_cast<long>(source.GetWidth()) * source.GetHeight();
    if (!pSamples || nCount <= 0)
        return 0.0;
    const long nStride = std::max(1L, nCount / 65536);
    std::vector<double> depths;
    depths.reserve(static_cast<size_t>(nCount / nStride + 1));
    for (long i = 0; i < nCount; i += nStride) {
        const double d = pSamples[i].disparity;
        if (std::isfinite(d) && d > 0.0 && std::isfinite(1.0 / d))
            depths.push_back(1.0 / d);
    }
    if (depths.empty())
        return 0.0;
    std::nth_element(depths.begin(), depths.begin() + long(depths.size() / 2), depths.end());
    return depths[depths.size() / 2];
}

double RayLength(const CameraPose& pose, double u, double v) {
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = pose.P[i][0] * u + pose.P[i][1] * v + pose.P[i][2];
    return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
}

} // namespace

void CMorrowView::ImportedOrbit(double pivot[3], double* pdDegreesPerPixel) const {
    if (m_nViewWidth > 0)
        *pdDegreesPerPixel = 180.0 / m_nViewWidth;
    const CViewImage* pSource = LiveSource();
    if (!pSource || m_dZoom <= 0.0)
        return;
    const double dDepth = MedianDepth(*pSource);
    const CameraPose sourcePose = PoseOf(*pSource);
    const double dSourceRay =
        RayLength(sourcePose, (pSource->GetWidth() - 1) / 2.0, (pSource->GetHeight() - 1) / 2.0);
    const double u = m_dOriginX + m_nViewWidth / 2.0 / m_dZoom,
                 v = m_dOriginY + m_nViewHeight / 2.0 / m_dZoom;
    const double dRay = RayLength(m_NavPose, u, v);
    const double t = dDepth * dSourceRay / dRay;
    if (!(t > 0.0) || !std::isfinite(t))
        return; // the centre of the depth box stays
    PointOnRay(m_NavPose, u, v, t, pivot);
}

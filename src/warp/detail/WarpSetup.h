// What the setups of a whole and a windowed warp share.
#pragma once

#include <memory>

#include "image/ViewImage.h"

namespace warp_detail {

// The last column and row of the source grid that the sheets walk: a data file's 199 when the
// source has no grid to warp (only the triangle recorder of the tests walks such sheets).
int LastColumn(const CViewImage& source);
int LastRow(const CViewImage& source);

// "The warped image is too large and has been cut to W x H pixels.", as a whole warp shows it.
void ReportCut(int nWidth, int nHeight);

// The grid of a warped image until the image takes it (SetSamples or SetColours take what
// release() gives).
struct CWarpGrid {
    std::unique_ptr<PixelSample[]> pSamples;
    std::unique_ptr<unsigned char[]> pColours;
    bool IsAllocated() const { return pSamples || pColours; }
};

// One of the two grids of nCount positions (colour bytes or samples), the other left null; both
// null when there is not enough memory.
CWarpGrid AllocateGrid(bool bColours, long nCount);

} // namespace warp_detail

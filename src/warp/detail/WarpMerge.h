// The merge of a parallel warp: the helpers' grids taken into the target where no later run
// stored.
#pragma once

#include <atomic>
#include <vector>

#include "warp/detail/WarpChunk.h"

namespace warp_detail {

// The target of a merge: its grid (samples or colour bytes), its size and window, the clip.
struct CMergeTarget {
    PixelSample* pSamples;
    unsigned char* pColours;
    int nWidth, nXOff, nYOff;
    WarpClip clip;
};

// The clip's rows take, where thread 0 stored nothing, what the helpers 1 .. nThreads - 1
// stored (their grids and marks in threads), the later run first. Bands of rows go to whichever
// thread asks next (nNextBand counts them out), so every thread of the warp may call it at once.
void MergeRuns(const CMergeTarget& target, std::vector<CThreadScratch>& threads, unsigned nThreads,
               std::atomic<int>& nNextBand);

} // namespace warp_detail

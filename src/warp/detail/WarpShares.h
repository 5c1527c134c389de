// How a parallel warp shares its steps among threads: the work of every step is estimated from a
// sample of its cells, and the steps are cut into runs of about equal work.
#pragma once

#include <vector>

#include "warp/detail/WarpChunk.h"

namespace warp_detail {

// The estimated work of the steps nLo .. nHi - 1 (counted over all sheets in order) into
// stepWork[nLo .. nHi - 1]: the set-up of the triangles of a sample of each step's cells and the
// cost of filling their boxes in the clip. Threads may estimate disjoint ranges at once.
void EstimateStepWork(const CChunkSource& src, int nSheets, long nLo, long nHi,
                      std::vector<long long>& stepWork);

// The run of steps *pLo .. *pHi - 1 that thread nThread of nThreads draws: runs of about equal
// estimated work, the last run for thread 0, the one before it for thread 1, and so on (every
// thread finds the same runs).
void RunOfThread(const std::vector<long long>& stepWork, unsigned nThread, unsigned nThreads,
                 long* pLo, long* pHi);

} // namespace warp_detail

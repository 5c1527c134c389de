// The merge of a parallel warp's grids. The marks are column by column and the grid row by
// row, so the rows are walked in tiles that stay in the cache.
#include "warp/detail/WarpMerge.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace warp_detail {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the merge reads eight marks as one little-endian word");

void MergeRuns(const CMergeTarget& target, std::vector<CThreadScratch>& threads, unsigned nThreads,
               std::atomic<int>& nNextBand) {
    const WarpClip& clip = target.clip;
    const int nClipRows = clip.nRowHi - clip.nRowLo + 1;
    constexpr int kTileColumns = 32, kTileRows = 64;
    auto marksOf = [&](unsigned nOwner, int x, int y) {
        return threads[nOwner].stored.data() + static_cast<size_t>(x - target.nXOff) * nClipRows +
               (y - clip.nRowLo);
    };
    // Bands of kTileRows rows go to whichever thread asks next: how much a band takes
    // varies too much from band to band for equal shares of rows.
    for (;;) {
        const int ya = clip.nRowLo + kTileRows * nNextBand++;
        if (ya > clip.nRowHi)
            break;
        const int nRows = std::min(kTileRows, clip.nRowHi - ya + 1);
        for (int xa = clip.nColLo; xa <= clip.nColHi; xa += kTileColumns) {
            const int xb = std::min(xa + kTileColumns - 1, clip.nColHi);
            for (unsigned nHelper = 1; nHelper < nThreads; ++nHelper) {
                const CThreadScratch& helper = threads[nHelper];
                auto take = [&](int x, int y) {
                    const size_t nElement = static_cast<size_t>(y - target.nYOff) * target.nWidth +
                                            static_cast<size_t>(x - target.nXOff);
                    if (target.pColours) {
                        std::memcpy(target.pColours + nElement * 3,
                                    helper.colours.data() + nElement * 3, 3);
                    } else {
                        const PixelSample& sample = helper.samples[nElement];
                        target.pSamples[nElement].red = sample.red;
                        target.pSamples[nElement].green = sample.green;
                        target.pSamples[nElement].blue = sample.blue;
                    }
                };
                for (int x = xa; x <= xb; ++x) {
                    const unsigned char* const pTheirs = marksOf(nHelper, x, ya);
                    unsigned char* const pMine = marksOf(0, x, ya);
                    // Marks are 0 or 1: eight at a time (the first in the lowest byte),
                    // those the helper stored and no later run did.
                    int r = 0;
                    for (; r + 8 <= nRows; r += 8) {
                        std::uint64_t nTheirs, nMine;
                        std::memcpy(&nTheirs, pTheirs + r, 8);
                        std::memcpy(&nMine, pMine + r, 8);
                        std::uint64_t nTake = nTheirs & ~nMine;
                        if (!nTake)
                            continue;
                        nMine |= nTake;
                        std::memcpy(pMine + r, &nMine, 8);
                        for (; nTake; nTake &= nTake - 1)
                            take(x, ya + r + __builtin_ctzll(nTake) / 8);
                    }
                    for (; r < nRows; ++r) {
                        if (!pTheirs[r] || pMine[r])
                            continue;
                        pMine[r] = 1;
                        take(x, ya + r);
                    }
                }
            }
        }
    }
}

} // namespace warp_detail

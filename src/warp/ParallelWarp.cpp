// The parallel warp. The traversal's steps (the source columns of its sheets, in order) are split
// into runs of about equal work, one per thread; the thread of the last run draws into the target,
// every other thread into a grid of its own. A thread walks its run from the last triangle to the
// first, a few steps (a chunk) at a time, so that everything a chunk needs stays in the cache:
// it warps the chunk's pixels, finds the triangles that can write into the clip with their boxes
// and their cost, and fills them from the last to the first, storing into a sample only once:
// the first store met going backwards is the last one of the forward order, the one the sample
// keeps. Then the other threads' grids are merged in, later runs first, where no later run
// stored. The raster still runs the crossing count at a stored position where its interpolation
// would show "Too TINY", so the threads count the messages of the forward order; they are shown
// on the calling thread at the end.
//
// The cost estimate of the fill (TriangleCost of every box) is summed over every chunk exactly
// once. While the sum stays below a provisional limit far above what an ordinary move costs, the
// chunks are filled as they come. A warp that passes it stops filling, counts the cost of all the
// chunks it has not filled yet, and then either fills them or, over the budget, draws nothing:
// the part of the target it had drawn gets back the cleared value it held. Every cost is
// non-negative, so the decision does not depend on the order or the number of threads.
//
// The pieces: ThreadTeam.h (the threads), detail/WarpShares.h (the runs), detail/WarpChunk.h
// (chunks prepared and filled), detail/WarpBudget.h (the cost and the provisional stop) and
// detail/WarpMerge.h (the merge). This file only puts them in order.
#include "warp/ParallelWarp.h"
#include "warp/Warp.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "framework/Services.h"
#include "warp/ThreadTeam.h"
#include "warp/TriangleRaster.h"
#include "warp/WarpEquation.h"
#include "warp/detail/WarpBudget.h"
#include "warp/detail/WarpChunk.h"
#include "warp/detail/WarpMerge.h"
#include "warp/detail/WarpShares.h"

using namespace warp_detail;

namespace {

// The grids of the helper threads (all of them) are kept within this many bytes: a warp into a
// very large window runs on fewer threads instead.
constexpr long long kMaxHelperGridBytes = 512LL << 20;

// The working memory of a warp: every thread's, and the estimated work of every step.
struct CWarpScratch {
    std::vector<CThreadScratch> threads;
    std::vector<long long> stepWork;
};

// One warp of a traversal into a target grid; every phase is run by every thread with its own
// number.
class CSheetWarp {
public:
    CSheetWarp(const WarpSheet* pSheets, int nSheets, const CViewImage& source,
               const CViewImage& target, int xOff, int yOff, const WarpClip& clip,
               unsigned nThreads, long long nProvisionalCost, long long nBudget,
               CWarpScratch& scratch)
        : m_src{pSheets, source.GetSamples(), source.GetWidth(),
                ComputeWarpConstants(source.GetP(), target.GetP(), source.GetCOP(),
                                     target.GetCOP()),
                clip},
          m_nSheets(nSheets),
          m_merge{target.GetSamples(), target.GetColours(), target.GetWidth(), xOff, yOff, clip},
          m_nHeight(target.GetHeight()), m_nThreads(nThreads), m_cost(nProvisionalCost, nBudget),
          m_scratch(scratch), m_barrier(nThreads), m_tinyCounts(nThreads, 0),
          m_firstUnfilled(nThreads) {
        for (int i = 0; i < nSheets; ++i)
            m_nTotalSteps += SheetSteps(pSheets[i]);
        m_scratch.stepWork.resize(static_cast<size_t>(m_nTotalSteps));
    }

    void Run(unsigned nThread) {
        long nStepLo = 0, nStepHi = m_nTotalSteps;
        if (m_nThreads > 1) {
            // Phase 1: the work of this thread's share of the steps, then the runs from all.
            const long nLo = m_nTotalSteps * static_cast<long>(nThread) / m_nThreads;
            const long nHi = m_nTotalSteps * static_cast<long>(nThread + 1) / m_nThreads;
            EstimateStepWork(m_src, m_nSheets, nLo, nHi, m_scratch.stepWork);
            m_barrier.Wait();
            RunOfThread(m_scratch.stepWork, nThread, m_nThreads, &nStepLo, &nStepHi);
        }
        // Phase 2: the run drawn.
        if (m_merge.pColours)
            DrawRun(nThread, nStepLo, nStepHi, ColourGrid{ColourGridOf(nThread)});
        else
            DrawRun(nThread, nStepLo, nStepHi, SampleGrid{SampleGridOf(nThread)});
        // Phase 3: the helpers' grids merged.
        if (m_nThreads > 1) {
            m_barrier.Wait();
            if (!IsOverBudget())
                MergeRuns(m_merge, m_scratch.threads, m_nThreads, m_nNextBand);
        }
    }

    // The estimated cost of the fill: the sum of TriangleCost over the prepared triangles, the
    // same for any number of threads.
    long long Cost() const { return m_cost.Cost(); }
    bool IsOverBudget() const { return m_cost.IsOverBudget(); }

    // "Too TINY" as often as the threads counted it, in one report: a hostile move can count
    // billions, which one call per occurrence would take minutes to report.
    void ShowMessages() const {
        std::int64_t nTiny = 0;
        for (std::int64_t nThread : m_tinyCounts)
            nTiny += nThread;
        ShowMessageBox("Too TINY", nTiny);
    }

private:
    CChunkSource m_src;
    int m_nSheets;
    CMergeTarget m_merge; // the target's grid, window and clip (the positions filled)
    int m_nHeight;
    unsigned m_nThreads;
    CWarpCost m_cost;
    CWarpScratch& m_scratch;
    CPhaseBarrier m_barrier;
    std::vector<std::int64_t> m_tinyCounts;
    // Every thread's first chunk (in its walk) that it has not filled, when the provisional
    // limit stopped it.
    std::vector<long> m_firstUnfilled;
    std::atomic<int> m_nNextBand{0}; // the next band of rows to merge
    long m_nTotalSteps = 0;

    // The grid thread nThread stores into: the target's for thread 0, one of its own (in the
    // target's form and size) for a helper.
    unsigned char* ColourGridOf(unsigned nThread) {
        return nThread == 0 ? m_merge.pColours : m_scratch.threads[nThread].colours.data();
    }
    PixelSample* SampleGridOf(unsigned nThread) {
        return nThread == 0 ? m_merge.pSamples : m_scratch.threads[nThread].samples.data();
    }

    // The chunks of the steps nLo .. nHi - 1 in the order a thread walks them, from the last to
    // the first: chunk(Chunk) for each, until it returns false.
    template <class F> void WalkChunks(long nLo, long nHi, const F& chunk) const {
        long nStart = m_nTotalSteps;
        for (int i = m_nSheets; i-- > 0;) {
            const int nSteps = SheetSteps(m_src.pSheets[i]);
            nStart -= nSteps;
            const int nStepLo = static_cast<int>(std::max(nLo - nStart, 0L));
            const int nStepHi = static_cast<int>(std::min(nHi - nStart, static_cast<long>(nSteps)));
            for (int k1 = nStepHi; k1 > nStepLo;) {
                const int k0 = std::max(nStepLo, k1 - kChunkSteps);
                if (!chunk(Chunk{i, k0, k1}))
                    return;
                k1 = k0;
            }
        }
    }

    // The run nLo .. nHi - 1 drawn into this thread's grid from its last chunk to its first,
    // stopping at the provisional limit until the cost of the rest is known.
    template <class TGrid> void DrawRun(unsigned nThread, long nLo, long nHi, const TGrid& grid) {
        CThreadScratch& mine = m_scratch.threads[nThread];
        std::fill(mine.stored.begin(), mine.stored.end(), 0);
        mine.last = Chunk{-1, 0, 0};
        std::int64_t nTiny = 0;
        const WarpClip& clip = m_merge.clip;
        const CTriangleRasterOf<TGrid> raster{grid,          m_merge.nWidth, m_nHeight,
                                              m_merge.nXOff, m_merge.nYOff,  clip.nRowLo,
                                              clip.nRowHi,   &nTiny};
        {
            CInterpolationQueue<TGrid> queue(grid);
            // Chunks are filled as they come while the cost stays below the provisional limit.
            long nChunk = 0;
            long& nFirstUnfilled = m_firstUnfilled[nThread];
            nFirstUnfilled = -1;
            WalkChunks(nLo, nHi, [&](const Chunk& chunk) {
                if (!m_cost.AddAndMayFill(PrepareChunk(m_src, mine, chunk))) {
                    nFirstUnfilled = nChunk;
                    return false;
                }
                FillChunk(raster, queue, mine);
                ++nChunk;
                return true;
            });
            if (m_nThreads > 1)
                m_barrier.Wait();
            if (m_cost.IsCounting())
                FinishAfterStop(raster, queue, mine, nLo, nHi, nFirstUnfilled);
        }
        m_tinyCounts[nThread] = nTiny;
    }

    // After the provisional stop: the cost of every chunk not counted yet (those after the one
    // that stopped this thread), then, within the budget, the fill of every chunk not filled.
    template <class TRaster, class TQueue>
    void FinishAfterStop(const TRaster& raster, TQueue& queue, CThreadScratch& mine, long nLo,
                         long nHi, long nFirstUnfilled) {
        if (nFirstUnfilled >= 0) {
            long n = 0;
            long long nRest = 0;
            WalkChunks(nLo, nHi, [&](const Chunk& chunk) {
                if (n++ > nFirstUnfilled)
                    nRest += PrepareChunk(m_src, mine, chunk);
                return true;
            });
            m_cost.Add(nRest);
        }
        if (m_nThreads > 1)
            m_barrier.Wait();
        if (!IsOverBudget() && nFirstUnfilled >= 0) {
            long n = 0;
            WalkChunks(nLo, nHi, [&](const Chunk& chunk) {
                if (n++ >= nFirstUnfilled) {
                    PrepareChunk(m_src, mine, chunk);
                    FillChunk(raster, queue, mine);
                }
                return true;
            });
        }
    }
};

// The marks of every thread and the grids of the helpers for a warp on nWanted threads; returns
// the number of threads they were found for (fewer when memory runs short: the helpers' share
// goes to the others). The first thread's marks must be had.
unsigned ReserveScratch(CWarpScratch& scratch, unsigned nWanted, const CViewImage& target, int xOff,
                        const WarpClip& clip) {
    const size_t nMarks = static_cast<size_t>(clip.nRowHi - clip.nRowLo + 1) *
                          static_cast<size_t>(clip.nColHi - xOff + 1);
    const size_t nElements = static_cast<size_t>(target.GetWidth()) * target.GetHeight();
    if (scratch.threads.size() < nWanted)
        scratch.threads.resize(nWanted);
    scratch.threads[0].stored.resize(nMarks);
    for (unsigned nThread = 1; nThread < nWanted; ++nThread) {
        CThreadScratch& helper = scratch.threads[nThread];
        try {
            helper.stored.resize(nMarks);
            if (target.GetColours())
                helper.colours.resize(nElements * 3);
            else
                helper.samples.resize(nElements);
        } catch (const std::bad_alloc&) {
            return nThread;
        }
    }
    return nWanted;
}

} // namespace

SheetWarpResult WarpSheets(const WarpSheet* pSheets, int nSheets, const CViewImage& source,
                           const CViewImage& target, int xOff, int yOff, const WarpClip& clip,
                           bool bClearedClip, const WarpOptions& options) {
    SheetWarpResult result;
    if (clip.IsEmpty())
        return result;
    // Every clip lies within a warp's window, at most a few thousand positions from the origin
    // or a source's centre; the vertices' ranges are clamped far beyond that.
    MORROW_ASSERT(clip.nColLo > -kReach && clip.nColHi < kReach && clip.nRowLo > -kReach &&
                  clip.nRowHi < kReach);
    // The working memory of a warp is kept by the calling thread for its next warp: freed and
    // allocated afresh, its pages went back to the system and were faulted in again on every
    // warp, which cost about as much as a small warp itself.
    static thread_local CWarpScratch scratch;
    const long long nGridBytes =
        static_cast<long long>(target.GetWidth()) * target.GetHeight() *
        (target.GetColours() ? 3 : static_cast<long long>(sizeof(PixelSample)));
    const long long nMostThreads = 1 + kMaxHelperGridBytes / std::max(nGridBytes, 1LL);
    const unsigned nThreads = ReserveScratch(
        scratch, static_cast<unsigned>(std::min<long long>(options.Threads(), nMostThreads)),
        target, xOff, clip);
    CThreadTeam team(nThreads);
    const long long nBudget = options.Budget();
    const long long nProvisional =
        ProvisionalLimit(pSheets, nSheets, clip, bClearedClip, nBudget, options.nProvisionalLimit);
    const CClipKeeper keeper(target, xOff, yOff, clip, bClearedClip);
    CSheetWarp warp(pSheets, nSheets, source, target, xOff, yOff, clip, team.Count(), nProvisional,
                    nBudget, scratch);
    team.Run([&warp](unsigned nThread) { warp.Run(nThread); });
    result.nCost = warp.Cost();
    result.bTooCostly = warp.IsOverBudget();
    if (result.bTooCostly) {
        keeper.Restore();
        return result;
    }
    warp.ShowMessages();
    return result;
}

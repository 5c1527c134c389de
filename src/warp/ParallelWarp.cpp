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
#include "warp/ParallelWarp.h"
#include "warp/Warp.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "framework/Services.h"
#include "warp/TriangleRaster.h"
#include "warp/WarpEquation.h"

namespace {

// The steps of a chunk: the pixels of kChunkSteps + 1 columns of a sheet and the records of
// their triangles stay in the cache between the warp and the fill.
constexpr int kChunkSteps = 8;
// The work of a step, by which the traversal is split among the threads, is estimated from about
// kSamplesPerStep of its cells (every kMinSampleRows-th at least): a dozen is enough to balance
// hundreds of steps, and the estimate costs a few per cent of a frame.
constexpr int kSamplesPerStep = 12;
constexpr int kMinSampleRows = 8;
// The grids of the helper threads (all of them) are kept within this many bytes: a warp into a
// very large window runs on fewer threads instead.
constexpr long long kMaxHelperGridBytes = 512LL << 20;

// The fill budget, in the units of TriangleCost; the provisional limit a test asked for (0:
// the automatic one); the cost of the calling thread's last warp.
std::atomic<long long> g_nWarpBudget{kDefaultWarpBudget};
std::atomic<long long> g_nProvisionalCost{0};
thread_local long long t_nLastWarpCost = 0;

// The work of filling a box of nWidth x nHeight positions, in units of about one position
// tested: a small box tests every position, a large one is settled region by region, at a cost
// that grows with its sides (the lines where the outcome changes) rather than with its area.
long long TriangleCost(long long nWidth, long long nHeight) {
    const long long nArea = nWidth * nHeight;
    return nArea < kMinRegionArea ? nArea : 3 * (nWidth + nHeight);
}

// A triangle of a chunk that can write into the clip: its box clipped to the clip (first column
// and row, in plane coordinates, and how many more of each) and its vertices, as vertex 1's
// element of the chunk (low 24 bits) and the shapes of vertices 2 and 3 from it (4 bits each,
// see ShapeOf).
struct TriangleRecord {
    int nXs, nYs;
    unsigned short nMoreX, nMoreY;
    unsigned nVertices;
};
static_assert(sizeof(TriangleRecord) == 16, "a record is sixteen bytes");
static_assert(CViewImage::kMaxWindowSide <= 65536 && 2 * CViewImage::kMaxSourceSide <= 65536,
              "a box side fits in 16 bits");
static_assert(static_cast<long long>(kChunkSteps + 1) * CViewImage::kMaxSourceSide < (1LL << 24),
              "an element of a chunk fits in 24 bits");

// Where a neighbouring vertex lies from vertex 1: (dx + 1) * 3 + (dy + 1), dx and dy in -1..1.
constexpr int ShapeOf(int dx, int dy) {
    return (dx + 1) * 3 + (dy + 1);
}

// A warped source pixel as its triangles use it: its position, the plane rows and columns that a
// triangle's box can reach from it, and a copy of its sample (the fill reads the samples of a
// chunk column by column, which in the source are a row apart). The reach is the ceil and floor of
// each coordinate, clamped to +-kReach: the box of a triangle runs from the ceil of its smallest
// coordinate to the floor of its largest; both are monotone, so that is the smallest ceil and
// the largest floor of its vertices, and the clamp changes nothing within a clip, which lies
// well inside +-kReach. A pixel without a usable position has NaN (and an empty reach).
struct WarpedVertex {
    double dX, dY;
    int nXLo, nXHi, nYLo, nYHi;
    PixelSample sample;
};
static_assert(sizeof(WarpedVertex) == 64, "a warped pixel fills a cache line");
constexpr int kReach = 1 << 30;

// The reach of one finite coordinate: its ceil and floor clamped to +-kReach. Within the reach
// the truncation toward zero is the integer part, and one step corrects it.
inline void ReachOf(double v, int* pLo, int* pHi) {
    if (v > -kReach && v < kReach) {
        const int n = static_cast<int>(v);
        const double d = n;
        *pLo = n + (d < v);
        *pHi = n - (d > v);
    } else {
        *pLo = *pHi = v > 0.0 ? kReach : -kReach;
    }
}

// Pixel (x, y) with its disparity warped into w: its position and reach, or NaN and an empty
// reach when it has no position; returns whether it has one.
inline bool WarpVertex(const WarpConstants& k, int x, int y, double disparity, WarpedVertex& w) {
    if (ApplyWarp(k, x, y, disparity, &w.dX, &w.dY)) {
        ReachOf(w.dX, &w.nXLo, &w.nXHi);
        ReachOf(w.dY, &w.nYLo, &w.nYHi);
        return true;
    }
    w.nXLo = w.nYLo = kReach;
    w.nXHi = w.nYHi = -kReach;
    return false;
}

// The box of a triangle within the clip, from its vertices' reaches: false when it is empty.
inline bool ReachBox(const WarpedVertex& w1, const WarpedVertex& w2, const WarpedVertex& w3,
                     const WarpClip& clip, int* pXs, int* pXe, int* pYs, int* pYe) {
    *pYs = std::max(std::min(std::min(w1.nYLo, w2.nYLo), w3.nYLo), clip.nRowLo);
    *pYe = std::min(std::max(std::max(w1.nYHi, w2.nYHi), w3.nYHi), clip.nRowHi);
    if (*pYs > *pYe)
        return false;
    *pXs = std::max(std::min(std::min(w1.nXLo, w2.nXLo), w3.nXLo), clip.nColLo);
    *pXe = std::min(std::max(std::max(w1.nXHi, w2.nXHi), w3.nXHi), clip.nColHi);
    return *pXs <= *pXe;
}

// A chunk of a sheet: its steps nStepLo .. nStepHi - 1 (counted from the sheet's first column).
struct Chunk {
    int nSheet;
    int nStepLo, nStepHi;
};

// The working memory of one thread of a warp, kept for the next warp: its chunk's pixels and
// records, its stored-sample marks over the clip and, for a helper, its grid.
struct CThreadScratch {
    std::vector<WarpedVertex> warped;
    std::vector<TriangleRecord> records;
    // Of the chunk prepared last: its records, whether every pixel is tame (see
    // raster_detail::IsTameVertex), and the element offset of every shape from vertex 1.
    size_t nRecords = 0;
    bool bTame = true;
    int nShapeOffset[9] = {};
    // The chunk whose pixels warped holds (nSheet -1: none of this warp).
    Chunk last{-1, 0, 0};
    std::vector<unsigned char> stored;
    std::vector<unsigned char> colours;
    std::vector<PixelSample> samples;
};

// The working memory of a warp: every thread's, and the estimated work of every step.
struct CWarpScratch {
    std::vector<CThreadScratch> threads;
    std::vector<long long> stepWork;
};

// Lets the threads of one warp wait for each other between its phases.
class CPhaseBarrier {
public:
    explicit CPhaseBarrier(unsigned nThreads) : m_nThreads(nThreads) {}
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        const unsigned nGeneration = m_nGeneration;
        if (++m_nWaiting == m_nThreads) {
            m_nWaiting = 0;
            ++m_nGeneration;
            m_cv.notify_all();
            return;
        }
        m_cv.wait(lock, [&] { return m_nGeneration != nGeneration; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    unsigned m_nThreads, m_nWaiting = 0, m_nGeneration = 0;
};

// Helper threads kept for the warps that follow: starting a thread took a tenth of a
// millisecond of every live frame, and a helper started afresh began its share later than the
// calling thread. One warp at a time uses them (TryAcquire); a warp that finds them taken starts
// threads of its own. They wait for work until the process ends, and report into the scopes of
// the thread whose warp they run.
class CHelperPool {
public:
    static CHelperPool& Instance() {
        // Never destroyed: its threads may still be waiting when the process ends.
        static CHelperPool* const pPool = new CHelperPool;
        return *pPool;
    }
    bool TryAcquire() { return m_owner.try_lock(); }
    void Release() { m_owner.unlock(); }

    // Starts helpers until there are nWanted or the system refuses one; returns how many
    // there are (only while acquired).
    unsigned Reserve(unsigned nWanted) {
        while (m_nHelpers < nWanted) {
            try {
                std::thread([this, n = m_nHelpers + 1] { Serve(n); }).detach();
            } catch (const std::system_error&) {
                break;
            }
            ++m_nHelpers;
        }
        return std::min(m_nHelpers, nWanted);
    }

    // Starts work(n) on helpers 1..nHelpers (at most what Reserve gave) in the scopes of
    // context, and Wait returns when they are done (only while acquired).
    void Start(unsigned nHelpers, const std::function<void(unsigned)>& work,
               ReportContext context) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pWork = &work;
            m_context = context;
            m_nActive = nHelpers;
            m_nPending = nHelpers;
            ++m_nGeneration;
        }
        m_start.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [&] { return m_nPending == 0; });
    }

private:
    std::mutex m_owner; // held by the warp that uses the helpers
    unsigned m_nHelpers = 0;
    std::mutex m_mutex;
    std::condition_variable m_start, m_done;
    const std::function<void(unsigned)>* m_pWork = nullptr;
    ReportContext m_context{};
    unsigned m_nActive = 0, m_nPending = 0, m_nGeneration = 0;

    // Helper n: every run that needs it (a run waits for its helpers before the next can
    // start, so none is missed).
    void Serve(unsigned n) {
        unsigned nSeen = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_start.wait(lock, [&] { return m_nGeneration != nSeen; });
            nSeen = m_nGeneration;
            if (n > m_nActive)
                continue;
            const std::function<void(unsigned)>* pWork = m_pWork;
            const ReportContext context = m_context;
            lock.unlock();
            {
                const CReportHandover handover(context);
                (*pWork)(n);
            }
            lock.lock();
            if (--m_nPending == 0)
                m_done.notify_all();
        }
    }
};

// The threads of one warp: the caller and the kept helpers, or, when another warp has those,
// helpers started for this warp only, waiting at a gate until the work is laid out for the
// number that could actually be started. A thread the system refuses leaves its share to the
// others instead of ending the program. The helpers report into the scopes of the thread that
// made the team, so a warp inside a quiet scope stays quiet whichever thread meets a report.
class CThreadTeam {
public:
    explicit CThreadTeam(unsigned nWanted) : m_context(GetReportContext()) {
        if (nWanted <= 1)
            return;
        CHelperPool& pool = CHelperPool::Instance();
        if (pool.TryAcquire()) {
            m_pPool = &pool;
            m_nPooled = pool.Reserve(nWanted - 1);
            return;
        }
        for (unsigned nThread = 1; nThread < nWanted; ++nThread) {
            try {
                m_threads.emplace_back([this, nThread] { WaitAndWork(nThread); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    // Joins the helpers started for this warp (those never given work leave at once) or gives
    // the kept ones back.
    ~CThreadTeam() {
        Open(nullptr);
        for (std::thread& thread : m_threads)
            thread.join();
        if (m_pPool) {
            // Should the caller's share have thrown, the helpers still use the work.
            if (m_bPoolRunning)
                m_pPool->Wait();
            m_pPool->Release();
        }
    }
    CThreadTeam(const CThreadTeam&) = delete;
    CThreadTeam& operator=(const CThreadTeam&) = delete;

    // The caller and the helpers that were started.
    unsigned Count() const {
        return (m_pPool ? m_nPooled : static_cast<unsigned>(m_threads.size())) + 1;
    }

    // work(0) on the caller and work(n) on helper n, 1 <= n < Count(); returns when all are done.
    void Run(const std::function<void(unsigned)>& work) {
        if (m_pPool) {
            m_pPool->Start(m_nPooled, work, m_context);
            m_bPoolRunning = true;
            work(0);
            m_pPool->Wait();
            m_bPoolRunning = false;
            return;
        }
        Open(&work);
        work(0);
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
    }

private:
    std::vector<std::thread> m_threads;
    ReportContext m_context;
    CHelperPool* m_pPool = nullptr;
    unsigned m_nPooled = 0;
    bool m_bPoolRunning = false;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bOpen = false;
    const std::function<void(unsigned)>* m_pWork = nullptr;

    void Open(const std::function<void(unsigned)>* pWork) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bOpen)
                return;
            m_bOpen = true;
            m_pWork = pWork;
        }
        m_cv.notify_all();
    }
    void WaitAndWork(unsigned nThread) {
        const std::function<void(unsigned)>* pWork;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait(lock, [&] { return m_bOpen; });
            pWork = m_pWork;
        }
        if (pWork) {
            const CReportHandover handover(m_context);
            (*pWork)(nThread);
        }
    }
};

// One warp of a traversal into a target grid; every phase is run by every thread with its own
// number.
class CSheetWarp {
public:
    CSheetWarp(const WarpSheet* pSheets, int nSheets, const CViewImage& source,
               const CViewImage& target, int xOff, int yOff, const WarpClip& clip,
               unsigned nThreads, long long nProvisionalCost, CWarpScratch& scratch)
        : m_pSheets(pSheets), m_nSheets(nSheets), m_nSrcWidth(source.GetWidth()),
          m_pSource(source.GetSamples()), m_pSamples(target.GetSamples()),
          m_pColours(target.GetColours()), m_nWidth(target.GetWidth()),
          m_nHeight(target.GetHeight()), m_nXOff(xOff), m_nYOff(yOff), m_clip(clip),
          m_nClipRows(clip.nRowHi - clip.nRowLo + 1), m_nThreads(nThreads),
          m_nProvisionalCost(nProvisionalCost), m_nBudget(GetWarpBudget()), m_scratch(scratch),
          m_barrier(nThreads), m_tinyCounts(nThreads, 0), m_firstUnfilled(nThreads),
          m_k(ComputeWarpConstants(source.GetP(), target.GetP(), source.GetCOP(),
                                   target.GetCOP())) {
        for (int i = 0; i < nSheets; ++i)
            m_nTotalSteps += SheetSteps(pSheets[i]);
        m_scratch.stepWork.resize(static_cast<size_t>(m_nTotalSteps));
    }

    void Run(unsigned nThread) {
        long nStepLo = 0, nStepHi = m_nTotalSteps;
        if (m_nThreads > 1) {
            EstimateWork(nThread);
            m_barrier.Wait();
            RunOf(nThread, &nStepLo, &nStepHi);
        }
        if (m_pColours)
            DrawRun(nThread, nStepLo, nStepHi, ColourGrid{ColourGridOf(nThread)});
        else
            DrawRun(nThread, nStepLo, nStepHi, SampleGrid{SampleGridOf(nThread)});
        if (m_nThreads > 1) {
            m_barrier.Wait();
            if (!IsOverBudget())
                MergeRuns();
        }
    }

    // The estimated cost of the fill: the sum of TriangleCost over the prepared triangles, the
    // same for any number of threads.
    long long Cost() const { return m_nCost; }
    bool IsOverBudget() const { return m_nCost > m_nBudget; }

    // "Too TINY" as often as the threads counted it, in one report: a hostile move can count
    // billions, which one call per occurrence would take minutes to report.
    void ShowMessages() const {
        std::int64_t nTiny = 0;
        for (std::int64_t nThread : m_tinyCounts)
            nTiny += nThread;
        ShowMessageBox("Too TINY", nTiny);
    }

private:
    const WarpSheet* m_pSheets;
    int m_nSheets;
    int m_nSrcWidth;
    const PixelSample* m_pSource;
    PixelSample* m_pSamples;   // the target's grid: samples,
    unsigned char* m_pColours; // or colour bytes
    int m_nWidth, m_nHeight, m_nXOff, m_nYOff;
    WarpClip m_clip; // the positions filled, within the grid
    int m_nClipRows;
    unsigned m_nThreads;
    long long m_nProvisionalCost, m_nBudget;
    CWarpScratch& m_scratch;
    CPhaseBarrier m_barrier;
    std::vector<std::int64_t> m_tinyCounts;
    // Every thread's first chunk (in its walk) that it has not filled, when the provisional
    // limit stopped it.
    std::vector<long> m_firstUnfilled;
    std::atomic<long long> m_nCost{0};
    std::atomic<bool> m_bCounting{false}; // the provisional limit was passed
    std::atomic<int> m_nNextBand{0};      // the next band of rows to merge
    WarpConstants m_k;
    long m_nTotalSteps = 0;

    // The grid thread nThread stores into: the target's for thread 0, one of its own (in the
    // target's form and size) for a helper.
    unsigned char* ColourGridOf(unsigned nThread) {
        return nThread == 0 ? m_pColours : m_scratch.threads[nThread].colours.data();
    }
    PixelSample* SampleGridOf(unsigned nThread) {
        return nThread == 0 ? m_pSamples : m_scratch.threads[nThread].samples.data();
    }

    // Phase 1 (several threads only): the work of this thread's share of the steps, from the
    // cells of a sample of the step's rows: the set-up of their two triangles and the cost of
    // filling their boxes in the clip. A step's cells share their first column with the step
    // before, so each column of the sample is warped once.
    void EstimateWork(unsigned nThread) {
        const long nLo = m_nTotalSteps * static_cast<long>(nThread) / m_nThreads;
        const long nHi = m_nTotalSteps * static_cast<long>(nThread + 1) / m_nThreads;
        long nStart = 0;
        for (int i = 0; i < m_nSheets; ++i) {
            const WarpSheet& sheet = m_pSheets[i];
            const int nSteps = SheetSteps(sheet);
            const long nFrom = std::max(nLo, nStart), nTo = std::min(nHi, nStart + nSteps);
            nStart += nSteps;
            if (nFrom >= nTo)
                continue;
            const int nStride = std::max(kMinSampleRows, (sheet.y1 - sheet.y0) / kSamplesPerStep);
            const int nDir = IsIncreasing(sheet) ? 1 : -1;
            const int x0 = IsIncreasing(sheet) ? sheet.x0 : sheet.x1;
            for (long n = nFrom; n < nTo; ++n)
                m_scratch.stepWork[static_cast<size_t>(n)] = 0;
            for (int y = sheet.y0; y < sheet.y1; y += nStride) {
                // The cell's corners in its first column (a, c) and its second (b, d), rows y
                // and y + 1.
                WarpedVertex a, b, c, d;
                int x = x0 + nDir * static_cast<int>(nFrom - (nStart - nSteps));
                WarpCorner(x, y, a);
                WarpCorner(x, y + 1, c);
                for (long n = nFrom; n < nTo; ++n) {
                    x += nDir;
                    WarpCorner(x, y, b);
                    WarpCorner(x, y + 1, d);
                    m_scratch.stepWork[static_cast<size_t>(n)] +=
                        nStride * (4 + BoxCost(a, b, c) + BoxCost(c, b, d));
                    a = b;
                    c = d;
                }
            }
        }
    }

    void WarpCorner(int x, int y, WarpedVertex& w) const {
        WarpVertex(m_k, x, y, m_pSource[static_cast<size_t>(y) * m_nSrcWidth + x].disparity, w);
    }

    // The cost of filling a triangle's box in the clip, 0 when it has none.
    long long BoxCost(const WarpedVertex& a, const WarpedVertex& b, const WarpedVertex& d) const {
        int xLo, xHi, yLo, yHi;
        return ReachBox(a, b, d, m_clip, &xLo, &xHi, &yLo, &yHi)
                   ? TriangleCost(xHi - xLo + 1LL, yHi - yLo + 1LL)
                   : 0;
    }

    // The steps thread nThread draws: runs of about equal estimated work, the last run for
    // thread 0, the one before it for thread 1, and so on (every thread finds the same runs).
    void RunOf(unsigned nThread, long* pLo, long* pHi) const {
        const unsigned nRun = m_nThreads - 1 - nThread;
        long long nTotal = 0;
        for (long long n : m_scratch.stepWork)
            nTotal += n;
        // A run starts at the first step at which the work before it reaches its share.
        auto firstStepOf = [&](unsigned nShare) -> long {
            if (nShare == 0)
                return 0;
            if (nShare >= m_nThreads)
                return m_nTotalSteps;
            long long nSeen = 0;
            for (long n = 0; n < m_nTotalSteps; ++n) {
                if (nSeen * m_nThreads >= nTotal * static_cast<long long>(nShare))
                    return n;
                nSeen += m_scratch.stepWork[static_cast<size_t>(n)];
            }
            return m_nTotalSteps;
        };
        *pLo = firstStepOf(nRun);
        *pHi = firstStepOf(nRun + 1);
    }

    static bool IsIncreasing(const WarpSheet& sheet) {
        return sheet.eSweep == ESweep::XIncYInc || sheet.eSweep == ESweep::XIncYDec;
    }

    // The chunks of the steps nLo .. nHi - 1 in the order a thread walks them, from the last to
    // the first: chunk(Chunk) for each, until it returns false.
    template <class F> void WalkChunks(long nLo, long nHi, const F& chunk) const {
        long nStart = m_nTotalSteps;
        for (int i = m_nSheets; i-- > 0;) {
            const int nSteps = SheetSteps(m_pSheets[i]);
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

    // Phase 2: the run nLo .. nHi - 1 drawn into this thread's grid from its last chunk to its
    // first, stopping at the provisional limit until the cost of the rest is known.
    template <class TGrid> void DrawRun(unsigned nThread, long nLo, long nHi, const TGrid& grid) {
        CThreadScratch& mine = m_scratch.threads[nThread];
        std::fill(mine.stored.begin(), mine.stored.end(), 0);
        mine.last = Chunk{-1, 0, 0};
        std::int64_t nTiny = 0;
        const CTriangleRasterOf<TGrid> raster{grid,    m_nWidth,      m_nHeight,     m_nXOff,
                                              m_nYOff, m_clip.nRowLo, m_clip.nRowHi, &nTiny};
        {
            CInterpolationQueue<TGrid> queue(grid);
            // Chunks are filled as they come while the cost stays below the provisional limit.
            long nChunk = 0;
            long& nFirstUnfilled = m_firstUnfilled[nThread];
            nFirstUnfilled = -1;
            WalkChunks(nLo, nHi, [&](const Chunk& chunk) {
                const long long nChunkCost = PrepareChunk(mine, chunk);
                if (m_nCost.fetch_add(nChunkCost) + nChunkCost > m_nProvisionalCost)
                    m_bCounting = true;
                if (m_bCounting) {
                    nFirstUnfilled = nChunk;
                    return false;
                }
                FillChunk(raster, queue, mine);
                ++nChunk;
                return true;
            });
            if (m_nThreads > 1)
                m_barrier.Wait();
            if (m_bCounting) {
                // The cost of every chunk not counted yet (those after the one that stopped).
                if (nFirstUnfilled >= 0) {
                    long n = 0;
                    long long nRest = 0;
                    WalkChunks(nLo, nHi, [&](const Chunk& chunk) {
                        if (n++ > nFirstUnfilled)
                            nRest += PrepareChunk(mine, chunk);
                        return true;
                    });
                    m_nCost += nRest;
                }
                if (m_nThreads > 1)
                    m_barrier.Wait();
                if (!IsOverBudget() && nFirstUnfilled >= 0) {
                    long n = 0;
                    WalkChunks(nLo, nHi, [&](const Chunk& chunk) {
                        if (n++ >= nFirstUnfilled) {
                            PrepareChunk(mine, chunk);
                            FillChunk(raster, queue, mine);
                        }
                        return true;
                    });
                }
            }
        }
        m_tinyCounts[nThread] = nTiny;
    }

    // The pixels of a chunk warped into mine.warped (column by column, the column's rows one
    // after the other) and its triangles that can write into the clip recorded in mine.records
    // in traversal order; returns their cost.
    long long PrepareChunk(CThreadScratch& mine, const Chunk& chunk) const {
        const WarpSheet& sheet = m_pSheets[chunk.nSheet];
        const int nColLo =
            IsIncreasing(sheet) ? sheet.x0 + chunk.nStepLo : sheet.x1 - chunk.nStepHi;
        const int nCols = chunk.nStepHi - chunk.nStepLo + 1;
        const int nRows = sheet.y1 - sheet.y0 + 1;
        // Never shrunk, so that the column shared with the chunk before stays in it.
        if (mine.warped.size() < static_cast<size_t>(nCols) * nRows)
            mine.warped.resize(static_cast<size_t>(nCols) * nRows);
        WarpedVertex* const pWarped = mine.warped.data();
        bool bTame = true;
        // The chunk prepared just before holds the steps that follow in the same sheet, and
        // with them the column of step nStepHi: it is moved over rather than warped again
        // (the first column there and the last here when x rises, the other way round when x
        // falls).
        int nBegin = 0, nEnd = nCols; // the columns warped here
        const Chunk& last = mine.last;
        if (last.nSheet == chunk.nSheet && last.nStepLo == chunk.nStepHi) {
            const int nLastCols = last.nStepHi - last.nStepLo + 1;
            const int nFrom = IsIncreasing(sheet) ? 0 : nLastCols - 1;
            const int nTo = IsIncreasing(sheet) ? nCols - 1 : 0;
            std::memmove(pWarped + static_cast<size_t>(nTo) * nRows,
                         pWarped + static_cast<size_t>(nFrom) * nRows,
                         static_cast<size_t>(nRows) * sizeof(WarpedVertex));
            for (int r = 0; r < nRows; ++r) {
                const WarpedVertex& w = pWarped[static_cast<size_t>(nTo) * nRows + r];
                bTame = bTame & raster_detail::IsTameVertex(w.sample, w.dX, w.dY, w.dX == w.dX);
            }
            if (IsIncreasing(sheet))
                nEnd = nCols - 1;
            else
                nBegin = 1;
        }
        mine.last = chunk;
        // The chunk's part of a source row lies on a page of its own: the parts a few rows
        // ahead are asked for early, which the processor does not do across pages by itself.
        constexpr int kRowsAhead = 16;
        const size_t nRowBytes = static_cast<size_t>(nEnd - nBegin) * sizeof(PixelSample);
        for (int y = sheet.y0; y <= sheet.y1; ++y) {
            const PixelSample* pRow = m_pSource + static_cast<size_t>(y) * m_nSrcWidth;
            if (y + kRowsAhead <= sheet.y1) {
                const char* pAhead = reinterpret_cast<const char*>(
                    pRow + static_cast<size_t>(kRowsAhead) * m_nSrcWidth + nColLo + nBegin);
                for (size_t n = 0; n < nRowBytes; n += 64)
                    __builtin_prefetch(pAhead + n, 0, 2);
                __builtin_prefetch(pAhead + nRowBytes - 1, 0, 2);
            }
            for (int c = nBegin; c < nEnd; ++c) {
                const int x = nColLo + c;
                WarpedVertex& w = pWarped[c * nRows + (y - sheet.y0)];
                w.sample = pRow[x];
                const bool bUsable = WarpVertex(m_k, x, y, pRow[x].disparity, w);
                bTame = bTame & raster_detail::IsTameVertex(pRow[x], w.dX, w.dY, bUsable);
            }
        }
        mine.bTame = bTame;
        int nShapeOffset[9];
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                nShapeOffset[ShapeOf(dx, dy)] = dx * nRows + dy;
        const size_t nMost = static_cast<size_t>(nCols - 1) * 2 * (nRows - 1);
        if (mine.records.size() < nMost)
            mine.records.resize(nMost);
        // Written in place, field by field: a record built aside and copied in was read back
        // before its stores had landed. What the loop reads is in locals, which the records it
        // writes could otherwise alias.
        TriangleRecord* pNext = mine.records.data();
        const WarpClip clip = m_clip;
        const int y0 = sheet.y0;
        long long nCost = 0;
        auto prepare = [&](int x1, int y1, int x2, int y2, int x3, int y3)
            __attribute__((always_inline)) {
            const unsigned n1 = static_cast<unsigned>((x1 - nColLo) * nRows + (y1 - y0));
            const int nShape2 = ShapeOf(x2 - x1, y2 - y1), nShape3 = ShapeOf(x3 - x1, y3 - y1);
            const WarpedVertex& w1 = pWarped[n1];
            const WarpedVertex& w2 = pWarped[static_cast<int>(n1) + nShapeOffset[nShape2]];
            const WarpedVertex& w3 = pWarped[static_cast<int>(n1) + nShapeOffset[nShape3]];
            int xs, xe, ys, ye;
            if (!ReachBox(w1, w2, w3, clip, &xs, &xe, &ys, &ye))
                return;
            // A vertex without a position (in the plane of the new centre of projection, or
            // behind the new camera) would spread the triangle across the whole window; a mapped
            // side shorter than half a pixel drops the triangle.
            if (!(w1.dX == w1.dX && w2.dX == w2.dX && w3.dX == w3.dX) ||
                !raster_detail::IsLargeEnough(w1.dX, w1.dY, w2.dX, w2.dY, w3.dX, w3.dY))
                return;
            TriangleRecord& r = *pNext++;
            r.nXs = xs;
            r.nYs = ys;
            r.nMoreX = static_cast<unsigned short>(xe - xs);
            r.nMoreY = static_cast<unsigned short>(ye - ys);
            r.nVertices =
                n1 | static_cast<unsigned>(nShape2) << 24 | static_cast<unsigned>(nShape3) << 28;
            nCost += TriangleCost(xe - xs + 1LL, ye - ys + 1LL);
        };
        RunSheetSteps(sheet, chunk.nStepLo, chunk.nStepHi, prepare);
        mine.nRecords = static_cast<size_t>(pNext - mine.records.data());
        std::memcpy(mine.nShapeOffset, nShapeOffset, sizeof nShapeOffset);
        return nCost;
    }

    // The records of the chunk just prepared, filled from the last to the first.
    template <class TRaster, class TQueue>
    static void FillChunk(const TRaster& raster, TQueue& queue, CThreadScratch& mine) {
        const WarpedVertex* pWarped = mine.warped.data();
        unsigned char* pStored = mine.stored.data();
        const bool bTame = mine.bTame;
        const int* const pShapeOffset = mine.nShapeOffset;
        const TriangleRecord* pFirst = mine.records.data();
        for (const TriangleRecord* pRec = pFirst + mine.nRecords; pRec-- != pFirst;) {
            const TriangleRecord& r = *pRec;
            const unsigned n1 = r.nVertices & 0xFFFFFFu;
            const WarpedVertex& w1 = pWarped[n1];
            const WarpedVertex& w2 =
                pWarped[static_cast<int>(n1) + pShapeOffset[(r.nVertices >> 24) & 15u]];
            const WarpedVertex& w3 =
                pWarped[static_cast<int>(n1) + pShapeOffset[r.nVertices >> 28]];
            const WarpedTriangle tri{w1.dX, w1.dY,      w2.dX,      w2.dY,     w3.dX,
                                     w3.dY, &w1.sample, &w2.sample, &w3.sample};
            const int xe = r.nXs + r.nMoreX, ye = r.nYs + r.nMoreY;
            if (r.nMoreX < TRaster::kMaxSmallSide && r.nMoreY < TRaster::kMaxSmallSide)
                raster.FillSmall(tri, r.nXs, xe, r.nYs, ye, pStored, &queue, bTame);
            else
                raster.Fill(tri, r.nXs, xe, r.nYs, ye, pStored);
        }
        // The queued interpolations point at the chunk's samples, which the next chunk replaces.
        queue.Flush();
    }

    // Phase 3 (several threads only): the clip's rows take, where thread 0 stored nothing, what
    // the helpers stored, the later run first. The marks are column by column and the grid row
    // by row, so the rows are walked in tiles that stay in the cache.
    void MergeRuns() {
        constexpr int kTileColumns = 32, kTileRows = 64;
        auto marksOf = [&](unsigned nOwner, int x, int y) {
            return m_scratch.threads[nOwner].stored.data() +
                   static_cast<size_t>(x - m_nXOff) * m_nClipRows + (y - m_clip.nRowLo);
        };
        // Bands of kTileRows rows go to whichever thread asks next: how much a band takes
        // varies too much from band to band for equal shares of rows.
        for (;;) {
            const int ya = m_clip.nRowLo + kTileRows * m_nNextBand++;
            if (ya > m_clip.nRowHi)
                break;
            const int nRows = std::min(kTileRows, m_clip.nRowHi - ya + 1);
            for (int xa = m_clip.nColLo; xa <= m_clip.nColHi; xa += kTileColumns) {
                const int xb = std::min(xa + kTileColumns - 1, m_clip.nColHi);
                for (unsigned nHelper = 1; nHelper < m_nThreads; ++nHelper) {
                    const CThreadScratch& helper = m_scratch.threads[nHelper];
                    auto take = [&](int x, int y) {
                        const size_t nElement = static_cast<size_t>(y - m_nYOff) * m_nWidth +
                                                static_cast<size_t>(x - m_nXOff);
                        if (m_pColours) {
                            std::memcpy(m_pColours + nElement * 3,
                                        helper.colours.data() + nElement * 3, 3);
                        } else {
                            const PixelSample& sample = helper.samples[nElement];
                            m_pSamples[nElement].red = sample.red;
                            m_pSamples[nElement].green = sample.green;
                            m_pSamples[nElement].blue = sample.blue;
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
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the merge reads eight marks as one little-endian word");

// Gives the clip of a target grid back the value it held before a warp that was refused.
class CClipKeeper {
public:
    CClipKeeper(const CViewImage& target, int xOff, int yOff, const WarpClip& clip,
                bool bClearedClip)
        : m_pSamples(target.GetSamples()), m_pColours(target.GetColours()),
          m_nWidth(target.GetWidth()), m_nHeight(target.GetHeight()), m_nXOff(xOff), m_nYOff(yOff),
          m_clip(clip), m_bCleared(bClearedClip) {
        const size_t nFirst = Element(clip.nColLo, clip.nRowLo);
        if (m_pColours)
            std::memcpy(m_cleared, m_pColours + nFirst * 3, 3);
        else
            m_clearedSample = m_pSamples[nFirst];
    }
    // Nothing is drawn into a clip that may hold more than one value before the cost is known,
    // so only a cleared clip needs this.
    void Restore() const {
        if (!m_bCleared)
            return;
        for (int y = m_clip.nRowLo; y <= m_clip.nRowHi; ++y)
            for (int x = m_clip.nColLo; x <= m_clip.nColHi; ++x) {
                const size_t n = Element(x, y);
                if (m_pColours)
                    std::memcpy(m_pColours + n * 3, m_cleared, 3);
                else
                    m_pSamples[n] = m_clearedSample;
            }
    }

private:
    PixelSample* m_pSamples;
    unsigned char* m_pColours;
    int m_nWidth, m_nHeight, m_nXOff, m_nYOff;
    WarpClip m_clip;
    bool m_bCleared;
    unsigned char m_cleared[3] = {0, 0, 0};
    PixelSample m_clearedSample{};

    size_t Element(int x, int y) const {
        return static_cast<size_t>(y - m_nYOff) * m_nWidth + static_cast<size_t>(x - m_nXOff);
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

void SetWarpProvisionalCost(long long nCost) {
    g_nProvisionalCost = nCost > 0 ? nCost : 0;
}

long long GetLastWarpCost() {
    return t_nLastWarpCost;
}

void SetWarpBudget(long long nBudget) {
    g_nWarpBudget = nBudget > 0 ? nBudget : kDefaultWarpBudget;
}

long long GetWarpBudget() {
    return g_nWarpBudget;
}

long long WarpSheets(const WarpSheet* pSheets, int nSheets, const CViewImage& source,
                     const CViewImage& target, int xOff, int yOff, const WarpClip& clip,
                     bool bClearedClip) {
    t_nLastWarpCost = 0;
    if (clip.IsEmpty())
        return 0;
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
        scratch, static_cast<unsigned>(std::min<long long>(GetWarpThreads(), nMostThreads)), target,
        xOff, clip);
    CThreadTeam team(nThreads);
    // The provisional limit: a few times the positions of the clip and the triangles of the
    // traversal, which an ordinary or magnifying move stays below. A grid whose clip may hold
    // more than one value is counted in full before anything is filled.
    long long nTriangles = 0;
    for (int i = 0; i < nSheets; ++i)
        nTriangles += 2LL * SheetSteps(pSheets[i]) * (pSheets[i].y1 - pSheets[i].y0);
    const long long nClipArea =
        (clip.nColHi - clip.nColLo + 1LL) * (clip.nRowHi - clip.nRowLo + 1LL);
    const long long nAutomatic =
        g_nProvisionalCost > 0 ? g_nProvisionalCost.load() : 4 * (nClipArea + nTriangles);
    const long long nProvisional = bClearedClip ? std::min(GetWarpBudget(), nAutomatic) : 0;
    const CClipKeeper keeper(target, xOff, yOff, clip, bClearedClip);
    CSheetWarp warp(pSheets, nSheets, source, target, xOff, yOff, clip, team.Count(), nProvisional,
                    scratch);
    team.Run([&warp](unsigned nThread) { warp.Run(nThread); });
    t_nLastWarpCost = warp.Cost();
    if (warp.IsOverBudget()) {
        keeper.Restore();
        return warp.Cost();
    }
    warp.ShowMessages();
    return 0;
}

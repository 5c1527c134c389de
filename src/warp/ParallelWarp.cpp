// The parallel warp, in three phases with a barrier between them:
// 1. every source pixel is warped once and copied with its sample into strips of columns, in
//    the order in which the sheets read them (columns split among the threads);
// 2. the triangles are prepared (usable vertices, box in the window, size test), each thread
//    taking a contiguous run of the traversal of about equal work and keeping its records in
//    traversal order;
// 3. the target rows are split into bands, one thread each; every band walks all records from
//    the last to the first and stores into a sample only once: that store is the last one of
//    the forward order, the one the sample keeps. The raster still runs the crossing count at
//    a stored position where its interpolation would show "Too TINY", so the bands count the
//    messages of the forward order, and they are shown on the calling thread at the end.
#include "warp/ParallelWarp.h"
#include "warp/Warp.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "framework/Services.h"
#include "warp/TriangleRaster.h"
#include "warp/Warp.h"
#include "warp/WarpEquation.h"

namespace {

// A band thread is worth starting only for this many target rows or more.
constexpr int kMinBandRows = 32;

// The fill budget, in the units of TriangleCost.
std::atomic<long long> g_nWarpBudget{kDefaultWarpBudget};

// The work of filling a box of nWidth x nHeight positions, in units of about one position
// tested: a small box tests every position, a large one is settled region by region, at a cost
// that grows with its sides (the lines where the outcome changes) rather than with its area.
long long TriangleCost(long long nWidth, long long nHeight) {
    const long long nArea = nWidth * nHeight;
    return nArea < kMinRegionArea ? nArea : 3 * (nWidth + nHeight);
}

// The work of filling a triangle's box of nWidth x nHeight positions in each of its rows, by
// which the window's rows are split into bands: a position tested costs one unit; a small box
// costs its positions and the set-up of its record (about five positions' worth, measured), all
// counted in its first row (*pbFirstRowOnly).
long long FillWork(long long nWidth, long long nHeight, bool* pbFirstRowOnly) {
    constexpr long long kRecordWork = 5; // a record's set-up, in positions tested
    *pbFirstRowOnly =
        nWidth <= CColourRaster::kMaxSmallSide && nHeight <= CColourRaster::kMaxSmallSide;
    if (*pbFirstRowOnly)
        return nWidth * nHeight + kRecordWork;
    return nWidth;
}

// A triangle that can write into the clip: its box clipped to the clip (first column and row,
// in plane coordinates, and how many more of each) and its vertices, as vertex 1's element of
// the strips (see StripElement) (low 24 bits: a source has at most 2^24 pixels) and the shapes
// of vertices 2 and 3 from it (4 bits each, see ShapeOf). Sixteen bytes: a warp reads every
// record once per band.
struct TriangleRecord {
    int nXs, nYs;
    unsigned short nMoreX, nMoreY;
    unsigned nVertices;
};
static_assert(sizeof(TriangleRecord) == 16, "a record is sixteen bytes");
static_assert(static_cast<long long>(CViewImage::kMaxSourceSide) * CViewImage::kMaxSourceSide <=
                  (1LL << 24),
              "a vertex element fits in 24 bits");
static_assert(CViewImage::kMaxWindowSide <= 65536 && 2 * CViewImage::kMaxSourceSide <= 65536,
              "a box side fits in 16 bits");

// Where a neighbouring vertex lies from vertex 1: (dx + 1) * 3 + (dy + 1), dx and dy in -1..1.
constexpr int ShapeOf(int dx, int dy) {
    return (dx + 1) * 3 + (dy + 1);
}

// The sheets walk the source column by column. The warped pixels and the samples are therefore
// copied into strips of four columns, a strip's rows one after the other and the four pixels of
// a row side by side: the walk along a column reads the strip in storage order, and the same
// lines serve the strip's next three columns.
constexpr int kStripColumns = 4;
inline unsigned StripElement(int x, int y, int nHeight) {
    return static_cast<unsigned>(((x / kStripColumns) * nHeight + y) * kStripColumns +
                                 x % kStripColumns);
}

// A warped source pixel as its triangles use it: its position, and the plane rows and columns
// that a triangle's box can reach from it: ceil and floor of each coordinate, clamped to
// +-kReach. The box of a triangle runs from the ceil of its smallest coordinate to the floor of
// its largest; both are monotone, so that is the smallest ceil and the largest floor of its
// vertices, and the clamp changes nothing within a clip, which lies well inside +-kReach. A
// pixel without a usable position has NaN (and an empty range).
struct WarpedVertex {
    double dX, dY;
    int nXLo, nXHi, nYLo, nYHi;
};
constexpr int kReach = 1 << 30;

inline int ClampedCeil(double v) {
    const double c = raster_detail::Ceil(v);
    return c < -kReach ? -kReach : c > kReach ? kReach : static_cast<int>(c);
}
inline int ClampedFloor(double v) {
    const double c = raster_detail::Floor(v);
    return c < -kReach ? -kReach : c > kReach ? kReach : static_cast<int>(c);
}

// The working memory of one warp: the warped source pixels and the source's samples in strips;
// the prepared triangles and row work of every thread's run; the stored-sample marks of every
// band.
struct CWarpScratch {
    std::vector<WarpedVertex> warped;
    std::vector<PixelSample> samples;
    // Every thread's records: the first recordCounts[i] of records[i] (the vectors only grow,
    // so that a warp reuses the storage of the last one without clearing it).
    std::vector<std::vector<TriangleRecord>> records;
    std::vector<size_t> recordCounts;
    // For every source column, how many of its pixels land near the clip, in all and in the
    // rows below the row where the sheets split: the work of its triangles, by which the
    // traversal is split among the threads.
    std::vector<long long> columnWork, columnWorkBelow;
    std::vector<std::vector<double>> rowDeltas;
    std::vector<std::vector<unsigned char>> stored;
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

// Helper threads started first, waiting at a gate until the work is laid out for the number
// that could actually be started: a thread the system refuses leaves its share to the others
// instead of ending the program. The helpers report into the scopes of the thread that made the
// team, so a warp inside a quiet scope stays quiet whichever thread meets a report.
class CThreadTeam {
public:
    explicit CThreadTeam(unsigned nWanted) : m_context(GetReportContext()) {
        for (unsigned nThread = 1; nThread < nWanted; ++nThread) {
            try {
                m_threads.emplace_back([this, nThread] { WaitAndWork(nThread); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    // Joins the helpers; those never given work leave at once.
    ~CThreadTeam() {
        Open(nullptr);
        for (std::thread& thread : m_threads)
            thread.join();
    }
    CThreadTeam(const CThreadTeam&) = delete;
    CThreadTeam& operator=(const CThreadTeam&) = delete;

    // The caller and the helpers that were started.
    unsigned Count() const { return static_cast<unsigned>(m_threads.size()) + 1; }

    // work(0) on the caller and work(n) on helper n, 1 <= n < Count(); returns when all are done.
    void Run(const std::function<void(unsigned)>& work) {
        Open(&work);
        work(0);
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
    }

private:
    std::vector<std::thread> m_threads;
    ReportContext m_context;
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

// The box and vertices of a triangle's record, from the warped vertices in strips: the box of
// TriangleBox (formed from the vertices' ranges) within the clip; false for a triangle that
// cannot write there.
struct CPrepare {
    const WarpedVertex* pWarped;
    WarpClip clip;
    int nSrcHeight;
    const int (*pShapeOffset)[kStripColumns];

    bool Box(int x1, int y1, int x2, int y2, int x3, int y3, int* pXs, int* pXe, int* pYs, int* pYe,
             unsigned* pVertices) const __attribute__((always_inline)) {
        const unsigned n1 = StripElement(x1, y1, nSrcHeight);
        const int nShape2 = ShapeOf(x2 - x1, y2 - y1), nShape3 = ShapeOf(x3 - x1, y3 - y1);
        const unsigned nLane = n1 % kStripColumns;
        const WarpedVertex& w1 = pWarped[n1];
        const WarpedVertex& w2 = pWarped[n1 + pShapeOffset[nShape2][nLane]];
        const WarpedVertex& w3 = pWarped[n1 + pShapeOffset[nShape3][nLane]];
        const int ys = std::max(std::min(std::min(w1.nYLo, w2.nYLo), w3.nYLo), clip.nRowLo);
        const int ye = std::min(std::max(std::max(w1.nYHi, w2.nYHi), w3.nYHi), clip.nRowHi);
        if (ys > ye)
            return false;
        const int xs = std::max(std::min(std::min(w1.nXLo, w2.nXLo), w3.nXLo), clip.nColLo);
        const int xe = std::min(std::max(std::max(w1.nXHi, w2.nXHi), w3.nXHi), clip.nColHi);
        if (xs > xe)
            return false;
        // A vertex without a position (in the plane of the new centre of projection, or behind
        // the new camera) would spread the triangle across the whole window; a mapped side
        // shorter than half a pixel drops the triangle.
        if (!(w1.dX == w1.dX && w2.dX == w2.dX && w3.dX == w3.dX) ||
            !raster_detail::IsLargeEnough(w1.dX, w1.dY, w2.dX, w2.dY, w3.dX, w3.dY))
            return false;
        *pXs = xs;
        *pXe = xe;
        *pYs = ys;
        *pYe = ye;
        *pVertices =
            n1 | static_cast<unsigned>(nShape2) << 24 | static_cast<unsigned>(nShape3) << 28;
        return true;
    }
};

// One warp of a traversal into a target grid; every phase is run by every thread with its own
// number.
class CSheetWarp {
public:
    CSheetWarp(const WarpSheet* pSheets, int nSheets, const CViewImage& source,
               const CViewImage& target, int xOff, int yOff, const WarpClip& clip,
               unsigned nThreads, CWarpScratch& scratch)
        : m_pSheets(pSheets), m_nSheets(nSheets), m_nSrcWidth(source.GetWidth()),
          m_nSrcHeight(source.GetHeight()), m_pSource(source.GetSamples()),
          m_pSamples(target.GetSamples()), m_pColours(target.GetColours()),
          m_nWidth(target.GetWidth()), m_nHeight(target.GetHeight()), m_nXOff(xOff), m_nYOff(yOff),
          m_clip(clip), m_nClipRows(clip.nRowHi - clip.nRowLo + 1), m_nThreads(nThreads),
          m_scratch(scratch), m_barrier(nThreads), m_tinyCounts(nThreads, 0), m_costs(nThreads, 0),
          m_tame(nThreads, 1), m_k(ComputeWarpConstants(source.GetP(), target.GetP(),
                                                        source.GetCOP(), target.GetCOP())) {
        for (int i = 0; i < nSheets; ++i)
            m_nTotalSteps += SheetSteps(pSheets[i]);
        const int nStrips = (m_nSrcWidth + kStripColumns - 1) / kStripColumns;
        const size_t nPixels = static_cast<size_t>(nStrips) * kStripColumns * m_nSrcHeight;
        m_scratch.warped.resize(nPixels);
        m_scratch.samples.resize(nPixels);
        m_scratch.records.resize(nThreads);
        m_scratch.recordCounts.assign(nThreads, 0);
        m_scratch.columnWork.resize(static_cast<size_t>(m_nSrcWidth));
        m_scratch.columnWorkBelow.resize(static_cast<size_t>(m_nSrcWidth));
        // The sheets of a zone split the rows at one row at most.
        m_nSplitRow = m_nSrcHeight;
        for (int i = 0; i < nSheets; ++i)
            if (pSheets[i].y0 > 0)
                m_nSplitRow = pSheets[i].y0;
        m_scratch.rowDeltas.resize(nThreads);
        m_scratch.stored.resize(nThreads);
        // From a pixel in lane l of its strip to its neighbour (dx, dy), for every lane.
        const int nStride = kStripColumns * m_nSrcHeight;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int l = 0; l < kStripColumns; ++l) {
                    int nOffset = dy * kStripColumns + dx;
                    if (l + dx >= kStripColumns)
                        nOffset += nStride - kStripColumns;
                    else if (l + dx < 0)
                        nOffset -= nStride - kStripColumns;
                    m_nShapeOffset[ShapeOf(dx, dy)][l] = nOffset;
                }
    }

    void Run(unsigned nThread) {
        WarpPixels(nThread);
        m_barrier.Wait();
        PrepareTriangles(nThread);
        m_barrier.Wait();
        // Every thread reads the same sum, so all of them skip the fill or none.
        if (Cost() <= GetWarpBudget())
            FillBand(nThread);
    }

    // The estimated cost of the fill: the sum of TriangleCost over the prepared triangles, the
    // same for any number of threads.
    long long Cost() const {
        long long nCost = 0;
        for (long long n : m_costs)
            nCost += n;
        return nCost;
    }

    // "Too TINY" as often as the bands counted it, in one report: a hostile move can count
    // billions, which one call per occurrence would take minutes to report.
    void ShowMessages() const {
        std::int64_t nTiny = 0;
        for (std::int64_t nBand : m_tinyCounts)
            nTiny += nBand;
        ShowMessageBox("Too TINY", nTiny);
    }

private:
    const WarpSheet* m_pSheets;
    int m_nSheets;
    int m_nSrcWidth, m_nSrcHeight;
    const PixelSample* m_pSource;
    PixelSample* m_pSamples;   // the target's grid: samples,
    unsigned char* m_pColours; // or colour bytes
    int m_nWidth, m_nHeight, m_nXOff, m_nYOff;
    WarpClip m_clip; // the positions filled, within the grid
    int m_nClipRows;
    unsigned m_nThreads;
    CWarpScratch& m_scratch;
    CPhaseBarrier m_barrier;
    std::vector<std::int64_t> m_tinyCounts;
    std::vector<long long> m_costs; // of every thread's run of triangles
    // Whether every pixel of a thread's strips is tame (raster_detail::IsTameVertex), so that
    // every triangle is (a char each: the threads write them side by side once).
    std::vector<char> m_tame;
    WarpConstants m_k;
    int m_nTotalSteps = 0;
    int m_nSplitRow; // the first row of the sheets that start above row 0, if any
    // The element offset of every shape from vertex 1 in every lane of a strip.
    int m_nShapeOffset[9][kStripColumns];

    // Phase 1: this thread's strips of source pixels, warped and copied a few strips at a time,
    // so that the source is read row by row.
    void WarpPixels(unsigned nThread) {
        constexpr int kStripsAtATime = 16;
        const int nStrips = (m_nSrcWidth + kStripColumns - 1) / kStripColumns;
        const int nStripLo = static_cast<int>(static_cast<long>(nStrips) * nThread / m_nThreads);
        const int nStripHi =
            static_cast<int>(static_cast<long>(nStrips) * (nThread + 1) / m_nThreads);
        bool bTame = true;
        for (int s0 = nStripLo; s0 < nStripHi; s0 += kStripsAtATime) {
            const int x0 = s0 * kStripColumns;
            const int x1 =
                std::min(std::min(s0 + kStripsAtATime, nStripHi) * kStripColumns, m_nSrcWidth);
            long long* pWork = m_scratch.columnWork.data();
            std::fill(pWork + x0, pWork + x1, 0LL);
            for (int y = 0; y < m_nSrcHeight; ++y) {
                if (y == m_nSplitRow)
                    std::copy(pWork + x0, pWork + x1, m_scratch.columnWorkBelow.data() + x0);
                const PixelSample* pRow = m_pSource + static_cast<size_t>(y) * m_nSrcWidth;
                for (int x = x0; x < x1; ++x) {
                    const unsigned n = StripElement(x, y, m_nSrcHeight);
                    m_scratch.samples[n] = pRow[x];
                    WarpedVertex& w = m_scratch.warped[n];
                    const bool bUsable = ApplyWarp(m_k, x, y, pRow[x].disparity, &w.dX, &w.dY);
                    bTame = bTame & raster_detail::IsTameVertex(pRow[x], w.dX, w.dY, bUsable);
                    if (bUsable) {
                        w.nXLo = ClampedCeil(w.dX);
                        w.nXHi = ClampedFloor(w.dX);
                        w.nYLo = ClampedCeil(w.dY);
                        w.nYHi = ClampedFloor(w.dY);
                        pWork[x] += w.nXHi >= m_clip.nColLo - 1 && w.nXLo <= m_clip.nColHi + 1 &&
                                    w.nYHi >= m_clip.nRowLo - 1 && w.nYLo <= m_clip.nRowHi + 1;
                    } else {
                        w.nXLo = w.nYLo = kReach;
                        w.nXHi = w.nYHi = -kReach;
                    }
                }
            }
        }
        m_tame[nThread] = bTame;
    }

    // Phase 2: this thread's run of the traversal, in order.
    void PrepareTriangles(unsigned nThread) {
        long nStepLo, nStepHi;
        SplitSteps(nThread, &nStepLo, &nStepHi);
        std::vector<TriangleRecord>& mine = m_scratch.records[nThread];
        const size_t nMost = static_cast<size_t>(nStepHi - nStepLo) * 2 * (m_nSrcHeight - 1);
        if (mine.size() < nMost)
            mine.resize(nMost);
        // Written in place, field by field: a record built aside and copied in was read back
        // before its stores had landed, which stalled every triangle.
        TriangleRecord* pNext = mine.data();
        // Row work as integers (a chain of double additions on the same row is slow), summed
        // here; like the cost, stored once, since the threads' entries lie side by side.
        std::vector<long long> rowWork(static_cast<size_t>(m_nClipRows) + 1, 0);
        long long* const pRowWork = rowWork.data();
        long long nCost = 0;
        // What the loop reads, in locals: the records it writes could otherwise alias them.
        const CPrepare prep{m_scratch.warped.data(), m_clip, m_nSrcHeight, m_nShapeOffset};
        auto prepare = [&](int x1, int y1, int x2, int y2, int x3, int y3)
            __attribute__((always_inline)) {
            int xs, xe, ys, ye;
            unsigned nVertices;
            if (prep.Box(x1, y1, x2, y2, x3, y3, &xs, &xe, &ys, &ye, &nVertices)) {
                TriangleRecord& r = *pNext++;
                r.nXs = xs;
                r.nYs = ys;
                r.nMoreX = static_cast<unsigned short>(xe - xs);
                r.nMoreY = static_cast<unsigned short>(ye - ys);
                r.nVertices = nVertices;
                const long long nWidth = xe - xs + 1LL, nHeight = ye - ys + 1LL;
                nCost += TriangleCost(nWidth, nHeight);
                bool bFirstRowOnly;
                const long long nPerRow = FillWork(nWidth, nHeight, &bFirstRowOnly);
                pRowWork[ys - prep.clip.nRowLo] += nPerRow;
                pRowWork[(bFirstRowOnly ? ys : ye) - prep.clip.nRowLo + 1] -= nPerRow;
            }
        };
        long nStart = 0;
        for (int i = 0; i < m_nSheets; ++i) {
            const int nSteps = SheetSteps(m_pSheets[i]);
            if (nStart + nSteps > nStepLo && nStart < nStepHi)
                RunSheetSteps(m_pSheets[i], static_cast<int>(std::max(nStepLo - nStart, 0L)),
                              static_cast<int>(std::min(nStepHi - nStart, long(nSteps))), prepare);
            nStart += nSteps;
        }
        m_costs[nThread] = nCost;
        m_scratch.recordCounts[nThread] = static_cast<size_t>(pNext - mine.data());
        std::vector<double>& delta = m_scratch.rowDeltas[nThread];
        delta.assign(rowWork.begin(), rowWork.end());
    }

    // The steps of the traversal that thread nThread prepares: runs of about equal work, a
    // step's work being the pixels of its column that land near the clip plus a share for
    // those that do not (every thread finds the same runs; they change only the time taken,
    // since the records are read back in traversal order whichever thread made them).
    void SplitSteps(unsigned nThread, long* pLo, long* pHi) const {
        const long long nBase = m_nSrcHeight / 8 + 1;
        auto stepWork = [&](const WarpSheet& sheet, int k) {
            const bool bInc = sheet.eSweep == ESweep::XIncYInc || sheet.eSweep == ESweep::XIncYDec;
            const size_t x = static_cast<size_t>(bInc ? sheet.x0 + k : sheet.x1 - k);
            const long long nAll = m_scratch.columnWork[x];
            const long long nBelow =
                m_nSplitRow < m_nSrcHeight ? m_scratch.columnWorkBelow[x] : nAll;
            if (sheet.y0 > 0)
                return nAll - nBelow + nBase;
            return (sheet.y1 < m_nSrcHeight - 1 ? nBelow : nAll) + nBase;
        };
        long long nTotal = 0;
        for (int i = 0; i < m_nSheets; ++i)
            for (int k = 0; k < SheetSteps(m_pSheets[i]); ++k)
                nTotal += stepWork(m_pSheets[i], k);
        // A run starts at the first step at which the work before it reaches its thread's
        // share; the next run starts where this one ends.
        auto firstStepOf = [&](unsigned nShare) -> long {
            if (nShare == 0)
                return 0;
            if (nShare >= m_nThreads)
                return m_nTotalSteps;
            long long nSeen = 0;
            long nStep = 0;
            for (int i = 0; i < m_nSheets; ++i)
                for (int k = 0; k < SheetSteps(m_pSheets[i]); ++k, ++nStep) {
                    if (nSeen * m_nThreads >= nTotal * static_cast<long long>(nShare))
                        return nStep;
                    nSeen += stepWork(m_pSheets[i], k);
                }
            return m_nTotalSteps;
        };
        *pLo = firstStepOf(nThread);
        *pHi = firstStepOf(nThread + 1);
    }

    // Phase 3: every thread splits the rows the same way and fills its band, if any, from the
    // last triangle to the first: the first store into a sample is the last of the forward
    // order, and it is final.
    void FillBand(unsigned nThread) {
        std::vector<int> firstRows;
        const int nBands =
            SplitRows(m_scratch.rowDeltas, m_clip.nRowLo, m_nClipRows, m_nThreads, firstRows);
        if (static_cast<int>(nThread) >= nBands)
            return;
        const int nBandLo = firstRows[nThread], nBandHi = firstRows[nThread + 1] - 1;
        // Counted here and stored once: the bands' counts lie side by side in m_tinyCounts.
        std::int64_t nTiny = 0;
        // The grid's form is settled here, once per band: the fill itself has no branch on it.
        if (m_pColours)
            FillRecords(CColourRaster{ColourGrid{m_pColours}, m_nWidth, m_nHeight, m_nXOff, m_nYOff,
                                      nBandLo, nBandHi, &nTiny},
                        nThread);
        else
            FillRecords(CTriangleRaster{SampleGrid{m_pSamples}, m_nWidth, m_nHeight, m_nXOff,
                                        m_nYOff, nBandLo, nBandHi, &nTiny},
                        nThread);
        m_tinyCounts[nThread] = nTiny;
    }

    // The band of the raster filled from the last triangle to the first.
    template <class TRaster> void FillRecords(const TRaster& raster, unsigned nThread) {
        const int nBandLo = raster.m_nRowLo, nBandHi = raster.m_nRowHi;
        std::vector<unsigned char>& stored = m_scratch.stored[nThread];
        // Marks of the columns up to the clip's last one (the raster counts them from xOff).
        stored.assign(static_cast<size_t>(nBandHi - nBandLo + 1) *
                          static_cast<size_t>(m_clip.nColHi - m_nXOff + 1),
                      0);
        const WarpedVertex* pWarped = m_scratch.warped.data();
        CInterpolationQueue<decltype(raster.m_grid)> queue(raster.m_grid);
        const bool bAllTame = std::find(m_tame.begin(), m_tame.end(), 0) == m_tame.end();
        const PixelSample* pSamples = m_scratch.samples.data();
        for (size_t nRun = m_scratch.records.size(); nRun-- > 0;) {
            const TriangleRecord* pFirst = m_scratch.records[nRun].data();
            for (const TriangleRecord* pRec = pFirst + m_scratch.recordCounts[nRun];
                 pRec-- != pFirst;) {
                const TriangleRecord& r = *pRec;
                const int nYe = r.nYs + r.nMoreY;
                if (nYe < nBandLo || r.nYs > nBandHi)
                    continue;
                const unsigned n1 = r.nVertices & 0xFFFFFFu;
                const unsigned nLane = n1 % kStripColumns;
                const unsigned n2 = n1 + m_nShapeOffset[(r.nVertices >> 24) & 15u][nLane];
                const unsigned n3 = n1 + m_nShapeOffset[r.nVertices >> 28][nLane];
                const WarpedVertex& w1 = pWarped[n1];
                const WarpedVertex& w2 = pWarped[n2];
                const WarpedVertex& w3 = pWarped[n3];
                const WarpedTriangle tri{w1.dX, w1.dY,         w2.dX,         w2.dY,        w3.dX,
                                         w3.dY, &pSamples[n1], &pSamples[n2], &pSamples[n3]};
                const int ys = std::max(r.nYs, nBandLo), ye = std::min(nYe, nBandHi);
                if (r.nMoreX < TRaster::kMaxSmallSide && ye - ys < TRaster::kMaxSmallSide)
                    raster.FillSmall(tri, r.nXs, r.nXs + r.nMoreX, ys, ye, stored.data(), &queue,
                                     bAllTame);
                else
                    raster.Fill(tri, r.nXs, r.nXs + r.nMoreX, ys, ye, stored.data());
            }
        }
    }
};

} // namespace

int SplitRows(const std::vector<std::vector<double>>& rowDeltas, int nYOff, int nHeight,
              unsigned nBands, std::vector<int>& firstRows) {
    firstRows.assign(1, nYOff);
    if (nBands > 1 && nHeight >= 2 * kMinBandRows) {
        std::vector<double> rowWork(static_cast<size_t>(nHeight), 0.0);
        double dRow = 0.0, dTotal = 0.0;
        for (int r = 0; r < nHeight; ++r) {
            for (const std::vector<double>& delta : rowDeltas)
                dRow += delta[static_cast<size_t>(r)];
            rowWork[static_cast<size_t>(r)] = dRow;
            dTotal += dRow;
        }
        double dSeen = 0.0;
        unsigned nNext = 1;
        for (int r = 0; r < nHeight && nNext < nBands; ++r) {
            dSeen += rowWork[static_cast<size_t>(r)];
            const int nBandRows = r + 1 - (firstRows.back() - nYOff);
            if (dSeen * nBands >= dTotal * nNext && nBandRows >= kMinBandRows &&
                nHeight - (r + 1) >= kMinBandRows) {
                firstRows.push_back(nYOff + r + 1);
                ++nNext;
            }
        }
    }
    firstRows.push_back(nYOff + nHeight);
    return static_cast<int>(firstRows.size()) - 1;
}

void SetWarpBudget(long long nBudget) {
    g_nWarpBudget = nBudget > 0 ? nBudget : kDefaultWarpBudget;
}

long long GetWarpBudget() {
    return g_nWarpBudget;
}

long long WarpSheets(const WarpSheet* pSheets, int nSheets, const CViewImage& source,
                     const CViewImage& target, int xOff, int yOff, const WarpClip& clip) {
    if (clip.IsEmpty())
        return 0;
    // Every clip lies within a warp's window, at most a few thousand positions from the origin
    // or a source's centre; the vertices' ranges are clamped far beyond that.
    MORROW_ASSERT(clip.nColLo > -kReach && clip.nColHi < kReach && clip.nRowLo > -kReach &&
                  clip.nRowHi < kReach);
    // The working memory of a warp is kept by the calling thread for its next warp: freed and
    // allocated afresh, its pages (and those of the grid below it) went back to the system and
    // were faulted in again on every warp, which cost about as much as a small warp itself.
    static thread_local CWarpScratch scratch;
    CThreadTeam team(GetWarpThreads());
    CSheetWarp warp(pSheets, nSheets, source, target, xOff, yOff, clip, team.Count(), scratch);
    team.Run([&warp](unsigned nThread) { warp.Run(nThread); });
    if (warp.Cost() > GetWarpBudget())
        return warp.Cost();
    warp.ShowMessages();
    return 0;
}

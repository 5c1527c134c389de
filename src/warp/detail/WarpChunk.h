// The chunks of a parallel warp: a few steps of a sheet whose pixels are warped and whose
// triangles are recorded together, so that everything their fill needs stays in the cache.
// Preparation (pixels warped, triangles that can write into the clip packed into records with
// their boxes and costs) and the fill of the records from the last to the first.
#pragma once

#include <cmath>
#include <vector>

#include "image/ViewImage.h"
#include "warp/ParallelWarp.h"
#include "warp/Sheets.h"
#include "warp/TriangleRaster.h"
#include "warp/WarpEquation.h"
#include "warp/detail/SmallBoxFill.h"

namespace warp_detail {

// The steps of a chunk: the pixels of kChunkSteps + 1 columns of a sheet and the records of
// their triangles stay in the cache between the warp and the fill.
constexpr int kChunkSteps = 8;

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

// Whether a warped pixel has a position (a pixel without one holds NaN there).
inline bool HasPosition(const WarpedVertex& w) {
    return !std::isnan(w.dX);
}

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

// Where a neighbouring vertex lies from vertex 1: (dx + 1) * 3 + (dy + 1), dx and dy in -1..1.
constexpr int ShapeOf(int dx, int dy) {
    return (dx + 1) * 3 + (dy + 1);
}

// The vertices of a recorded triangle in one word: vertex 1's element of the chunk (low 24
// bits) and the shapes of vertices 2 and 3 from it (4 bits each, see ShapeOf).
struct PackedVertices {
    unsigned nWord;
    static PackedVertices Of(unsigned nElement1, int nShape2, int nShape3) {
        return {nElement1 | static_cast<unsigned>(nShape2) << 24 |
                static_cast<unsigned>(nShape3) << 28};
    }
    unsigned Element1() const { return nWord & 0xFFFFFFu; }
    unsigned Shape2() const { return (nWord >> 24) & 15u; }
    unsigned Shape3() const { return nWord >> 28; }
};

// A triangle of a chunk that can write into the clip: its box clipped to the clip (first column
// and row, in plane coordinates, and how many more of each) and its vertices.
struct TriangleRecord {
    int nXs, nYs;
    unsigned short nMoreX, nMoreY;
    PackedVertices vertices;
};
static_assert(sizeof(TriangleRecord) == 16, "a record is sixteen bytes");
static_assert(CViewImage::kMaxWindowSide <= 65536 && 2 * CViewImage::kMaxSourceSide <= 65536,
              "a box side fits in 16 bits");
static_assert(static_cast<long long>(kChunkSteps + 1) * CViewImage::kMaxSourceSide < (1LL << 24),
              "an element of a chunk fits in 24 bits");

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

// What the chunks of one warp are cut from: the sheets in order, the source grid, the warping
// equation's constants and the clip.
struct CChunkSource {
    const WarpSheet* pSheets;
    const PixelSample* pSource;
    int nSrcWidth;
    WarpConstants k;
    WarpClip clip;
};

inline bool IsIncreasing(const WarpSheet& sheet) {
    return sheet.eSweep == ESweep::XIncYInc || sheet.eSweep == ESweep::XIncYDec;
}

// The pixels of a chunk warped into mine.warped (column by column, the column's rows one after
// the other) and its triangles that can write into the clip recorded in mine.records in
// traversal order; returns their cost (TriangleCost of every box).
long long PrepareChunk(const CChunkSource& src, CThreadScratch& mine, const Chunk& chunk);

// The records of the chunk just prepared, filled from the last to the first: a small box
// through the small-box fill, a larger one through the raster's Fill.
template <class TRaster, class TQueue>
void FillChunk(const TRaster& raster, TQueue& queue, CThreadScratch& mine) {
    const WarpedVertex* pWarped = mine.warped.data();
    unsigned char* pStored = mine.stored.data();
    const ETameHint eTame = mine.bTame ? ETameHint::AllTame : ETameHint::LookAtEach;
    const int* const pShapeOffset = mine.nShapeOffset;
    const TriangleRecord* pFirst = mine.records.data();
    for (const TriangleRecord* pRec = pFirst + mine.nRecords; pRec-- != pFirst;) {
        const TriangleRecord& r = *pRec;
        const unsigned n1 = r.vertices.Element1();
        const WarpedVertex& w1 = pWarped[n1];
        const WarpedVertex& w2 = pWarped[static_cast<int>(n1) + pShapeOffset[r.vertices.Shape2()]];
        const WarpedVertex& w3 = pWarped[static_cast<int>(n1) + pShapeOffset[r.vertices.Shape3()]];
        const WarpedTriangle tri{w1.dX, w1.dY,      w2.dX,      w2.dY,     w3.dX,
                                 w3.dY, &w1.sample, &w2.sample, &w3.sample};
        const int xe = r.nXs + r.nMoreX, ye = r.nYs + r.nMoreY;
        if (r.nMoreX < TRaster::kMaxSmallSide && r.nMoreY < TRaster::kMaxSmallSide)
            raster.FillSmall(tri, r.nXs, xe, r.nYs, ye, pStored, &queue, eTame);
        else
            raster.Fill(tri, r.nXs, xe, r.nYs, ye, pStored);
    }
    // The queued interpolations point at the chunk's samples, which the next chunk replaces.
    queue.Flush();
}

} // namespace warp_detail

// The preparation of a parallel warp's chunks: pixels warped, triangles recorded.
#include <cstring>

#include "warp/detail/WarpBudget.h"
#include "warp/detail/WarpChunk.h"

namespace warp_detail {

namespace {

// The columns of a chunk in the source: the first one and how many, with their rows.
struct ChunkColumns {
    int nColLo, nCols, nRows;
};

// The pixels of the chunk's columns warped into mine.warped (column by column, the column's rows
// one after the other), whether all of them are tame into mine.bTame.
void WarpChunkPixels(const CChunkSource& src, CThreadScratch& mine, const Chunk& chunk,
                     const ChunkColumns& cols) {
    const WarpSheet& sheet = src.pSheets[chunk.nSheet];
    const int nColLo = cols.nColLo, nCols = cols.nCols, nRows = cols.nRows;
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
            bTame = bTame & raster_detail::IsTameVertex(w.sample, w.dX, w.dY, HasPosition(w));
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
        const PixelSample* pRow = src.pSource + static_cast<size_t>(y) * src.nSrcWidth;
        if (y + kRowsAhead <= sheet.y1) {
            const char* pAhead = reinterpret_cast<const char*>(
                pRow + static_cast<size_t>(kRowsAhead) * src.nSrcWidth + nColLo + nBegin);
            for (size_t n = 0; n < nRowBytes; n += 64)
                __builtin_prefetch(pAhead + n, 0, 2);
            __builtin_prefetch(pAhead + nRowBytes - 1, 0, 2);
        }
        for (int c = nBegin; c < nEnd; ++c) {
            const int x = nColLo + c;
            WarpedVertex& w = pWarped[c * nRows + (y - sheet.y0)];
            w.sample = pRow[x];
            const bool bUsable = WarpVertex(src.k, x, y, pRow[x].disparity, w);
            bTame = bTame & raster_detail::IsTameVertex(pRow[x], w.dX, w.dY, bUsable);
        }
    }
    mine.bTame = bTame;
}

// The chunk's triangles that can write into the clip, recorded in mine.records in traversal
// order; returns their cost.
long long RecordTriangles(const CChunkSource& src, CThreadScratch& mine, const Chunk& chunk,
                          const ChunkColumns& cols) {
    const WarpSheet& sheet = src.pSheets[chunk.nSheet];
    const int nColLo = cols.nColLo, nCols = cols.nCols, nRows = cols.nRows;
    const WarpedVertex* const pWarped = mine.warped.data();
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
    const WarpClip clip = src.clip;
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
        if (!(HasPosition(w1) && HasPosition(w2) && HasPosition(w3)) ||
            !raster_detail::IsLargeEnough(w1.dX, w1.dY, w2.dX, w2.dY, w3.dX, w3.dY))
            return;
        TriangleRecord& r = *pNext++;
        r.nXs = xs;
        r.nYs = ys;
        r.nMoreX = static_cast<unsigned short>(xe - xs);
        r.nMoreY = static_cast<unsigned short>(ye - ys);
        r.vertices = PackedVertices::Of(n1, nShape2, nShape3);
        nCost += TriangleCost(w1, w2, w3, xe - xs + 1LL, ye - ys + 1LL);
    };
    RunSheetSteps(sheet, chunk.nStepLo, chunk.nStepHi, prepare);
    mine.nRecords = static_cast<size_t>(pNext - mine.records.data());
    std::memcpy(mine.nShapeOffset, nShapeOffset, sizeof nShapeOffset);
    return nCost;
}

} // namespace

long long PrepareChunk(const CChunkSource& src, CThreadScratch& mine, const Chunk& chunk) {
    const WarpSheet& sheet = src.pSheets[chunk.nSheet];
    const ChunkColumns cols{IsIncreasing(sheet) ? sheet.x0 + chunk.nStepLo
                                                : sheet.x1 - chunk.nStepHi,
                            chunk.nStepHi - chunk.nStepLo + 1, sheet.y1 - sheet.y0 + 1};
    WarpChunkPixels(src, mine, chunk, cols);
    return RecordTriangles(src, mine, chunk, cols);
}

} // namespace warp_detail

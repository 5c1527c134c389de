// The plain fill of one warped triangle: every position of its box, one after the other,
// through the seed's own routines (CMatrix::PointInTriangle, then CMatrix::InterpolateInTriangle
// for each channel). It is slow and plainly right, and it is the reference: every route of the
// fast fill (CTriangleRasterOf) leaves exactly its samples, stored marks and "Too TINY" counts
// (README.md names the tests that hold each route equal to it). The differential test's plain
// warp fills its triangles through it.
#pragma once

#include <cstdint>

#include "image/ViewImage.h"
#include "warp/WarpedTriangle.h"

struct CPlainRaster {
    // The sample grid, row by row: element (y - nYOff) * nWidth + (x - nXOff) is plane
    // position (x, y).
    PixelSample* m_pSamples;
    int m_nWidth, m_nHeight;
    int m_nXOff, m_nYOff;
    // Null: "Too TINY" is shown as the interpolation shows it (once for each channel);
    // otherwise its occurrences are added here and nothing is shown.
    std::int64_t* m_pTinyCount;

    // Every position of the box xs..xe, ys..ye (plane coordinates within the grid), column by
    // column, that PointInTriangle accepts is interpolated channel by channel; the colour is
    // stored when no channel is negative (a negative value is the interpolation's failure
    // signal; a black vertex 1 fails to -0 and is stored).
    //
    // pStored (or null) marks the positions a later triangle has stored, as a fill from the
    // last triangle to the first meets them: column by column over the grid's rows (the mark of
    // (x, y) at (x - nXOff) * nHeight + (y - nYOff)). A marked position keeps its value, and
    // its "Too TINY" is still met; a position this triangle stores is marked.
    void Fill(const WarpedTriangle& tri, int xs, int xe, int ys, int ye,
              unsigned char* pStored = nullptr) const;
};

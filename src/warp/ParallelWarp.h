// The parallel warp of a whole traversal: the pixel warp, the preparation of the triangles and
// the fill of the target split among threads so that the grid and the messages are exactly
// those of drawing every triangle in traversal order on one thread.
#pragma once

#include "image/ViewImage.h"
#include "warp/Sheets.h"
#include "warp/WarpOptions.h"

// The part of the target's plane a warp fills: columns nColLo..nColHi and rows nRowLo..nRowHi
// (plane coordinates, inclusive). Empty when a low end is above its high end.
struct WarpClip {
    int nColLo, nColHi, nRowLo, nRowHi;
    bool IsEmpty() const { return nColLo > nColHi || nRowLo > nRowHi; }
};

// What a warp of sheets did: the estimated cost of its fill (the sum of TriangleCost over the
// triangles' boxes in the clip, the same for any number of threads; 0 for an empty clip), and
// whether that was over the budget, so that nothing was drawn.
struct SheetWarpResult {
    long long nCost = 0;
    bool bTooCostly = false;
};

// Draws the sheets (in order) of the source into the grid of the target, whose window starts
// at plane column xOff and row yOff, at the positions of the clip only (which must lie within
// the grid): every triangle's box is clipped to it, and the cost estimate is formed over those
// boxes. Needs a source grid that the sheets stay on and a target grid (samples or colours,
// filled alike). "Too TINY" is shown on the calling thread, as often as the one-thread order
// shows it at the positions of the clip; the helper threads report into the calling thread's
// scopes. When the estimated cost is over options' budget nothing is drawn and nothing shown.
// bClearedClip says that every position of the clip holds the same value (a grid cleared for
// the warp): then filling may start before the whole cost is known, since a refused warp can
// give the clip that value back. Runs on options.Threads() threads at most.
SheetWarpResult WarpSheets(const WarpSheet* pSheets, int nSheets, const CViewImage& source,
                           const CViewImage& target, int xOff, int yOff, const WarpClip& clip,
                           bool bClearedClip, const WarpOptions& options);

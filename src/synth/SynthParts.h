// Parts the steps of the synthesis share: the threads, the camera algebra, the order of a view's
// cells. Internal to src/synth.
#pragma once

#include <cstdint>
#include <functional>

struct SynthOptions;
struct SynthImage;
struct SynthReport;

namespace synth {

// A colour on the 0..255 scale as a byte: rounded, clamped, 0 for NaN.
inline unsigned char ColourByte(float f) {
    if (!(f > 0.0f))
        return 0;
    if (f >= 255.0f)
        return 255;
    return static_cast<unsigned char>(f + 0.5f);
}

// Runs fn(nBegin, nEnd) over nItems items split into contiguous shares, one for each thread of a
// team of up to nThreads (the caller's thread takes the first; the helpers are the warp's kept
// ones). Fewer threads when the system refuses some; the shares never overlap, so the result is
// the same either way.
void ParallelShares(unsigned nThreads, long nItems, const std::function<void(long, long)>& fn);

// Two counts over nItems items, in shares on the threads as ParallelShares: count(nBegin, nEnd,
// nFirst, nSecond) adds a share's counts to its last two arguments (zero at its start); their
// totals are stored in nFirst and nSecond.
void CountOnThreads(unsigned nThreads, long nItems,
                    const std::function<void(long, long, long&, long&)>& count, long& nFirst,
                    long& nSecond);

// The image of a window of nWidth x nHeight positions, cleared: black, depth NaN, every position
// a hole. False (image empty, report.bOutOfMemory set) when memory lacks.
bool AllocateImage(int nWidth, int nHeight, SynthImage& image, SynthReport& report);

// 3 x 3 inverse by the adjugate; false when the determinant is 0 or not finite.
bool Invert3(const double m[3][3], double inv[3][3]);

// The order a view's cells are drawn in: four quadrants split at the rounded epipole, each
// walked column by column (x outer, y inner) towards the epipole (away from it when W < 0), so
// that a later cell may cover an earlier one but never the other way round.
struct CellQuadrant {
    int cx0, cx1, cy0, cy1; // cells whose lower-left pixel is cx0..cx1-1, cy0..cy1-1
    bool bXInc, bYInc;      // walking direction
};
struct CellOrder {
    double ex = 0.0, ey = 0.0, dW = 0.0;
    bool bAtInfinity = false, bTowards = true;
    int nSplitX = 0, nSplitY = 0;
    int nQuadrants = 0;
    CellQuadrant quadrants[4];
};
// The order of a view of nWidth x nHeight pixels (P_view, C_view) for a target centre.
CellOrder ComputeCellOrder(const double srcP[3][3], const double srcCOP[3],
                           const double targetCOP[3], int nWidth, int nHeight);

} // namespace synth

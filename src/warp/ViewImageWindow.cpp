// The windowed warp of CWarpedImage: the window of the new image plane a live view shows, cleared
// so that disocclusions can be told from black, and filled at the positions the whole warp's
// window covers.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "framework/Services.h"
#include "image/ViewImage.h"
#include "warp/ParallelWarp.h"
#include "warp/Sheets.h"
#include "warp/Warp.h"
#include "warp/WarpedImage.h"
#include "warp/detail/WarpSetup.h"

using namespace warp_detail;

namespace {

// The cleared grid of a window (elements of PixelSample, or ByteColour over a byte grid):
// outside, the positions outside the part nColLo..nColHi, nRowLo..nRowHi of the plane (none
// inside when !bMeets); inside, those in it.
template <class TElement>
void FillWindowOf(TElement* pGrid, int nWidth, int nHeight, int nX0, int nY0, bool bMeets,
                  long long nColLo, long long nColHi, long long nRowLo, long long nRowHi,
                  const TElement& outside, const TElement& inside) {
    for (int r = 0; r < nHeight; ++r) {
        TElement* pRow = pGrid + static_cast<long>(r) * nWidth;
        const long long y = static_cast<long long>(nY0) + r;
        if (!bMeets || y < nRowLo || y > nRowHi) {
            std::fill(pRow, pRow + nWidth, outside);
            continue;
        }
        const int nLo = static_cast<int>(nColLo - nX0), nHi = static_cast<int>(nColHi - nX0);
        std::fill(pRow, pRow + nLo, outside);
        std::fill(pRow + nLo, pRow + nHi + 1, inside);
        std::fill(pRow + nHi + 1, pRow + nWidth, outside);
    }
}

void FillWindow(PixelSample* pGrid, int nWidth, int nHeight, int nX0, int nY0, bool bMeets,
                long long nColLo, long long nColHi, long long nRowLo, long long nRowHi,
                const PixelSample& outside, const PixelSample& inside) {
    FillWindowOf(pGrid, nWidth, nHeight, nX0, nY0, bMeets, nColLo, nColHi, nRowLo, nRowHi, outside,
                 inside);
}

// The byte grid is filled through an array of three-byte colours of its own, copied in (no
// element of it is read through another type).
void FillWindow(unsigned char* pColours, int nWidth, int nHeight, int nX0, int nY0, bool bMeets,
                long long nColLo, long long nColHi, long long nRowLo, long long nRowHi,
                const ByteColour& outside, const ByteColour& inside) {
    static_assert(sizeof(ByteColour) == 3, "three bytes per colour");
    // A row is one of two: all outside, or crossing the whole warp's window. Each is formed
    // once and copied into the rows that have it.
    std::vector<ByteColour> crossing(static_cast<size_t>(nWidth)), away(crossing.size());
    const bool bAnyCrossing = bMeets && nRowLo <= nRowHi;
    if (bAnyCrossing)
        FillWindowOf(crossing.data(), nWidth, 1, nX0, static_cast<int>(nRowLo), true, nColLo,
                     nColHi, nRowLo, nRowHi, outside, inside);
    std::fill(away.begin(), away.end(), outside);
    for (int r = 0; r < nHeight; ++r) {
        const long long y = static_cast<long long>(nY0) + r;
        const bool bCrossing = bAnyCrossing && y >= nRowLo && y <= nRowHi;
        std::memcpy(pColours + static_cast<size_t>(r) * nWidth * 3,
                    (bCrossing ? crossing : away).data(), static_cast<size_t>(nWidth) * 3);
    }
}

// Whether a window of this size may be warped; says why not when it may not.
bool WindowSizeAllowed(int nWidth, int nHeight) {
    if (nWidth > 0 && nHeight > 0 && nWidth <= CViewImage::kMaxWindowSide &&
        nHeight <= CViewImage::kMaxWindowSide &&
        static_cast<long>(nWidth) * nHeight <= CViewImage::kMaxWindowArea)
        return true;
    char szText[200];
    std::snprintf(szText, sizeof szText,
                  "A window of %d x %d pixels cannot be warped: each side must be 1 to %d "
                  "pixels and the area at most %ld pixels.",
                  nWidth, nHeight, CViewImage::kMaxWindowSide, CViewImage::kMaxWindowArea);
    ShowMessageBox(szText);
    return false;
}

} // namespace

void CWarpedImage::SetupWindowWarp(const CViewImage& source, int nZone, int ex, int ey, int nX0,
                                   int nY0, int nWidth, int nHeight, EWarpGrid eGrid,
                                   ByteColour unwritten, const WarpOptions* pOptions) {
    m_WarpReport.nZone = nZone;
    m_WarpReport.nEx = ex;
    m_WarpReport.nEy = ey;
    m_WarpReport.nXOff = nX0;
    m_WarpReport.nYOff = nY0;
    m_nWidth = m_nHeight = 0;
    SetSamples(nullptr);

    // The whole warp's window, found as SetupWarp finds it: the window draws only what the
    // whole warp would, and says what it would about the cut.
    const bool bSourceUsable = IsWarpableSource(source);
    MORROW_ASSERT(bSourceUsable);
    int xOff, yOff, nFullWidth, nFullHeight;
    const bool bCut =
        ComputeMoveWindow(source, m_COP, m_P, &xOff, &yOff, &nFullWidth, &nFullHeight);
    m_WarpReport.bCut = bCut;
    if (bCut)
        ReportCut(nFullWidth, nFullHeight);

    if (!WindowSizeAllowed(nWidth, nHeight))
        return;
    const bool bColours = eGrid == EWarpGrid::Colours;
    CWarpGrid grid = AllocateGrid(bColours, static_cast<long>(nWidth) * nHeight);
    if (!grid.IsAllocated()) {
        char szText[160];
        std::snprintf(szText, sizeof szText,
                      "There is not enough memory for a warped image of %d x %d pixels.", nWidth,
                      nHeight);
        ShowMessageBox(szText);
        m_WarpReport.bOutOfMemory = true;
        return;
    }

    // The part of the window that the whole warp's window covers, in plane coordinates (formed
    // in 64 bits: a window may lie anywhere on the plane).
    const long long nColLo = std::max<long long>(nX0, xOff);
    const long long nColHi = std::min<long long>(static_cast<long long>(nX0) + nWidth,
                                                 static_cast<long long>(xOff) + nFullWidth) -
                             1;
    const long long nRowLo = std::max<long long>(nY0, yOff);
    const long long nRowHi = std::min<long long>(static_cast<long long>(nY0) + nHeight,
                                                 static_cast<long long>(yOff) + nFullHeight) -
                             1;
    const bool bMeets = nColLo <= nColHi && nRowLo <= nRowHi;
    const WarpClip clip = bMeets ? WarpClip{static_cast<int>(nColLo), static_cast<int>(nColHi),
                                            static_cast<int>(nRowLo), static_cast<int>(nRowHi)}
                                 : WarpClip{0, -1, 0, -1};

    // Outside the whole warp's window the cleared black of the whole warp; inside it NaN (or
    // the caller's colour of the bytes) until a triangle writes, so that a disocclusion can be
    // told from a black sample.
    if (bColours) {
        FillWindow(grid.pColours.get(), nWidth, nHeight, nX0, nY0, bMeets, nColLo, nColHi, nRowLo,
                   nRowHi, ByteColour{0, 0, 0}, unwritten);
        SetColours(grid.pColours.release());
    } else {
        const double dNaN = std::numeric_limits<double>::quiet_NaN();
        FillWindow(grid.pSamples.get(), nWidth, nHeight, nX0, nY0, bMeets, nColLo, nColHi, nRowLo,
                   nRowHi, PixelSample{0.0, 0.0, 0.0, 1.0}, PixelSample{dNaN, dNaN, dNaN, 1.0});
        SetSamples(grid.pSamples.release());
    }
    m_nWidth = nWidth;
    m_nHeight = nHeight;

    if (!bSourceUsable) {
        TraceLine("no source grid to warp: the warped image stays black\n");
        return;
    }
    WarpSheet sheets[4];
    const int nSheets = ZoneSheets(nZone, ex, ey, LastColumn(source), LastRow(source), sheets);
    if (nSheets == 0) {
        ShowMessageBox("Wrong Zone id");
        return;
    }
    if (bMeets)
        DrawSheets(source, sheets, nSheets, nX0, nY0,
                   pOptions ? *pOptions : WarpOptions::FromEnvironment(), &clip, true);
}

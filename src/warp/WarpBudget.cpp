// The budget of a warp's fill: the provisional limit and the clip given back to a refused warp.
#include "warp/detail/WarpBudget.h"

#include <algorithm>
#include <cstring>

#include "warp/Sheets.h"

namespace warp_detail {

// Gives 0 unless the clip was cleared; otherwise the smaller of nBudget and the caller's nAsked,
// or, when nAsked is not positive, four times the clip area plus the triangle count. For example,
// one sheet of 10 steps over 5 rows gives 100 triangles, a 10 x 10 clip gives 100, so 4 * 200 =
// 800, cut to 500 by a budget of 500.
long long ProvisionalLimit(const WarpSheet* pSheets, int nSheets, const WarpClip& clip,
                           bool bClearedClip, long long nBudget, long long nAsked) {
    if (!bClearedClip)
        return 0;
    long long nTriangles = 0;
    for (int i = 0; i < nSheets; ++i)
        nTriangles += 2LL * SheetSteps(pSheets[i]) * (pSheets[i].y1 - pSheets[i].y0);
    const long long nClipArea =
        (clip.nColHi - clip.nColLo + 1LL) * (clip.nRowHi - clip.nRowLo + 1LL);
    const long long nAutomatic = nAsked > 0 ? nAsked : 4 * (nClipArea + nTriangles);
    return std::min(nBudget, nAutomatic);
}

// Copies the clip's top-left element as it stands now, so it must be built before any triangle
// writes there; Restore spreads that one value back over the whole clip.
CClipKeeper::CClipKeeper(const CViewImage& target, int xOff, int yOff, const WarpClip& clip,
                         bool bClearedClip)
    : m_pSamples(target.GetSamples()), m_pColours(target.GetColours()), m_nWidth(target.GetWidth()),
      m_nHeight(target.GetHeight()), m_nXOff(xOff), m_nYOff(yOff), m_clip(clip),
      m_bCleared(bClearedClip) {
    const size_t nFirst = Element(clip.nColLo, clip.nRowLo);
    // A colour grid takes precedence over samples and holds three bytes per element.
    if (m_pColours)
        std::memcpy(m_cleared, m_pColours + nFirst * 3, 3);
    else
        m_clearedSample = m_pSamples[nFirst];
}

void CClipKeeper::Restore() const {
    // A clip that was not cleared is left as drawn.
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

} // namespace warp_detail

// The plain fill of one warped triangle.
#include "warp/PlainRaster.h"

#include "framework/Services.h"
#include "math/Matrix.h"

namespace {

// The positions of the box, one after the other.
void FillPositions(const CPlainRaster& raster, const WarpedTriangle& tri, int xs, int xe, int ys,
                   int ye, unsigned char* pStored) {
    CMatrix matrix;
    // Columns outer, rows inner: the order the header gives, and the one the stored marks are laid
    // out in.
    for (int x = xs; x <= xe; ++x)
        for (int y = ys; y <= ye; ++y) {
            const double px = x, py = y;
            if (!matrix.PointInTriangle(px, py, tri.X1, tri.Y1, tri.X2, tri.Y2, tri.X3, tri.Y3))
                continue;
            auto channel = [&](double a, double b, double c) {
                return matrix.InterpolateInTriangle(a, b, c, px, py, tri.X1, tri.Y1, tri.X2, tri.Y2,
                                                    tri.X3, tri.Y3);
            };
            // All three channels are interpolated before the mark test, so a marked position still
            // meets its "Too TINY" as the forward order would.
            const double red = channel(tri.pS1->red, tri.pS2->red, tri.pS3->red);
            const double green = channel(tri.pS1->green, tri.pS2->green, tri.pS3->green);
            const double blue = channel(tri.pS1->blue, tri.pS2->blue, tri.pS3->blue);
            // Marks run column by column: with nXOff 10, nYOff 5 and nHeight 100, position (12,
            // 15) has mark 2 * 100 + 10 = 210.
            unsigned char* pMark =
                pStored ? pStored + static_cast<long>(x - raster.m_nXOff) * raster.m_nHeight +
                              (y - raster.m_nYOff)
                        : nullptr;
            // A later triangle already stored here, so its value stays.
            if (pMark && *pMark)
                continue;
            // A NaN channel fails this test too; -0 passes, so a black vertex 1 is stored.
            if (!(red >= 0 && green >= 0 && blue >= 0))
                continue;
            PixelSample& sample =
                raster.m_pSamples[static_cast<long>(y - raster.m_nYOff) * raster.m_nWidth +
                                  (x - raster.m_nXOff)];
            sample.red = red;
            sample.green = green;
            sample.blue = blue;
            if (pMark)
                *pMark = 1;
        }
}

} // namespace

void CPlainRaster::Fill(const WarpedTriangle& tri, int xs, int xe, int ys, int ye,
                        unsigned char* pStored) const {
    if (!m_pTinyCount) {
        FillPositions(*this, tri, xs, xe, ys, ye, pStored);
        return;
    }
    // The scope keeps the fill's messages from being shown; their count is added instead.
    const CQuietScope quiet;
    FillPositions(*this, tri, xs, xe, ys, ye, pStored);
    *m_pTinyCount += quiet.GetCount("Too TINY");
}

// The view image of an importer: unknown depth filled from the background side, the camera set
// from the intrinsics (and the pose), the scene bounds, and the checks that the warp can take
// what was built. The target is written only at the very end.
#include "image/ImportSteps.h"

#include "image/ViewImage.h"

#include <cmath>
#include <limits>

namespace {

// Unknown samples take the farther (smaller) of the nearest known disparities to their left and
// right in the row; a row with none takes dSmallest.
void FillUnknown(PixelSample* pSamples, size_t nW, size_t nH, double dSmallest) {
    // left[x] is reused for every row. After the first pass it holds the nearest known disparity
    // at or left of x, or kUnknownDisparity while the row has none so far.
    std::vector<double> left(nW);
    for (size_t nRow = 0; nRow < nH; ++nRow) {
        PixelSample* pRow = pSamples + nRow * nW;
        double dLast = kUnknownDisparity;
        for (size_t x = 0; x < nW; ++x) {
            if (pRow[x].disparity != kUnknownDisparity)
                dLast = pRow[x].disparity;
            left[x] = dLast;
        }
        double dNext = kUnknownDisparity;
        // The walk runs right to left, so dNext holds the nearest known disparity at or right of
        // x; known samples only update it and keep their value. Example row [U, 5, U, U, 2, U]:
        // left becomes [U, 5, 5, 5, 2, 2] and the row ends as [5, 5, 2, 2, 2, 2]. The gap takes
        // the smaller 2, and each end takes its only neighbour.
        for (size_t x = nW; x-- > 0;) {
            if (pRow[x].disparity != kUnknownDisparity) {
                dNext = pRow[x].disparity;
                continue;
            }
            const double dLeft = left[x];
            if (dLeft == kUnknownDisparity && dNext == kUnknownDisparity)
                pRow[x].disparity = dSmallest;
            else if (dLeft == kUnknownDisparity)
                pRow[x].disparity = dNext;
            else if (dNext == kUnknownDisparity)
                pRow[x].disparity = dLeft;
            else
                pRow[x].disparity = dLeft < dNext ? dLeft : dNext;
        }
    }
}

// The comparison is exact, so a rotation one rounding step away from the identity counts as a real
// pose.
bool IsIdentityPose(const ViewPose& pose) {
    for (int i = 0; i < 3; ++i) {
        if (pose.position[i] != 0.0)
            return false;
        for (int j = 0; j < 3; ++j)
            if (pose.rotation[i][j] != (i == j ? 1.0 : 0.0))
                return false;
    }
    return true;
}

// The camera: the pinhole matrix of RgbdImport.h, turned by the pose's rotation, at its
// position.
void PoseCamera(const SourceParts& parts, double cop[3], double P[3][3]) {
    const PinholeIntrinsics& in = parts.intrinsics;
    // This maps the grid point (x, y, 1) to a ray with z = 1. Here y counts rows from the bottom,
    // and (nHeight - 1) - cy gives the centre row in that count. Example: fx = fy = 10, cx = 0,
    // (nHeight - 1) - cy = 0 and pixel (10, 20) give the ray (1, 2, 1).
    const double local[3][3] = {{1.0 / in.fx, 0.0, -in.cx / in.fx},
                                {0.0, 1.0 / in.fy, -((parts.nHeight - 1) - in.cy) / in.fy},
                                {0.0, 0.0, 1.0}};
    // The identity pose skips the product, so P equals the local matrix exactly and cop is zero.
    const bool bIdentity = IsIdentityPose(parts.pose);
    for (int i = 0; i < 3; ++i) {
        cop[i] = bIdentity ? 0.0 : parts.pose.position[i];
        for (int j = 0; j < 3; ++j) {
            if (bIdentity) {
                P[i][j] = local[i][j];
                continue;
            }
            P[i][j] = 0.0;
            for (int k = 0; k < 3; ++k)
                P[i][j] += parts.pose.rotation[i][k] * local[k][j];
        }
    }
}

bool AllFinite(const double* p, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(p[i]))
            return false;
    return true;
}

} // namespace

std::unique_ptr<PixelSample[]> NewSampleGrid(int nWidth, int nHeight) {
    return std::unique_ptr<PixelSample[]>(
        new PixelSample[static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight)]);
}

bool CheckIntrinsics(const PinholeIntrinsics& in, int nHeight, std::string& strFault) {
    const double dValues[4] = {in.fx, in.fy, in.cx, in.cy};
    // These are computed before the first check but only examined once fx, fy, cx and cy are
    // finite and fx, fy are positive.
    const double dInverse[4] = {1.0 / in.fx, 1.0 / in.fy, in.cx / in.fx,
                                ((nHeight - 1) - in.cy) / in.fy};
    // !(fx > 0.0) also rejects NaN.
    if (!AllFinite(dValues, 4) || !(in.fx > 0.0) || !(in.fy > 0.0)) {
        strFault = "the intrinsics need fx and fy above 0 and finite cx, cy";
        return false;
    }
    // The camera matrix holds 1/fx, 1/fy, cx/fx and (H-1-cy)/fy; its determinant is 1/(fx fy).
    if (!AllFinite(dInverse, 4) || dInverse[0] == 0.0 || dInverse[1] == 0.0 ||
        dInverse[0] * dInverse[1] == 0.0) {
        strFault = "the intrinsics (fx " + ExactNumber(in.fx) + ", fy " + ExactNumber(in.fy) +
                   ") give no usable camera: 1/fx, 1/fy and cx/fx must be finite and not 0";
        return false;
    }
    return true;
}

bool BuildViewImage(const SourceParts& parts, std::unique_ptr<PixelSample[]> pSamples,
                    CViewImage& image, ImportReport& report) {
    const size_t nW = static_cast<size_t>(parts.nWidth), nH = static_cast<size_t>(parts.nHeight);
    double dSmallest = std::numeric_limits<double>::infinity();
    long nFinite = 0;
    // Counted over the raw grid before filling. Known values at or below 0 count as at infinity,
    // only positive ones count toward nFinite, and dSmallest is the smallest known value of either
    // kind.
    for (size_t i = 0; i < nW * nH; ++i) {
        const double d = pSamples[i].disparity;
        if (d == kUnknownDisparity)
            ++report.nUnknown;
        else {
            if (d < dSmallest)
                dSmallest = d;
            if (d > 0.0)
                ++nFinite;
            else
                ++report.nAtInfinity;
        }
    }
    // This fails before any fill or camera work. pSamples is still owned here, so its grid is
    // freed on return and image is untouched.
    if (nFinite == 0) {
        report.strError = parts.strDepthFile + ": no usable depth (every value is unknown" +
                          (report.nAtInfinity > 0 ? " or at infinity)" : ")");
        return false;
    }
    // Rows with no known value take dSmallest, which may be 0 or below. Such samples are then
    // skipped by the bounds loop like any other at-infinity sample.
    FillUnknown(pSamples.get(), nW, nH, dSmallest);

    double cop[3], P[3][3];
    PoseCamera(parts, cop, P);
    const bool bPosed = !IsIdentityPose(parts.pose);
    // Holds a min and a max per axis: x in 0-1, y in 2-3, z in 4-5. With the example ray (1, 2, 1)
    // and d = 0.5, dT = 2 places the point at (2, 4, 2) before cop is added.
    double bounds[6] = {0, 0, 0, 0, 0, 0};
    bool bFirst = true;
    for (size_t y = 0; y < nH; ++y)
        for (size_t x = 0; x < nW; ++x) {
            const double d = pSamples[y * nW + x].disparity;
            // Also skips NaN, since the comparison is then false.
            if (!(d > 0.0))
                continue;
            // The point cop + (1/d) (x a + y b + c), for the bounds.
            const double dX = static_cast<double>(x), dY = static_cast<double>(y);
            const double dT = 1.0 / d;
            for (int k = 0; k < 3; ++k) {
                double dValue = (dX * P[k][0] + dY * P[k][1] + P[k][2]) * dT;
                if (bPosed)
                    dValue += cop[k];
                if (bFirst || dValue < bounds[2 * k])
                    bounds[2 * k] = dValue;
                if (bFirst || dValue > bounds[2 * k + 1])
                    bounds[2 * k + 1] = dValue;
            }
            // nFinite > 0 and the fill leaves known values unchanged, so at least one sample gets
            // here and bounds never keeps its zero start.
            bFirst = false;
        }
    // A point can overflow even with finite intrinsics: a tiny positive disparity makes dT huge.
    if (!AllFinite(bounds, 6) || !AllFinite(&P[0][0], 9) || !AllFinite(cop, 3)) {
        report.strError = parts.strDepthFile +
                          ": the depths and the camera give points beyond the range of numbers";
        return false;
    }
    // The z extent of the points: smallest and largest z.
    report.dNearest = bounds[4];
    report.dFarthest = bounds[5];
    report.nWidth = parts.nWidth;
    report.nHeight = parts.nHeight;
    const double extra[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // Ownership of the grid moves to the image only here, after the last check that can fail.
    image.SetSamples(pSamples.release());
    image.SetWidth(parts.nWidth);
    image.SetHeight(parts.nHeight);
    image.SetCamera(cop, P);
    image.SetSceneValues(bounds, extra);
    image.SetFileName(parts.strName);
    report.bOk = true;
    return true;
}

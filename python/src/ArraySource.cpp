// Arrays to a source view: the importers' conversion (the test of the module holds the two equal
// by comparing with morrow-warp on the same numbers written as files).
#include "ArraySource.h"

#include "image/ViewImage.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kUnknown = -1.0;

bool Finite(const double* p, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(p[i]))
            return false;
    return true;
}

// Depth or disparity to generalized disparity (1 / depth), kUnknown where nothing is known.
void ToDisparity(ArrayViewInput& in) {
    for (double& d : in.depth) {
        if (in.bDisparity) {
            if (!std::isfinite(d) || d == 0.0 || !(d + in.dDoffs > 0.0)) {
                d = kUnknown;
                continue;
            }
            const double dZ = in.dBaseline * in.intrinsics.fx / (d + in.dDoffs);
            d = dZ > 0.0 && std::isfinite(dZ) ? 1.0 / dZ : kUnknown;
        } else if (d == std::numeric_limits<double>::infinity()) {
            d = 0.0;
        } else if (std::isfinite(d) && d > 0.0) {
            const double dZ = d * in.dDepthScale;
            d = dZ > 0.0 && std::isfinite(dZ) ? 1.0 / dZ : kUnknown;
        } else {
            d = kUnknown;
        }
    }
}

// Unknown samples: the farther of the nearest known neighbours left and right in the row; a row
// with none takes dSmallest.
void FillUnknown(std::vector<double>& disparity, size_t nW, size_t nH, double dSmallest) {
    std::vector<double> left(nW, kUnknown);
    for (size_t nRow = 0; nRow < nH; ++nRow) {
        double* pRow = disparity.data() + nRow * nW;
        double dLast = kUnknown;
        for (size_t x = 0; x < nW; ++x) {
            if (pRow[x] != kUnknown)
                dLast = pRow[x];
            left[x] = dLast;
        }
        double dNext = kUnknown;
        for (size_t x = nW; x-- > 0;) {
            if (pRow[x] != kUnknown) {
                dNext = pRow[x];
                continue;
            }
            const double dLeft = left[x];
            if (dLeft == kUnknown && dNext == kUnknown)
                pRow[x] = dSmallest;
            else if (dLeft == kUnknown)
                pRow[x] = dNext;
            else if (dNext == kUnknown)
                pRow[x] = dLeft;
            else
                pRow[x] = dLeft < dNext ? dLeft : dNext;
        }
    }
}

} // namespace

bool BuildArrayView(ArrayViewInput& in, CViewImage& image, ImportReport& report,
                    std::string& strError) {
    report = ImportReport();
    const PinholeIntrinsics& K = in.intrinsics;
    if (!(K.fx > 0.0) || !(K.fy > 0.0) || !std::isfinite(1.0 / K.fx) ||
        !std::isfinite(1.0 / K.fy) || !std::isfinite(K.cx) || !std::isfinite(K.cy)) {
        strError = "intrinsics: fx and fy must be finite and above 0 (with 1/fx and 1/fy "
                   "finite), cx and cy finite";
        return false;
    }
    if (in.bDisparity &&
        (!(in.dBaseline > 0.0) || !std::isfinite(in.dBaseline) || !std::isfinite(in.dDoffs))) {
        strError = "baseline must be a finite number above 0 and doffs finite";
        return false;
    }
    if (!in.bDisparity && (!(in.dDepthScale > 0.0) || !std::isfinite(in.dDepthScale))) {
        strError = "depth_scale must be a finite number above 0";
        return false;
    }
    if (in.bPose && (!Finite(&in.R[0][0], 9) || !Finite(in.C, 3))) {
        strError = "pose: every number must be finite";
        return false;
    }
    ToDisparity(in);
    double dSmallest = std::numeric_limits<double>::infinity();
    long nFinite = 0;
    for (double d : in.depth) {
        if (d == kUnknown) {
            ++report.nUnknown;
            continue;
        }
        dSmallest = d < dSmallest ? d : dSmallest;
        if (d > 0.0)
            ++nFinite;
        else
            ++report.nAtInfinity;
    }
    if (nFinite == 0) {
        strError = std::string(in.bDisparity ? "disparity" : "depth") +
                   ": no usable value (every one is unknown" +
                   (report.nAtInfinity > 0 ? " or at infinity)" : ")");
        return false;
    }
    const size_t nW = static_cast<size_t>(in.nWidth), nH = static_cast<size_t>(in.nHeight);
    FillUnknown(in.depth, nW, nH, dSmallest);

    const double K1[3][3] = {{1.0 / K.fx, 0.0, -K.cx / K.fx},
                             {0.0, 1.0 / K.fy, -((in.nHeight - 1) - K.cy) / K.fy},
                             {0.0, 0.0, 1.0}};
    double P[3][3], cop[3] = {0.0, 0.0, 0.0};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            P[r][c] = in.bPose
                          ? in.R[r][0] * K1[0][c] + in.R[r][1] * K1[1][c] + in.R[r][2] * K1[2][c]
                          : K1[r][c];
    if (in.bPose)
        for (int k = 0; k < 3; ++k)
            cop[k] = in.C[k];

    double bounds[6] = {0, 0, 0, 0, 0, 0};
    bool bFirst = true;
    PixelSample* pSamples = new PixelSample[nW * nH];
    for (size_t y = 0; y < nH; ++y) {
        const size_t nFileRow = nH - 1 - y; // grid row y is array row H-1-y
        for (size_t x = 0; x < nW; ++x) {
            const size_t nFrom = nFileRow * nW + x;
            const double d = in.depth[nFrom];
            pSamples[y * nW + x] = {in.rgb[nFrom * 3], in.rgb[nFrom * 3 + 1], in.rgb[nFrom * 3 + 2],
                                    d};
            if (!(d > 0.0))
                continue;
            const double dX = static_cast<double>(x), dY = static_cast<double>(y);
            const double dT = 1.0 / d;
            for (int k = 0; k < 3; ++k) {
                double dValue = (dX * P[k][0] + dY * P[k][1] + P[k][2]) * dT;
                if (in.bPose)
                    dValue = cop[k] + dValue;
                if (bFirst || dValue < bounds[2 * k])
                    bounds[2 * k] = dValue;
                if (bFirst || dValue > bounds[2 * k + 1])
                    bounds[2 * k + 1] = dValue;
            }
            bFirst = false;
        }
    }
    report.dNearest = bounds[4];
    report.dFarthest = bounds[5];
    report.nWidth = in.nWidth;
    report.nHeight = in.nHeight;
    report.bOk = true;
    const double extra[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    image.SetSamples(pSamples);
    image.SetWidth(in.nWidth);
    image.SetHeight(in.nHeight);
    image.SetCamera(cop, P);
    image.SetSceneValues(bounds, extra);
    image.SetFileName(in.strName);
    return true;
}

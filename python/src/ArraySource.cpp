// Arrays to a source view: each value turned into a generalized disparity as the importers turn
// a decoded file's (a float, then 1 / depth), and the view built by their own step.
#include "ArraySource.h"

#include "image/ImportSteps.h"
#include "image/ViewImage.h"

#include <cmath>
#include <limits>

namespace {

// 1/dZ for a depth that is finite and above 0 with a finite, non-zero reciprocal; else unknown.
double DisparityOfDepth(double dZ) {
    const double dD = dZ > 0.0 && std::isfinite(dZ) ? 1.0 / dZ : kUnknownDisparity;
    // A tiny positive depth such as 1e-320 passes the first test, but its reciprocal overflows to
    // +infinity; this second test sends that case, and any kUnknownDisparity from the first line,
    // to kUnknownDisparity.
    return dD > 0.0 && std::isfinite(dD) ? dD : kUnknownDisparity;
}

// Turns one map value into the disparity stored in a sample, choosing the disparity or the depth
// reading by in.bDisparity; BuildArrayView has already checked baseline, fx, doffs and the scale
// before any sample comes here.
double ToDisparity(const ArrayViewInput& in, float fValue) {
    const double d = fValue;
    if (in.bDisparity) {
        // The negated test also catches a NaN sum. Example: baseline 0.2, fx 500, d 10, doffs 0
        // gives Z = 100 / 10 = 10 and a disparity of 0.1.
        if (!std::isfinite(d) || d == 0.0 || !(d + in.dDoffs > 0.0))
            return kUnknownDisparity;
        return DisparityOfDepth(in.dBaseline * in.intrinsics.fx / (d + in.dDoffs));
    }
    // +infinity is a point at infinity, disparity 0, kept apart from the unknown value given to 0,
    // negatives and NaN.
    if (d == std::numeric_limits<double>::infinity())
        return 0.0;
    // Example: a value of 1500 with a scale of 0.001 is a depth of 1.5 and a disparity of about
    // 0.667.
    return std::isfinite(d) && d > 0.0 ? DisparityOfDepth(d * in.dDepthScale) : kUnknownDisparity;
}

} // namespace

bool BuildArrayView(const ArrayViewInput& in, CViewImage& image, ImportReport& report,
                    std::string& strError) {
    // Reset first, so that an early return leaves no fields from an earlier call.
    report = ImportReport();
    std::string strFault;
    if (!CheckIntrinsics(in.intrinsics, in.nHeight, strFault)) {
        strError = "intrinsics: " + strFault;
        return false;
    }
    if (!CheckPose(in.pose, strFault)) {
        strError = "pose: " + strFault;
        return false;
    }
    if (in.bDisparity) {
        const double dProduct = in.dBaseline * in.intrinsics.fx;
        if (!(in.dBaseline > 0.0) || !std::isfinite(dProduct) || !std::isfinite(1.0 / dProduct) ||
            !std::isfinite(in.dDoffs)) {
            strError = "baseline: a finite number above 0 is needed (with baseline * fx and "
                       "its reciprocal finite), and a finite doffs";
            return false;
        }
    } else if (!(in.dDepthScale > 0.0) || !std::isfinite(in.dDepthScale) ||
               !std::isfinite(1.0 / in.dDepthScale)) {
        strError = "depth_scale: a number above 0 is needed (with a finite reciprocal)";
        return false;
    }
    const size_t nW = static_cast<size_t>(in.nWidth), nH = static_cast<size_t>(in.nHeight);
    std::unique_ptr<PixelSample[]> pSamples = NewSampleGrid(in.nWidth, in.nHeight);
    // Example: with H = 480, grid row 0 reads array row 479, flipping the top-first arrays into
    // grid order.
    for (size_t y = 0; y < nH; ++y)
        for (size_t x = 0; x < nW; ++x) {
            const size_t nFrom = (nH - 1 - y) * nW + x; // grid row y is array row H-1-y
            PixelSample& sample = pSamples[y * nW + x];
            sample.disparity = ToDisparity(in, in.depth[nFrom]);
            sample.red = in.rgb[nFrom * 3];
            sample.green = in.rgb[nFrom * 3 + 1];
            sample.blue = in.rgb[nFrom * 3 + 2];
        }
    SourceParts parts;
    parts.strName = in.strName;
    parts.strDepthFile = in.bDisparity ? "disparity" : "depth";
    parts.nWidth = in.nWidth;
    parts.nHeight = in.nHeight;
    parts.intrinsics = in.intrinsics;
    parts.pose = in.pose;
    if (!BuildViewImage(parts, std::move(pSamples), image, report)) {
        strError = report.strError;
        return false;
    }
    return true;
}

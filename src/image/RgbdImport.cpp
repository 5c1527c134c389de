// The RGB-D and stereo-folder importers: both pictures opened and checked from their headers,
// compared, then decoded into compact arrays and turned into a view image by BuildViewImage.
#include "image/RgbdImport.h"

#include "image/ImportSteps.h"
#include "image/ViewImage.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The pair of pictures of one view, both opened and of one size; strError names the file.
bool OpenPair(const std::string& strColour, const std::string& strMap, PictureKind eMapKind,
              CheckedPicture& colour, CheckedPicture& map, std::string& strError) {
    // strFault is reused for both pictures, and each failure is prefixed with the file it came
    // from, so the report reads "FILE: fault"; the colour is opened first, so when both files are
    // bad the colour's fault is the one reported.
    std::string strFault;
    if (!OpenPicture(strColour, PictureKind::Colour, colour, strFault)) {
        strError = strColour + ": " + strFault;
        return false;
    }
    if (!OpenPicture(strMap, eMapKind, map, strFault)) {
        strError = strMap + ": " + strFault;
        return false;
    }
    // The sizes are compared before any pixel is decoded, so a 640 x 479 colour with a 640 x 480
    // map fails here without decoding either picture.
    if (map.nWidth != colour.nWidth || map.nHeight != colour.nHeight) {
        strError = strMap + ": " + SizeText(map.nWidth, map.nHeight) + " pixels, but " +
                   (eMapKind == PictureKind::DepthMap ? "the colour image " : "") + strColour +
                   " has " + SizeText(colour.nWidth, colour.nHeight);
        return false;
    }
    return true;
}

// Decodes the pair: the map's values become disparities through toDisparity (kUnknownDisparity
// for unknown) in the grid's disparities, then the colours fill the grid. The map is decoded first
// and freed before the colours are decoded, so the peak is the grid and the larger of the two.
template <typename ToDisparity>
bool DecodePair(CheckedPicture& colour, CheckedPicture& map, const std::string& strColour,
                const std::string& strMap, ToDisparity toDisparity,
                std::unique_ptr<PixelSample[]>& pSamples, std::string& strError) {
    // OpenPair has made the map's size equal to the colour's, so one width and height index both
    // decoded arrays and the grid.
    const size_t nW = static_cast<size_t>(colour.nWidth), nH = static_cast<size_t>(colour.nHeight);
    pSamples = NewSampleGrid(colour.nWidth, colour.nHeight);
    std::string strFault;
    {
        std::vector<float> values;
        if (!DecodeMap(map, values, strFault)) {
            strError = strMap + ": " + strFault;
            return false;
        }
        // Grid row y is file row H-1-y.
        for (size_t y = 0; y < nH; ++y)
            for (size_t x = 0; x < nW; ++x)
                pSamples[y * nW + x].disparity = toDisparity(values[(nH - 1 - y) * nW + x]);
    }
    // Grid row y takes file row H-1-y here too: with H = 480, grid row 0 is filled from file row
    // 479.
    DecodedColour rgb;
    if (!DecodeColour(colour, rgb, strFault)) {
        strError = strColour + ": " + strFault;
        return false;
    }
    for (size_t y = 0; y < nH; ++y)
        for (size_t x = 0; x < nW; ++x) {
            const size_t nFrom = (nH - 1 - y) * nW + x;
            PixelSample& sample = pSamples[y * nW + x];
            sample.red = rgb.Value(nFrom, 0);
            sample.green = rgb.Value(nFrom, 1);
            sample.blue = rgb.Value(nFrom, 2);
        }
    return true;
}

// 1/dZ for a depth that is finite and above 0 with a finite, non-zero reciprocal; else unknown.
double DisparityOfDepth(double dZ) {
    // A depth that is 0, negative, NaN or infinite is unknown here; an infinite depth is never
    // turned into disparity 0, because callers decide that case themselves.
    const double dD = dZ > 0.0 && std::isfinite(dZ) ? 1.0 / dZ : kUnknownDisparity;
    // The reciprocal is checked again because a tiny depth such as 1e-310 gives 1/dZ = +infinity.
    return dD > 0.0 && std::isfinite(dD) ? dD : kUnknownDisparity;
}

} // namespace

// Seventeen significant digits in general format read back as the same double, and to_chars writes
// in the C way whatever the locale; 64 chars hold any result.
std::string ExactNumber(double dValue) {
    char sz[64];
    const std::to_chars_result result =
        std::to_chars(sz, sz + sizeof sz, dValue, std::chars_format::general, 17);
    return std::string(sz, result.ptr);
}

bool CheckPose(const ViewPose& pose, std::string& strFault) {
    double dDet = 0.0;
    const double(*R)[3] = pose.rotation;
    // A non-finite value in a later column gives a NaN dot product, which fails no comparison; the
    // finite check catches it when i reaches that column.
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(pose.position[i]) || !std::isfinite(R[0][i]) ||
            !std::isfinite(R[1][i]) || !std::isfinite(R[2][i])) {
            strFault = "the position and the rotation need finite numbers";
            return false;
        }
        for (int j = 0; j < 3; ++j) {
            // Dot product of columns i and j: 1 when i == j, 0 otherwise, each within 1e-6.
            const double dDot = R[0][i] * R[0][j] + R[1][i] * R[1][j] + R[2][i] * R[2][j];
            if (std::fabs(dDot - (i == j ? 1.0 : 0.0)) > 1e-6) {
                strFault = "the rotation's columns are not of unit length at right angles";
                return false;
            }
        }
    }
    // Cofactor expansion along row 0; orthonormal columns leave only +1 or -1, and -1 is a mirror.
    dDet = R[0][0] * (R[1][1] * R[2][2] - R[1][2] * R[2][1]) -
           R[0][1] * (R[1][0] * R[2][2] - R[1][2] * R[2][0]) +
           R[0][2] * (R[1][0] * R[2][1] - R[1][1] * R[2][0]);
    if (std::fabs(dDet - 1.0) > 1e-6) {
        strFault = "the rotation is a reflection (determinant -1), not a turn";
        return false;
    }
    return true;
}

bool ImportRgbd(const RgbdInput& input, CViewImage& image, ImportReport& report) {
    // The report is reset first, so nothing from an earlier import remains when this one fails.
    report = ImportReport();
    const double dScale = input.dDepthScale;
    // The test !(dScale > 0.0) also rejects NaN; a scale such as 1e-310 passes it but has an
    // infinite reciprocal and is rejected too.
    if (!(dScale > 0.0) || !std::isfinite(dScale) || !std::isfinite(1.0 / dScale)) {
        report.strError = input.strDepth + ": the depth scale must be a number above 0 (" +
                          ExactNumber(dScale) + " is not, or its reciprocal is not finite)";
        return false;
    }
    std::string strFault;
    // The pose is checked before any file is opened; the intrinsics wait for the opened colour's
    // height.
    if (!CheckPose(input.pose, strFault)) {
        report.strError = input.strColour + ": " + strFault;
        return false;
    }
    CheckedPicture colour, depth;
    if (!OpenPair(input.strColour, input.strDepth, PictureKind::DepthMap, colour, depth,
                  report.strError))
        return false;
    if (!CheckIntrinsics(input.intrinsics, colour.nHeight, strFault)) {
        report.strError = input.strColour + ": " + strFault;
        return false;
    }
    // Depth to generalized disparity: 1 / (value * scale); 0, negative and NaN unknown,
    // +infinity at infinity.
    const auto toDisparity = [dScale](float fValue) {
        const double d = fValue;
        // Only +infinity means "at infinity" (disparity 0); -infinity and NaN fall to unknown
        // below.
        if (d == std::numeric_limits<double>::infinity())
            return 0.0;
        // With dScale = 1/5000, a value of 5000 gives depth 1.0 and disparity 1.0; if value *
        // scale underflows to 0, DisparityOfDepth makes it unknown.
        return std::isfinite(d) && d > 0.0 ? DisparityOfDepth(d * dScale) : kUnknownDisparity;
    };
    std::unique_ptr<PixelSample[]> pSamples;
    if (!DecodePair(colour, depth, input.strColour, input.strDepth, toDisparity, pSamples,
                    report.strError))
        return false;
    SourceParts parts;
    parts.strName = input.strColour;
    parts.strDepthFile = input.strDepth;
    parts.nWidth = colour.nWidth;
    parts.nHeight = colour.nHeight;
    parts.intrinsics = input.intrinsics;
    parts.pose = input.pose;
    // The grid's ownership passes to BuildViewImage, which alone fills image and the report's
    // counts.
    return BuildViewImage(parts, std::move(pSamples), image, report);
}

bool ImportStereoCamera(const std::string& strFolder, const StereoCalib& calib, int nCamera,
                        CViewImage& image, ImportReport& report) {
    // Same reset as in ImportRgbd; a failure leaves strError as the only filled field.
    report = ImportReport();
    std::string strBase = strFolder;
    // An empty folder stays empty, so the names are taken relative to the working folder.
    if (!strBase.empty() && strBase.back() != '/')
        strBase += '/';
    const std::string strColour = strBase + (nCamera == 0 ? "im0.png" : "im1.png");
    const std::string strDisparity = strBase + (nCamera == 0 ? "disp0.pfm" : "disp1.pfm");
    const std::string strCalib = strBase + "calib.txt";
    CheckedPicture colour, map;
    if (!OpenPair(strColour, strDisparity, PictureKind::DisparityMap, colour, map, report.strError))
        return false;
    // A width or height of 0 in calib means calib.txt gave none and is not checked; when both
    // disagree, the width is the one named.
    if ((calib.nWidth != 0 && calib.nWidth != colour.nWidth) ||
        (calib.nHeight != 0 && calib.nHeight != colour.nHeight)) {
        const std::string strSaid = calib.nWidth != 0 && calib.nWidth != colour.nWidth
                                        ? "width=" + std::to_string(calib.nWidth)
                                        : "height=" + std::to_string(calib.nHeight);
        report.strError = strCalib + ": says " + strSaid + ", but " + strColour + " has " +
                          SizeText(colour.nWidth, colour.nHeight) + " pixels";
        return false;
    }
    PinholeIntrinsics in;
    // nCamera 0 takes cam0's values, any other number cam1's.
    in.fx = nCamera == 0 ? calib.f : calib.f1;
    in.fy = nCamera == 0 ? calib.fy : calib.fy1;
    in.cx = nCamera == 0 ? calib.cx : calib.cx1;
    in.cy = nCamera == 0 ? calib.cy : calib.cy1;
    std::string strFault;
    if (!CheckIntrinsics(in, colour.nHeight, strFault)) {
        report.strError = strCalib + ": " + strFault;
        return false;
    }
    // Disparity d to depth Z = baseline * f / (d + doffs), then 1/Z (x_left = x_right + d for
    // both maps, so the same formula holds for cam1).
    const double dBaseline = calib.baseline, dF = calib.f, dOffs = calib.doffs;
    // The conversion uses cam0's f and the pair's doffs for either camera, as the formula above it
    // states.
    const auto toDisparity = [=](float fValue) {
        const double d = fValue;
        // d == 0 is unknown rather than a far point, and d + doffs must be above 0 so Z is
        // positive.
        if (!std::isfinite(d) || d == 0.0 || !(d + dOffs > 0.0))
            return kUnknownDisparity;
        // With baseline 100, f 1000, doffs 0 and d = 50: Z = 100 * 1000 / 50 = 2000, disparity
        // 0.0005.
        return DisparityOfDepth(dBaseline * dF / (d + dOffs));
    };
    std::unique_ptr<PixelSample[]> pSamples;
    if (!DecodePair(colour, map, strColour, strDisparity, toDisparity, pSamples, report.strError))
        return false;
    SourceParts parts;
    // Camera 0 is named by its folder, camera 1 by its im1.png path.
    parts.strName = nCamera == 0 ? strFolder : strBase + "im1.png";
    parts.strDepthFile = strDisparity;
    parts.nWidth = colour.nWidth;
    parts.nHeight = colour.nHeight;
    parts.intrinsics = in;
    // Only x moves: camera 1 stands baseline units to the right, unturned.
    parts.pose.position[0] = nCamera == 0 ? 0.0 : calib.baseline;
    return BuildViewImage(parts, std::move(pSamples), image, report);
}

bool ImportStereoFolder(const std::string& strFolder, CViewImage& image, ImportReport& report) {
    report = ImportReport();
    std::string strBase = strFolder;
    if (!strBase.empty() && strBase.back() != '/')
        strBase += '/';
    const std::string strCalib = strBase + "calib.txt";
    StereoCalib calib;
    std::string strFault;
    if (!ReadStereoCalib(strCalib, calib, strFault)) {
        report.strError = strCalib + ": " + strFault;
        return false;
    }
    // Only camera 0 (im0.png, disp0.pfm) is imported from a folder.
    return ImportStereoCamera(strFolder, calib, 0, image, report);
}

bool IsImageName(const std::string& strPath) {
    // The dot must come after the last '/': "scans.v2/frame" has a dot but no extension.
    const size_t nDot = strPath.rfind('.');
    if (nDot == std::string::npos || strPath.find('/', nDot) != std::string::npos)
        return false;
    std::string strExt = strPath.substr(nDot + 1);
    // ASCII-only lowering, so the test does not depend on the locale; "a.PNG" matches, and "a."
    // gives an empty extension that matches nothing.
    for (char& ch : strExt)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return strExt == "png" || strExt == "jpg" || strExt == "jpeg" || strExt == "tif" ||
           strExt == "tiff";
}

bool ParseNumber(const std::string& str, double& dValue) {
    const char* p = str.data();
    const char* pEnd = p + str.size();
    // from_chars takes no leading '+', so one is skipped here; an empty string or a lone "+" fails
    // the p != pEnd test.
    if (p != pEnd && *p == '+')
        ++p;
    const std::from_chars_result result = std::from_chars(p, pEnd, dValue);
    // The whole text must be consumed, so "1.5 " or "1e5x" fail; a value out of range sets ec, and
    // "inf" or "nan" parse but fail isfinite.
    return p != pEnd && result.ec == std::errc() && result.ptr == pEnd && std::isfinite(dValue);
}

std::string TrimSpace(const std::string& str) {
    size_t nBegin = 0, nEnd = str.size();
    // strchr also matches the string's terminator, so a NUL byte at either end is trimmed as if it
    // were space.
    while (nBegin < nEnd && std::strchr(" \t\r\n", str[nBegin]))
        ++nBegin;
    while (nEnd > nBegin && std::strchr(" \t\r\n", str[nEnd - 1]))
        --nEnd;
    return str.substr(nBegin, nEnd - nBegin);
}

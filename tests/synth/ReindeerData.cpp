// Loading the reindeer scene and scoring against its captured views.
#include "ReindeerData.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "image/ImageCodec.h"
#include "image/ImageFiles.h"
#include "image/RgbdImport.h"
#include "image/SafeFile.h"
#include "image/ViewImage.h"

#ifndef MORROW_SOURCE_DIR
// Without a build definition the search starts from the working directory.
#define MORROW_SOURCE_DIR "."
#endif

// Tries the parent of the source folder, then its grandparent. A folder counts as found only when
// its view1.png decodes as an RGB picture. Returns "" when neither candidate does.
std::string ReindeerFolder() {
    // shared/ lies beside the clone; a worktree one level further down sees it two levels up.
    for (const char* pszUp : {"/..", "/../.."}) {
        const std::string strFolder =
            std::string(MORROW_SOURCE_DIR) + pszUp + "/shared/data/multiview/reindeer";
        RgbPicture probe;
        if (ReadRgbPicture(strFolder + "/view1.png", probe))
            return strFolder;
    }
    return std::string();
}

namespace {

// Accepts only 8-bit files and converts the stored channel count to nChannels. A wanted channel
// past the stored ones repeats the last stored channel, so a grey file read with 3 channels gives
// equal R, G and B. With 1 channel an RGB file keeps only its first channel. On a decode failure
// nWidth and nHeight may already be set.
bool ReadChannels(const std::string& strPath, int nChannels, int& nWidth, int& nHeight,
                  std::vector<unsigned char>& values) {
    std::string strFault;
    std::unique_ptr<CImageReader> pReader = OpenImageFile(strPath, strFault);
    if (!pReader || pReader->Header().eType != SampleType::UInt8)
        return false;
    const int nStored = pReader->Header().nChannels;
    nWidth = pReader->Header().nWidth;
    nHeight = pReader->Header().nHeight;
    // Sized by the stored channel count, which may differ from nChannels.
    std::vector<unsigned char> raw(static_cast<size_t>(nWidth) * nHeight * nStored);
    if (!pReader->Decode(SampleType::UInt8, raw.data(), strFault))
        return false;
    values.assign(static_cast<size_t>(nWidth) * nHeight * nChannels, 0);
    for (long i = 0; i < static_cast<long>(nWidth) * nHeight; ++i) {
        for (int c = 0; c < nChannels; ++c)
            values[i * nChannels + c] = raw[i * nStored + std::min(c, nStored - 1)];
    }
    return true;
}

// Turns the disparity PNG into a PFM depth map in strScratch, named by view so the two views don't
// overwrite each other. That map and the colour PNG then go through ImportRgbd with fixed
// intrinsics.
bool LoadView(const std::string& strFolder, const std::string& strScratch, int nView,
              std::unique_ptr<CViewImage>& pView, std::string& strError) {
    const std::string strColour = strFolder + "/view" + std::to_string(nView) + ".png";
    const std::string strDisp = strFolder + "/disp" + std::to_string(nView) + ".png";
    int W = 0, H = 0;
    std::vector<unsigned char> disp;
    if (!ReadChannels(strDisp, 1, W, H, disp)) {
        strError = strDisp + ": unreadable";
        return false;
    }
    // Depth in grid order (row 0 the bottom): value / 3 is the disparity, 0 unknown.
    std::vector<double> depth(static_cast<size_t>(W) * H);
    for (int v = 0; v < H; ++v) {
        for (int u = 0; u < W; ++u) {
            const int value = disp[static_cast<size_t>(v) * W + u];
            // File row v lands in grid row H-1-v. Depth is 4000 / (value / 3), i.e. 12000 / value.
            // For example, value 60 gives disparity 20 and depth 200, and value 0 stays 0.
            depth[static_cast<size_t>(H - 1 - v) * W + u] =
                value > 0 ? 4000.0 / (value / 3.0) : 0.0;
        }
    }
    const std::string strDepth = strScratch + "/depth" + std::to_string(nView) + ".pfm";
    if (!WriteDepthMap(strDepth, W, H, depth, 1.0, &strError))
        return false;
    RgbdInput input;
    input.strColour = strColour;
    input.strDepth = strDepth;
    // Focal length 1000 on both axes, with the principal point at the exact pixel centre, e.g. 0.5
    // px off an integer for even sizes.
    input.intrinsics = {1000.0, 1000.0, (W - 1) / 2.0, (H - 1) / 2.0};
    pView = std::make_unique<CViewImage>();
    ImportReport report;
    // pView is already allocated here, so on failure the caller still holds it alongside strError.
    if (!ImportRgbd(input, *pView, report)) {
        strError = report.strError;
        return false;
    }
    return true;
}

} // namespace

bool ReadRgbPicture(const std::string& strPath, RgbPicture& picture) {
    return ReadChannels(strPath, 3, picture.nWidth, picture.nHeight, picture.rgb);
}

bool WriteRgbPicture(const std::string& strPath, const RgbPicture& picture) {
    PixelView pixels;
    pixels.nWidth = picture.nWidth;
    pixels.nHeight = picture.nHeight;
    pixels.nChannels = 3;
    pixels.pPixels = picture.rgb.data();
    std::vector<unsigned char> bytes;
    std::string strFault;
    return EncodeImage(ImageFormat::Png, pixels, bytes, strFault) &&
           WriteFileSafely(strPath, bytes.data(), bytes.size(), "picture");
}

bool LoadReindeerViews(const std::string& strFolder, const std::string& strScratch,
                       std::unique_ptr<CViewImage>& pView1, std::unique_ptr<CViewImage>& pView5,
                       std::string& strError) {
    // View 5 is tried only when view 1 loaded.
    if (!LoadView(strFolder, strScratch, 1, pView1, strError) ||
        !LoadView(strFolder, strScratch, 5, pView5, strError))
        return false;
    // Must follow both loads because it reads view 1's matrix. View 5 keeps view 1's orientation
    // and intrinsics and differs only by a shift of 4 along x.
    const double cop[3] = {4.0, 0.0, 0.0};
    pView5->SetCamera(cop, pView1->GetP());
    return true;
}

// (nXOff, nYOff) place the window in grid coordinates, with row 0 at the bottom. Picture rows run
// top first, and every position the window doesn't cover stays 0.
RgbPicture PlaceInFrame(const SynthImage& image, int nXOff, int nYOff, int nWidth, int nHeight) {
    RgbPicture picture;
    picture.nWidth = nWidth;
    picture.nHeight = nHeight;
    picture.rgb.assign(static_cast<size_t>(nWidth) * nHeight * 3, 0);
    for (int v = 0; v < nHeight; ++v) {
        // For example, nHeight 100 and nYOff 10 map picture row 0 to window row 89.
        const int j = (nHeight - 1 - v) - nYOff; // grid row of the window
        if (j < 0 || j >= image.nHeight)
            continue;
        for (int u = 0; u < nWidth; ++u) {
            const int i = u - nXOff;
            if (i < 0 || i >= image.nWidth)
                continue;
            for (int c = 0; c < 3; ++c)
                picture.rgb[(static_cast<size_t>(v) * nWidth + u) * 3 + c] =
                    image.rgb[(static_cast<size_t>(j) * image.nWidth + i) * 3 + c];
        }
    }
    return picture;
}

// Returns 0 for a size mismatch or empty input. Only the value counts are compared, not the width
// and height. For example, an MSE of 1 gives about 48.13 dB.
double WholePsnr(const RgbPicture& a, const RgbPicture& b) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return 0.0;
    double dSum = 0.0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const double d = static_cast<double>(a.rgb[i]) - b.rgb[i];
        dSum += d * d;
    }
    const double dMse = dSum / static_cast<double>(a.rgb.size());
    return dMse > 0.0 ? 10.0 * std::log10(255.0 * 255.0 / dMse) : 99.0;
}

// b must hold at least as many values as a. Each pixel takes its largest channel difference times
// four, capped at 255, so a difference of 70 shows as 255.
RgbPicture ErrorPicture(const RgbPicture& a, const RgbPicture& b) {
    RgbPicture e = a;
    for (size_t p = 0; p + 2 < a.rgb.size(); p += 3) {
        int nMax = 0;
        for (int c = 0; c < 3; ++c)
            nMax = std::max(nMax, std::abs(static_cast<int>(a.rgb[p + c]) - b.rgb[p + c]));
        const unsigned char v = static_cast<unsigned char>(std::min(255, 4 * nMax));
        e.rgb[p] = e.rgb[p + 1] = e.rgb[p + 2] = v;
    }
    return e;
}

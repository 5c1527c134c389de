// synth-eval: the development harness of the synthesis. Loads the reindeer scene as two views
// (view1 with disp1, view5 with disp5), synthesizes views 2, 3 and 4 by the free moves to
// (1, 0, 0), (2, 0, 0) and (3, 0, 0), writes each placed into the captured frame with its error
// picture, and prints the window and the whole-image PSNR.
//
//   synth-eval OUTPUT_FOLDER [--holes] [--threads N] [--one]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "ReindeerData.h"
#include "image/ViewImage.h"
#include "warp/Warp.h"

namespace {

// NAME=VALUE for the tuning constants, to try them without a rebuild.
bool SetTuning(const char* pszArg, SynthOptions& o) {
    // An argument without '=' is not a tuning setting, so false is returned and main reports it as
    // ignored.
    const char* pszEq = std::strchr(pszArg, '=');
    if (!pszEq)
        return false;
    const std::string strName(pszArg, pszEq);
    // The value is parsed as a double whatever the name, and text that atof cannot read becomes 0.
    const double d = std::atof(pszEq + 1);
    // Each float setting is listed with a pointer to its field. A matched name writes the value
    // there and ends the search.
    struct {
        const char* pszName;
        float* pValue;
    } floats[] = {{"surface", &o.fSurfaceStretch}, {"bridge", &o.fBridgeStretch},
                  {"footprint", &o.fFootprint},    {"jump", &o.fEdgeJump},
                  {"edgeweight", &o.fEdgeWeight},  {"tol", &o.fDepthTolerance}};
    for (const auto& f : floats) {
        if (strName == f.pszName) {
            *f.pValue = static_cast<float>(d);
            return true;
        }
    }
    // Integer settings are truncated, so radius=2.7 gives 2. Any non-zero value turns cubic on.
    if (strName == "radius")
        o.nEdgeRadius = static_cast<int>(d);
    else if (strName == "cubic")
        o.bCubicColour = d != 0.0;
    else if (strName == "blend")
        o.nFillBlend = static_cast<int>(d);
    else if (strName == "skip")
        o.nFillSkip = static_cast<int>(d);
    else if (strName == "reach")
        o.nFillReach = static_cast<int>(d);
    else
        return false;
    // Only a name matched above reaches here. An unknown name returns false and leaves the options
    // unchanged.
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The output folder is the only required argument. The synthesized pictures and sheets are
    // written there.
    if (argc < 2) {
        std::fprintf(stderr, "usage: synth-eval OUTPUT_FOLDER [--holes] [--threads N] [--one]\n");
        return 2;
    }
    const std::string strOut = argv[1];
    SynthOptions options;
    bool bOne = false;
    // An unrecognised argument is reported and skipped, not fatal. A trailing --threads with no
    // number falls through to SetTuning, which has no '=' to find, so it is reported as ignored.
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--holes"))
            options.bFillHoles = false;
        else if (!std::strcmp(argv[i], "--one"))
            bOne = true;
        else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            options.nThreads = static_cast<unsigned>(std::atoi(argv[++i]));
        else if (!SetTuning(argv[i], options))
            std::fprintf(stderr, "synth-eval: %s ignored\n", argv[i]);
    }
    // An empty folder name means no data was found. That is reported as "no data" rather than as a
    // load error.
    const std::string strFolder = ReindeerFolder();
    std::unique_ptr<CViewImage> pView1, pView5;
    std::string strError;
    if (strFolder.empty() || !LoadReindeerViews(strFolder, strOut, pView1, pView5, strError)) {
        std::fprintf(stderr, "synth-eval: %s\n", strFolder.empty() ? "no data" : strError.c_str());
        return 1;
    }
    // With --one only view1 is a source, so the holes that view5 would fill stay holes or are
    // filled.
    std::vector<const CViewImage*> views = {pView1.get()};
    if (!bOne)
        views.push_back(pView5.get());
    // Views 2 to 4 are reached by free moves of k - 1 from view1, so view 3 is the move to (2, 0,
    // 0). View1 always supplies the starting camera, even without --one.
    for (int k = 2; k <= 4; ++k) {
        const double position[3] = {k - 1.0, 0.0, 0.0};
        double cop[3], P[3][3];
        BuildFreeMoveCamera(0.0, 0.0, 0.0, position, *pView1, cop, P);
        int x0 = 0, y0 = 0, w = 0, h = 0;
        // The window limits the synthesized image to w x h pixels at (x0, y0) of the new camera's
        // picture.
        ComputeSynthWindow(views, cop, P, &x0, &y0, &w, &h);
        SynthImage image;
        SynthReport report;
        // Only Synthesize is timed. The window, the crack count and the file writes are outside
        // it.
        const auto t0 = std::chrono::steady_clock::now();
        const bool bOk = Synthesize(views, cop, P, x0, y0, w, h, options, image, report);
        const double dMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        // Holes with no hole among their four neighbours: cracks.
        long nIsolated = 0;
        // The loop starts one pixel in from each border so that all four neighbours exist. A pixel
        // counts as a hole when its view code is kBridge or above.
        for (int y = 1; y + 1 < image.nHeight; ++y) {
            for (int x = 1; x + 1 < image.nWidth; ++x) {
                const long i = static_cast<long>(y) * image.nWidth + x;
                auto hole = [&](long j) { return image.view[j] >= SynthImage::kBridge; };
                nIsolated += hole(i) && !hole(i - 1) && !hole(i + 1) && !hole(i - image.nWidth) &&
                             !hole(i + image.nWidth);
            }
        }
        RgbPicture truth;
        ReadRgbPicture(strFolder + "/view" + std::to_string(k) + ".png", truth);
        // The result is placed into a frame of the captured view's size so that errors can be
        // taken pixel by pixel.
        const RgbPicture placed = PlaceInFrame(image, x0, y0, truth.nWidth, truth.nHeight);
        const std::string strName = strOut + "/synth" + std::to_string(k);
        WriteRgbPicture(strName + ".png", placed);
        // Where the squared error lies: filled holes, near depth edges of the result, elsewhere.
        double dErr[3] = {0, 0, 0};
        long nCount[3] = {0, 0, 0};
        for (int v = 0; v < truth.nHeight; ++v) {
            for (int u = 0; u < truth.nWidth; ++u) {
                // The captured rows run from the top and the synthesized ones from the bottom,
                // hence the flip. Frame pixels outside the window keep class 2.
                const int i = u - x0, j = truth.nHeight - 1 - v - y0;
                int nClass = 2;
                if (i >= 0 && j >= 0 && i < image.nWidth && j < image.nHeight) {
                    const long p = static_cast<long>(j) * image.nWidth + i;
                    if (image.view[p] >= SynthImage::kBridge) {
                        nClass = 0;
                    } else {
                        // Inverse depth is compared over the 5 x 5 neighbourhood. With q = 1 and
                        // q2 = 1.07 the difference 0.07 exceeds 0.06 x 1.07 = 0.0642, so the pixel
                        // is an edge.
                        const float q = 1.0f / image.depth[p];
                        for (int dj = -2; dj <= 2; ++dj)
                            for (int di = -2; di <= 2; ++di) {
                                const int ii = i + di, jj = j + dj;
                                if (ii < 0 || jj < 0 || ii >= image.nWidth || jj >= image.nHeight)
                                    continue;
                                const float q2 = 1.0f / image.depth[jj * image.nWidth + ii];
                                if (std::fabs(q2 - q) > 0.06f * std::max(q, q2))
                                    nClass = 1;
                            }
                    }
                }
                // The squared error is summed over the three channels, but each pixel is counted
                // once.
                for (int c = 0; c < 3; ++c) {
                    const double d = double(placed.rgb[(v * truth.nWidth + u) * 3 + c]) -
                                     truth.rgb[(v * truth.nWidth + u) * 3 + c];
                    dErr[nClass] += d * d;
                }
                ++nCount[nClass];
            }
        }
        // Pixel shares are taken over the whole frame, and error shares over the total squared
        // error.
        const double dAll = dErr[0] + dErr[1] + dErr[2];
        std::printf("  holes %.1f%% of pixels %.1f%% of error; edges %.1f%% / %.1f%%; rest "
                    "%.1f%% / %.1f%%\n",
                    100.0 * nCount[0] / (truth.nWidth * truth.nHeight), 100 * dErr[0] / dAll,
                    100.0 * nCount[1] / (truth.nWidth * truth.nHeight), 100 * dErr[1] / dAll,
                    100.0 * nCount[2] / (truth.nWidth * truth.nHeight), 100 * dErr[2] / dAll);
        const RgbPicture error = ErrorPicture(placed, truth);
        WriteRgbPicture(strName + "-error.png", error);
        // Synthesized beside captured, the error below.
        RgbPicture sheet;
        // The sheet is a 2 x 2 grid of frames. The bottom-right frame is left black.
        sheet.nWidth = 2 * truth.nWidth;
        sheet.nHeight = 2 * truth.nHeight;
        sheet.rgb.assign(static_cast<size_t>(sheet.nWidth) * sheet.nHeight * 3, 0);
        const RgbPicture* parts[3] = {&placed, &truth, &error};
        for (int n = 0; n < 3; ++n) {
            for (int v = 0; v < truth.nHeight; ++v) {
                const size_t nRow = static_cast<size_t>(truth.nWidth) * 3;
                // For part n, n / 2 picks the band of rows and n % 2 the column. The error (n = 2)
                // therefore lands bottom left.
                std::copy_n(parts[n]->rgb.begin() + v * nRow, nRow,
                            sheet.rgb.begin() +
                                ((static_cast<size_t>(v + (n / 2) * truth.nHeight)) * sheet.nWidth +
                                 (n % 2) * truth.nWidth) *
                                    3);
            }
        }
        WriteRgbPicture(strName + "-sheet.png", sheet);
        // The PSNR is measured over the whole placed frame. Pixels outside the window count toward
        // it.
        std::printf("view%d: ok %d window %d %d %d %d holes %ld bridge-only %ld psnr %.3f dB "
                    "(%.1f ms), isolated holes %ld\n",
                    k, bOk, x0, y0, w, h, report.nHoles, report.nBridgeOnly,
                    WholePsnr(placed, truth), dMs, nIsolated);
    }
    return 0;
}

// synth-eval: the development harness of the synthesis. Loads the reindeer scene as two views
// (view1 with disp1, view5 with disp5), synthesizes views 2, 3 and 4 by the free moves to
// (1, 0, 0), (2, 0, 0) and (3, 0, 0), writes each placed into the captured frame with its error
// picture, and prints the window and the whole-image PSNR.
//
//   synth-eval OUTPUT_FOLDER [--holes] [--threads N] [--one]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "ReindeerData.h"
#include "image/ViewImage.h"
#include "warp/Warp.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: synth-eval OUTPUT_FOLDER [--holes] [--threads N] [--one]\n");
        return 2;
    }
    const std::string strOut = argv[1];
    SynthOptions options;
    bool bOne = false;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--holes"))
            options.bFillHoles = false;
        else if (!std::strcmp(argv[i], "--one"))
            bOne = true;
        else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            options.nThreads = static_cast<unsigned>(std::atoi(argv[++i]));
    }
    const std::string strFolder = ReindeerFolder();
    std::unique_ptr<CViewImage> pView1, pView5;
    std::string strError;
    if (strFolder.empty() || !LoadReindeerViews(strFolder, strOut, pView1, pView5, strError)) {
        std::fprintf(stderr, "synth-eval: %s\n", strFolder.empty() ? "no data" : strError.c_str());
        return 1;
    }
    std::vector<const CViewImage*> views = {pView1.get()};
    if (!bOne)
        views.push_back(pView5.get());
    for (int k = 2; k <= 4; ++k) {
        const double position[3] = {k - 1.0, 0.0, 0.0};
        double cop[3], P[3][3];
        BuildFreeMoveCamera(0.0, 0.0, 0.0, position, *pView1, cop, P);
        int x0 = 0, y0 = 0, w = 0, h = 0;
        ComputeSynthWindow(views, cop, P, &x0, &y0, &w, &h);
        SynthImage image;
        SynthReport report;
        const auto t0 = std::chrono::steady_clock::now();
        const bool bOk = Synthesize(views, cop, P, x0, y0, w, h, options, image, report);
        const double dMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        RgbPicture truth;
        ReadRgbPicture(strFolder + "/view" + std::to_string(k) + ".png", truth);
        const RgbPicture placed = PlaceInFrame(image, x0, y0, truth.nWidth, truth.nHeight);
        const std::string strName = strOut + "/synth" + std::to_string(k);
        WriteRgbPicture(strName + ".png", placed);
        WriteRgbPicture(strName + "-error.png", ErrorPicture(placed, truth));
        std::printf("view%d: ok %d window %d %d %d %d holes %ld bridge-only %ld psnr %.3f dB "
                    "(%.1f ms)\n",
                    k, bOk, x0, y0, w, h, report.nHoles, report.nBridgeOnly,
                    WholePsnr(placed, truth), dMs);
    }
    return 0;
}

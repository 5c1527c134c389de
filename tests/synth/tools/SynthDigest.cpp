// synth-digest: the development check of the synthesis's speed work. Synthesizes the benchmark's
// scenes (the sample scene at 640 x 480 and 1280 x 1024, one and two views, an ordinary and a
// magnifying move, the whole window and an 800 x 600 window, holes filled and not) and prints a
// digest of every result, so that a change meant to keep the output can be checked bit for bit
// against the digests of the build before it. With --run it synthesizes one case once (for
// callgrind: --toggle-collect=SynthesizePrepared*).
//
//   synth-digest [--threads N] [--no-margin]
//   synth-digest --run SIZE VIEWS MOVE WINDOW [--threads N] [--holes] [--no-margin]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Scene.h"
#include "image/ViewImage.h"
#include "synth/Synthesis.h"
#include "warp/Warp.h"

namespace {

// The sample scene from its reference camera (view 0) and from that camera moved 0.3 along its
// picture's x axis (view 1), as the benchmark builds them.
const CViewImage& Source(int nSize, int nView) {
    static std::unique_ptr<CViewImage> pViews[2][2];
    std::unique_ptr<CViewImage>& pView = pViews[nSize][nView];
    if (!pView) {
        const int W = nSize == 0 ? 640 : 1280, H = nSize == 0 ? 480 : 1024;
        const std::string strPreset = ScenePresetNames().front();
        pView = std::make_unique<CViewImage>();
        if (!BuildSceneImage(strPreset, W, H, *pView))
            std::exit(1);
        if (nView == 1) {
            const double(*P)[3] = pView->GetP();
            const double* c = pView->GetCOP();
            const double dLength =
                std::sqrt(P[0][0] * P[0][0] + P[1][0] * P[1][0] + P[2][0] * P[2][0]);
            const double cop[3] = {c[0] + 0.3 * P[0][0] / dLength, c[1] + 0.3 * P[1][0] / dLength,
                                   c[2] + 0.3 * P[2][0] / dLength};
            SceneTruth truth;
            if (!RayCastScene(strPreset, cop, P, 0, 0, W, H, truth))
                std::exit(1);
            auto* pSamples = new PixelSample[truth.samples.size()];
            std::copy(truth.samples.begin(), truth.samples.end(), pSamples);
            pView->SetSamples(pSamples);
            pView->SetCamera(cop, P);
        }
    }
    return *pView;
}

void Move(const CViewImage& source, int nMove, double cop[3], double P[3][3]) {
    if (nMove == 1) {
        BuildFocusMoveCamera(0.0, 2.0, 0.0, 0.5, source, cop, P);
        return;
    }
    const double* c = source.GetCOP();
    const double pos[3] = {c[0] + 0.15, c[1] + 0.05, c[2] + 0.1};
    BuildFreeMoveCamera(1.0, -2.0, 0.0, pos, source, cop, P);
}

std::uint64_t Digest(const void* p, size_t n, std::uint64_t h = 1469598103934665603ull) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

bool Run(int nSize, int nViews, int nMove, int nWindow, const SynthOptions& options, bool bPrint) {
    std::vector<const CViewImage*> views = {&Source(nSize, 0)};
    if (nViews == 2)
        views.push_back(&Source(nSize, 1));
    double cop[3], P[3][3];
    Move(*views.front(), nMove, cop, P);
    int w[4] = {0, 0, 800, 600};
    if (nWindow == 0)
        ComputeSynthWindow(views, cop, P, &w[0], &w[1], &w[2], &w[3]);
    std::vector<CSynthSource> prepared(views.size());
    std::vector<const CSynthSource*> sources;
    for (size_t v = 0; v < views.size(); ++v) {
        prepared[v].Prepare(*views[v], options);
        sources.push_back(&prepared[v]);
    }
    SynthImage image;
    SynthReport report;
    const bool bOk =
        SynthesizePrepared(sources, cop, P, w[0], w[1], w[2], w[3], options, image, report);
    if (bPrint) {
        std::uint64_t h = Digest(image.rgb.data(), image.rgb.size());
        h = Digest(image.depth.data(), image.depth.size() * sizeof(float), h);
        h = Digest(image.view.data(), image.view.size(), h);
        std::printf("size %d views %d move %d window %d fill %d: %s %dx%d holes %ld bridges %ld",
                    nSize, nViews, nMove, nWindow, options.bFillHoles ? 1 : 0,
                    bOk ? "ok" : "FAILED", image.nWidth, image.nHeight, report.nHoles,
                    report.nBridgeOnly);
        for (const SynthViewReport& v : report.views)
            std::printf(" drawn %ld/%ld", v.nDrawn, v.nBridge);
        std::printf(" digest %016llx\n", static_cast<unsigned long long>(h));
    }
    return bOk;
}

} // namespace

int main(int argc, char** argv) {
    SynthOptions options;
    options.nThreads = 2;
    int nRun[4] = {-1, -1, -1, -1};
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            options.nThreads = static_cast<unsigned>(std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--holes"))
            options.bFillHoles = false;
        else if (!std::strcmp(argv[i], "--no-margin"))
            options.bFillMargin = false;
        else if (!std::strcmp(argv[i], "--run") && i + 4 < argc) {
            for (int k = 0; k < 4; ++k)
                nRun[k] = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: synth-digest [--run SIZE VIEWS MOVE WINDOW] "
                                 "[--threads N] [--holes] [--no-margin]\n");
            return 2;
        }
    }
    if (nRun[0] >= 0)
        return Run(nRun[0], nRun[1], nRun[2], nRun[3], options, true) ? 0 : 1;
    for (int nSize = 0; nSize < 2; ++nSize)
        for (int nViews = 1; nViews <= 2; ++nViews)
            for (int nMove = 0; nMove < 2; ++nMove)
                for (int nWindow = 0; nWindow < 2; ++nWindow)
                    for (int nFill = 1; nFill >= 0; --nFill) {
                        SynthOptions o = options;
                        o.bFillHoles = nFill != 0;
                        Run(nSize, nViews, nMove, nWindow, o, true);
                    }
    return 0;
}

// morrow-bench rows of the synthesis: one and two views of the sample scene ray-cast at 640 x 480
// and 1280 x 1024, an ordinary free move and a magnifying focus move, into the whole window or
// an 800 x 600 navigation window, merge and fill included (also with the window's margin left
// unfilled, as a live frame may); the seed warp of the same move and window beside them (the
// seed warps one view). The views are prepared before the timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Scene.h"
#include "image/ViewImage.h"
#include "synth/Synthesis.h"
#include "warp/Warp.h"
#include "warp/WarpedImage.h"

namespace {

// The sample scene at 640 x 480 (size 0) or 1280 x 1024 (1) from its reference camera (view 0)
// and from that camera moved 0.3 along its picture's x axis (view 1).
const CViewImage& SynthSource(int nSize, int nView) {
    static std::unique_ptr<CViewImage> pViews[2][2];
    std::unique_ptr<CViewImage>& pView = pViews[nSize][nView];
    if (!pView) {
        const int W = nSize == 0 ? 640 : 1280, H = nSize == 0 ? 480 : 1024;
        const std::string strPreset = ScenePresetNames().front();
        pView = std::make_unique<CViewImage>();
        if (!BuildSceneImage(strPreset, W, H, *pView)) {
            std::fprintf(stderr, "morrow-bench: no sample scene for the synthesis\n");
            std::exit(1);
        }
        if (nView == 1) {
            const double(*P)[3] = pView->GetP();
            const double* c = pView->GetCOP();
            double dLength = 0.0;
            for (int i = 0; i < 3; ++i)
                dLength += P[i][0] * P[i][0];
            dLength = std::sqrt(dLength);
            const double cop[3] = {c[0] + 0.3 * P[0][0] / dLength, c[1] + 0.3 * P[1][0] / dLength,
                                   c[2] + 0.3 * P[2][0] / dLength};
            SceneTruth truth;
            if (!RayCastScene(strPreset, cop, P, 0, 0, W, H, truth)) {
                std::fprintf(stderr, "morrow-bench: no second view for the synthesis\n");
                std::exit(1);
            }
            auto* pSamples = new PixelSample[truth.samples.size()];
            std::copy(truth.samples.begin(), truth.samples.end(), pSamples);
            pView->SetSamples(pSamples);
            pView->SetCamera(cop, P);
        }
    }
    return *pView;
}

// Move 0: the ordinary free move of the larger sources' rows (a small step sideways, up and
// forward, turned a little); move 1: a magnifying focus move (zoom 0.5, turned 2 degrees).
void SynthMove(const CViewImage& source, int nMove, double cop[3], double P[3][3]) {
    if (nMove == 1) {
        BuildFocusMoveCamera(0.0, 2.0, 0.0, 0.5, source, cop, P);
        return;
    }
    const double* c = source.GetCOP();
    const double pos[3] = {c[0] + 0.15, c[1] + 0.05, c[2] + 0.1};
    BuildFreeMoveCamera(1.0, -2.0, 0.0, pos, source, cop, P);
}

// Window 0: the whole window of the move; 1: 800 x 600 at the plane origin (a navigation frame).
void SynthWindow(const std::vector<const CViewImage*>& views, const double cop[3],
                 const double P[3][3], int nWindow, int window[4]) {
    if (nWindow == 1) {
        window[0] = window[1] = 0;
        window[2] = 800;
        window[3] = 600;
        return;
    }
    ComputeSynthWindow(views, cop, P, &window[0], &window[1], &window[2], &window[3]);
}

// The synthesis of a row (size, views, move, window, threads); bFillMargin as SynthOptions'.
void RunSynthesis(benchmark::State& state, bool bFillMargin) {
    const int nSize = static_cast<int>(state.range(0));
    std::vector<const CViewImage*> views = {&SynthSource(nSize, 0)};
    if (state.range(1) == 2)
        views.push_back(&SynthSource(nSize, 1));
    double cop[3], P[3][3];
    SynthMove(*views.front(), static_cast<int>(state.range(2)), cop, P);
    int window[4];
    SynthWindow(views, cop, P, static_cast<int>(state.range(3)), window);
    SynthOptions options;
    options.nThreads = static_cast<unsigned>(state.range(4));
    options.bFillMargin = bFillMargin;
    // The views are prepared once, as the viewer keeps them between frames.
    std::vector<CSynthSource> prepared(views.size());
    std::vector<const CSynthSource*> sources;
    for (size_t v = 0; v < views.size(); ++v) {
        prepared[v].Prepare(*views[v], options);
        sources.push_back(&prepared[v]);
    }
    for (auto _ : state) {
        SynthImage image;
        SynthReport report;
        if (!SynthesizePrepared(sources, cop, P, window[0], window[1], window[2], window[3],
                                options, image, report))
            state.SkipWithError("the synthesis drew nothing");
        benchmark::DoNotOptimize(image.rgb.data());
    }
}

void BM_Synthesis(benchmark::State& state) {
    RunSynthesis(state, true);
}

// A live frame: the navigation window with its margin (outside every view's picture) left
// unfilled.
void BM_SynthesisMarginLeft(benchmark::State& state) {
    RunSynthesis(state, false);
}

// The options of a benchmark's warps: those of the environment, on nThreads threads unless 0.
WarpOptions BenchWarpOptions(long long nThreads) {
    WarpOptions options = WarpOptions::FromEnvironment();
    if (nThreads != 0)
        options.nThreads = static_cast<unsigned>(nThreads);
    return options;
}

// The seed warp of view 0 for the same move and window, into colour bytes.
void BM_SynthSeedWarp(benchmark::State& state) {
    const CViewImage& source = SynthSource(static_cast<int>(state.range(0)), 0);
    double cop[3], P[3][3];
    SynthMove(source, static_cast<int>(state.range(1)), cop, P);
    const bool bWindow = state.range(2) == 1;
    const WarpOptions options = BenchWarpOptions(state.range(3));
    for (auto _ : state) {
        const CWarpedImage image =
            bWindow ? CWarpedImage(cop, P, source, 0, 0, 800, 600, EWarpGrid::Colours,
                                   ByteColour{0, 0, 0}, &options)
                    : CWarpedImage(cop, P, source, EWarpGrid::Colours, &options);
        benchmark::DoNotOptimize(image.GetColours());
    }
}

BENCHMARK(BM_Synthesis)
    ->ArgNames({"size", "views", "move", "window", "threads"})
    ->ArgsProduct({{0, 1}, {1, 2}, {0, 1}, {0, 1}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SynthesisMarginLeft)
    ->ArgNames({"size", "views", "move", "window", "threads"})
    ->ArgsProduct({{0, 1}, {1, 2}, {0, 1}, {1}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SynthSeedWarp)
    ->ArgNames({"size", "move", "window", "threads"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

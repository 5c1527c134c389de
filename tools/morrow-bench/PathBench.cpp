// morrow-bench rows for camera paths: 100 poses of a 640 x 480 source rendered one after the
// other in one process (what morrow-warp --path does per frame: the warp, and the PNG encoding
// of the frame), and the warp of a tiny source, the floor that the Python module's call adds
// its own cost to.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Scene.h"
#include "image/ImageFiles.h"
#include "image/ViewImage.h"
#include "warp/Warp.h"
#include "warp/WarpedImage.h"

namespace {

const CViewImage& SceneOfSize(int nWidth, int nHeight) {
    static std::vector<std::pair<int, std::unique_ptr<CViewImage>>> kept;
    for (const auto& entry : kept)
        if (entry.first == nWidth * 100000 + nHeight)
            return *entry.second;
    auto pImage = std::make_unique<CViewImage>();
    if (!BuildSceneImage(ScenePresetNames().front(), nWidth, nHeight, *pImage)) {
        std::fprintf(stderr, "morrow-bench: no sample scene of %d x %d\n", nWidth, nHeight);
        std::exit(1);
    }
    kept.emplace_back(nWidth * 100000 + nHeight, std::move(pImage));
    return *kept.back().second;
}

// Pose i of the path: a slow sway and push-in about the source's camera, as a pose trace of
// free moves would give it.
void PathPose(const CViewImage& source, int i, double cop[3], double P[3][3]) {
    const double* pCop = source.GetCOP();
    const double dScale = std::fabs(source.GetSceneBounds()[5] - source.GetSceneBounds()[4]);
    const double position[3] = {pCop[0] + 0.02 * dScale * std::cos(i / 7.0),
                                pCop[1] + 0.01 * dScale * std::sin(i / 5.0),
                                pCop[2] + 0.002 * dScale * i};
    BuildFreeMoveCamera(0.0, 3.0 * std::sin(i / 9.0), 0.0, position, source, cop, P);
}

// state.range(0): 0 the warp alone, 1 the warp and the PNG encoding of every frame.
void BM_PathFrames640x480(benchmark::State& state) {
    const CViewImage& source = SceneOfSize(640, 480);
    const bool bPng = state.range(0) != 0;
    std::vector<unsigned char> bytes;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            double cop[3], P[3][3];
            PathPose(source, i, cop, P);
            CWarpedImage frame(cop, P, source, EWarpGrid::Colours);
            if (bPng)
                EncodePng(frame, bytes);
            benchmark::DoNotOptimize(frame.GetColours());
        }
    }
    state.SetItemsProcessed(state.iterations() * 100);
    state.SetLabel(bPng ? "frames: warp + PNG" : "frames: warp");
}
BENCHMARK(BM_PathFrames640x480)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The smallest warp: what a Python call of the module costs beyond it is the module's overhead.
void BM_TinySeedWarp(benchmark::State& state) {
    const CViewImage& source = SceneOfSize(8, 8);
    double cop[3], P[3][3];
    PathPose(source, 1, cop, P);
    for (auto _ : state) {
        CWarpedImage frame(cop, P, source, EWarpGrid::Colours);
        benchmark::DoNotOptimize(frame.GetColours());
    }
}
BENCHMARK(BM_TinySeedWarp)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

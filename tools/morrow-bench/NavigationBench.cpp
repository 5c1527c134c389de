// morrow-bench rows of live navigation: the frames of a user dragging the camera (a windowed
// warp and its display bytes), beside the whole warp and the plain one of the same pose.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "BenchSources.h"
#include "WarpOracle.h"
#include "image/ViewImage.h"
#include "warp/Warp.h"
#include "warp/WarpedImage.h"

using namespace bench;

namespace {

// One step of a user dragging the camera, from the source's own pose: an orbit (2 degrees
// about the camera's up axis, b, through the centre of the scene bounds F: C' = F + R (C - F),
// P' = R P), a pan (C moved along a and b by 4 and 2 pixels' worth at the depth of F), a
// magnifying step (C moved 30 % of the way to F, P kept) into the 800 x 600 view at the plane
// origin, and the same pose with only a 200 x 150 part of the plane around the centre of the
// whole warp's window (shown magnified 4x by the view).
enum ENavStep { kOrbit, kPan, kMagnify, kMagnifyPart };

struct NavFrame {
    double cop[3];
    double P[3][3];
    int nX0, nY0, nWidth, nHeight;
};

NavFrame MakeNavFrame(const CViewImage& source, ENavStep eStep) {
    NavFrame frame;
    const double* C = source.GetCOP();
    const double(*P)[3] = source.GetP();
    const double* pBounds = source.GetSceneBounds();
    const double F[3] = {(pBounds[0] + pBounds[1]) / 2, (pBounds[2] + pBounds[3]) / 2,
                         (pBounds[4] + pBounds[5]) / 2};
    std::memcpy(frame.cop, C, sizeof frame.cop);
    std::memcpy(frame.P, P, sizeof frame.P);
    frame.nX0 = 0;
    frame.nY0 = 0;
    frame.nWidth = 800;
    frame.nHeight = 600;
    if (eStep == kOrbit) {
        // Rodrigues' rotation about the unit up axis u.
        const double dLength = std::sqrt(P[0][1] * P[0][1] + P[1][1] * P[1][1] + P[2][1] * P[2][1]);
        const double u[3] = {P[0][1] / dLength, P[1][1] / dLength, P[2][1] / dLength};
        const double dAngle = 2.0 * 3.14159265358979323846 / 180.0;
        const double c = std::cos(dAngle), s = std::sin(dAngle);
        double R[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                R[i][j] = (i == j ? c : 0.0) + (1.0 - c) * u[i] * u[j];
        R[0][1] -= s * u[2];
        R[0][2] += s * u[1];
        R[1][0] += s * u[2];
        R[1][2] -= s * u[0];
        R[2][0] -= s * u[1];
        R[2][1] += s * u[0];
        for (int i = 0; i < 3; ++i) {
            frame.cop[i] = F[i];
            for (int k = 0; k < 3; ++k)
                frame.cop[i] += R[i][k] * (C[k] - F[k]);
            for (int j = 0; j < 3; ++j) {
                frame.P[i][j] = 0.0;
                for (int k = 0; k < 3; ++k)
                    frame.P[i][j] += R[i][k] * P[k][j];
            }
        }
    } else if (eStep == kPan) {
        // The depth t of F along its ray: F - C = t (x a + y b + c), so t is the third
        // component of P^-1 (F - C); by Cramer's rule with the columns a, b, c.
        auto det = [](const double m[3][3]) {
            return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                   m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        };
        double M[3][3];
        std::memcpy(M, P, sizeof M);
        for (int i = 0; i < 3; ++i)
            M[i][2] = F[i] - C[i];
        const double t = det(M) / det(P);
        for (int i = 0; i < 3; ++i)
            frame.cop[i] = C[i] + t * (4.0 * P[i][0] + 2.0 * P[i][1]);
    } else {
        for (int i = 0; i < 3; ++i)
            frame.cop[i] = C[i] + 0.3 * (F[i] - C[i]);
        if (eStep == kMagnifyPart) {
            int xOff, yOff, nW, nH;
            ComputeMoveWindow(source, frame.cop, frame.P, &xOff, &yOff, &nW, &nH);
            frame.nWidth = 200;
            frame.nHeight = 150;
            frame.nX0 = xOff + nW / 2 - 100;
            frame.nY0 = yOff + nH / 2 - 75;
        }
    }
    return frame;
}

// Source 0: the 200 x 200 sample scene; 1: the sample scene ray-cast at 640 x 480.
const CViewImage& NavSource(int nSource) {
    return nSource == 0 ? Source() : LargeSource(0);
}

// The options of a benchmark's warps: those of the environment, on nThreads threads unless 0.
WarpOptions BenchWarpOptions(long long nThreads) {
    WarpOptions options = WarpOptions::FromEnvironment();
    if (nThreads != 0)
        options.nThreads = static_cast<unsigned>(nThreads);
    return options;
}

// The warp of a navigation frame into its window and the display bytes of that window.
void BM_NavigationFrame(benchmark::State& state) {
    const CViewImage& source = NavSource(static_cast<int>(state.range(0)));
    const NavFrame frame = MakeNavFrame(source, static_cast<ENavStep>(state.range(1)));
    const WarpOptions options = BenchWarpOptions(state.range(2));
    std::vector<unsigned char> buffer;
    for (auto _ : state) {
        const CWarpedImage image(frame.cop, frame.P, source, frame.nX0, frame.nY0, frame.nWidth,
                                 frame.nHeight, EWarpGrid::Samples, ByteColour{0, 0, 0}, &options);
        RefreshDisplay(image, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}

// The same frame as the live view renders it: warped straight into colour bytes (magenta where
// nothing was drawn, as with the disocclusion overlay), which are copied into the frame.
void BM_NavigationFrameColours(benchmark::State& state) {
    const CViewImage& source = NavSource(static_cast<int>(state.range(0)));
    const NavFrame frame = MakeNavFrame(source, static_cast<ENavStep>(state.range(1)));
    const WarpOptions options = BenchWarpOptions(state.range(2));
    std::vector<unsigned char> buffer;
    for (auto _ : state) {
        const CWarpedImage image(frame.cop, frame.P, source, frame.nX0, frame.nY0, frame.nWidth,
                                 frame.nHeight, EWarpGrid::Colours, ByteColour{255, 0, 255},
                                 &options);
        RefreshDisplay(image, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}

// The whole warp of the same pose and its display bytes, for comparison.
void BM_NavigationWhole(benchmark::State& state) {
    const CViewImage& source = NavSource(static_cast<int>(state.range(0)));
    const NavFrame frame = MakeNavFrame(source, static_cast<ENavStep>(state.range(1)));
    const WarpOptions options = BenchWarpOptions(state.range(2));
    std::vector<unsigned char> buffer;
    for (auto _ : state) {
        const CWarpedImage image(frame.cop, frame.P, source, EWarpGrid::Samples, &options);
        RefreshDisplay(image, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}

// The plain warp (the oracle, 200 x 200 sources only) of the whole window of the same pose.
void BM_NavigationPlain(benchmark::State& state) {
    const CViewImage& source = Source();
    const NavFrame frame = MakeNavFrame(source, static_cast<ENavStep>(state.range(1)));
    const EpipoleInfo info = ClassifyEpipole(source.GetP(), source.GetCOP(), frame.cop,
                                             source.GetWidth() - 1, source.GetHeight() - 1);
    for (auto _ : state) {
        OracleResult result;
        OracleSetupWarp(source, frame.P, frame.cop, info.nZone, info.nEx, info.nEy, result);
        benchmark::DoNotOptimize(result.samples.data());
    }
}

BENCHMARK(BM_NavigationFrame)
    ->ArgNames({"source", "step", "threads"})
    ->ArgsProduct({{0, 1}, {kOrbit, kPan, kMagnify, kMagnifyPart}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_NavigationFrameColours)
    ->ArgNames({"source", "step", "threads"})
    ->ArgsProduct({{0, 1}, {kOrbit, kPan, kMagnify, kMagnifyPart}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_NavigationWhole)
    ->ArgNames({"source", "step", "threads"})
    ->ArgsProduct({{0, 1}, {kOrbit, kPan, kMagnify}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_NavigationPlain)
    ->ArgNames({"source", "step"})
    ->ArgsProduct({{0}, {kOrbit, kPan, kMagnify}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

// The synthesis on small scenes built in memory: a plane, a near square before a far plane, seen
// from one or two cameras of a row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "image/ViewImage.h"
#include "synth/Synthesis.h"
#include "warp/Warp.h"

namespace {

constexpr double kF = 100.0;

struct Surface {
    double z;              // depth along the camera's axis
    unsigned char r, g, b; // colour
};

// A view of W x H pixels with focal length kF, principal point at the centre, at cop (no turn);
// scene(u, v) with v counted from the bottom row gives what each pixel sees.
std::unique_ptr<CViewImage> MakeView(int W, int H, const double cop[3],
                                     const std::function<Surface(int, int)>& scene,
                                     double cy = -1.0) {
    auto pView = std::make_unique<CViewImage>();
    auto* pSamples = new PixelSample[static_cast<size_t>(W) * H];
    for (int v = 0; v < H; ++v) {
        for (int u = 0; u < W; ++u) {
            const Surface s = scene(u, v);
            pSamples[static_cast<size_t>(v) * W + u] = {double(s.r), double(s.g), double(s.b),
                                                        1.0 / s.z};
        }
    }
    pView->SetWidth(W);
    pView->SetHeight(H);
    pView->SetSamples(pSamples);
    if (cy < 0.0)
        cy = (H - 1) / 2.0; // the principal point at the centre
    const double P[3][3] = {{1 / kF, 0, -(W - 1) / 2.0 / kF}, {0, 1 / kF, -cy / kF}, {0, 0, 1}};
    pView->SetCamera(cop, P);
    return pView;
}

const double kOrigin[3] = {0, 0, 0};

// A plane at depth 10 with a colour ramp.
Surface Plane(int u, int v) {
    return {10.0, static_cast<unsigned char>(u * 3), static_cast<unsigned char>(v * 3), 90};
}

// A near red square (depth 5, pixels 24..39 x 16..31) before a far blue plane (depth 20); as the
// view at cop sees it for a camera of the row (x shifts only).
Surface SquareScene(int u, int v, double dCopX) {
    // The square's pixels in the view at the origin, shifted by the parallax of depth 5.
    const double us = u + dCopX * kF / 5.0;
    if (us >= 24 && us <= 39 && v >= 16 && v <= 31)
        return {5.0, 220, 20, 20};
    return {20.0, 20, 40, 200};
}

struct Move {
    const char* pszName;
    double rot[3];
    double pos[3];
};

// Every position of the window whose ray meets the plane inside the view's pixels (a pixel away
// from its border) was written, by a surface.
TEST(SynthLayerTest, PlaneLeavesNoUnwrittenPosition) {
    const Move moves[] = {{"sideways by a fraction", {0, 0, 0}, {0.37, 0.21, 0}},
                          {"sideways onto position centres", {0, 0, 0}, {0.1, 0.05, 0}},
                          {"sideways by half positions", {0, 0, 0}, {0.05, 0.15, 0}},
                          {"forward", {0, 0, 0}, {0.1, -0.05, 2.5}},
                          {"backward", {0, 0, 0}, {0, 0, -3}},
                          {"turned", {4, -7, 12}, {0.2, 0.1, 0.5}}};
    const int W = 61, H = 47;
    const auto pView = MakeView(W, H, kOrigin, Plane);
    for (const Move& m : moves) {
        SCOPED_TRACE(m.pszName);
        double cop[3], P[3][3];
        BuildFreeMoveCamera(m.rot[0], m.rot[1], m.rot[2], m.pos, *pView, cop, P);
        int x0, y0, w, h;
        ASSERT_TRUE(ComputeSynthWindow({pView.get()}, cop, P, &x0, &y0, &w, &h));
        SynthLayer layer;
        SynthViewReport viewReport;
        SynthReport report;
        ASSERT_TRUE(
            WarpViewLayer(*pView, cop, P, x0, y0, w, h, SynthOptions(), layer, viewReport, report));
        long nInside = 0, nMissing = 0;
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                // The ray of the position met with the plane z = 10, seen from the view.
                const double x = x0 + i, y = y0 + j;
                double d[3];
                for (int k = 0; k < 3; ++k)
                    d[k] = P[k][0] * x + P[k][1] * y + P[k][2];
                const double s = (10.0 - cop[2]) / d[2];
                const double u = (cop[0] + s * d[0]) * kF / 10.0 + (W - 1) / 2.0;
                const double v = (cop[1] + s * d[1]) * kF / 10.0 + (H - 1) / 2.0;
                if (!(s > 0) || u < 1 || v < 1 || u > W - 2 || v > H - 2)
                    continue;
                ++nInside;
                const long n = static_cast<long>(j) * w + i;
                if (std::isnan(layer.depth[n]) || layer.stretch[n] > 1.1f)
                    ++nMissing;
            }
        }
        EXPECT_GT(nInside, W * H / 4);
        EXPECT_EQ(nMissing, 0);
    }
}

// A floor seen obliquely and approached: its cells stretch far beyond a regular cell, yet all
// keep a surface's trust (its view has no depth edge), so nothing of it is left to the fill.
TEST(SynthLayerTest, ApproachedFloorHasNoBridge) {
    const int W = 61, H = 30;
    const double cy = H + 5.0; // the horizon above the picture: every row sees the floor y = -2
    const auto pView = MakeView(
        W, H, kOrigin,
        [cy](int u, int v) {
            return Surface{2.0 * kF / (cy - v), static_cast<unsigned char>(u * 4),
                           static_cast<unsigned char>(v * 8), 60};
        },
        cy);
    const double pos[3] = {0.2, 0.3, 4.0};
    double cop[3], P[3][3];
    BuildFreeMoveCamera(0, 0, 0, pos, *pView, cop, P);
    int x0, y0, w, h;
    ASSERT_TRUE(ComputeSynthWindow({pView.get()}, cop, P, &x0, &y0, &w, &h));
    SynthLayer layer;
    SynthViewReport viewReport;
    SynthReport report;
    ASSERT_TRUE(
        WarpViewLayer(*pView, cop, P, x0, y0, w, h, SynthOptions(), layer, viewReport, report));
    EXPECT_GT(viewReport.nDrawn, W * H * 2);
    long nDoubted = 0;
    for (size_t n = 0; n < layer.depth.size(); ++n)
        nDoubted +=
            !std::isnan(layer.depth[n]) && layer.stretch[n] > SynthOptions().fSurfaceStretch;
    EXPECT_EQ(nDoubted, 0);
}

// The near square covers the far plane wherever both land, in every walking direction of the
// cells (moves left, right, up, forward and back), with no depth buffer.
TEST(SynthLayerTest, NearSquareCoversFarPlane) {
    const Move moves[] = {
        {"right", {0, 0, 0}, {0.8, 0, 0}},     {"left", {0, 0, 0}, {-0.8, 0, 0}},
        {"up", {0, 0, 0}, {0, 0.7, 0}},        {"down-left", {0, 0, 0}, {-0.5, -0.6, 0}},
        {"forward", {0, 0, 0}, {0.3, 0.2, 2}}, {"back", {0, 0, 0}, {0.2, 0, -4}}};
    const int W = 64, H = 48;
    const auto pView = MakeView(W, H, kOrigin, [](int u, int v) { return SquareScene(u, v, 0); });
    for (const Move& m : moves) {
        SCOPED_TRACE(m.pszName);
        double cop[3], P[3][3];
        BuildFreeMoveCamera(m.rot[0], m.rot[1], m.rot[2], m.pos, *pView, cop, P);
        int x0, y0, w, h;
        ASSERT_TRUE(ComputeSynthWindow({pView.get()}, cop, P, &x0, &y0, &w, &h));
        SynthLayer layer;
        SynthViewReport viewReport;
        SynthReport report;
        ASSERT_TRUE(
            WarpViewLayer(*pView, cop, P, x0, y0, w, h, SynthOptions(), layer, viewReport, report));
        // The square's centre part, projected into the target, shows the square.
        long nChecked = 0;
        for (double gu = 26; gu <= 37; gu += 1) {
            for (double gv = 18; gv <= 29; gv += 1) {
                const double X[3] = {(gu - (W - 1) / 2.0) * 5 / kF, (gv - (H - 1) / 2.0) * 5 / kF,
                                     5.0};
                // The target plane position of the point: solve P t = X - cop.
                const double r[3] = {X[0] - cop[0], X[1] - cop[1], X[2] - cop[2]};
                const double det = P[0][0] * (P[1][1] * P[2][2] - P[1][2] * P[2][1]) -
                                   P[0][1] * (P[1][0] * P[2][2] - P[1][2] * P[2][0]) +
                                   P[0][2] * (P[1][0] * P[2][1] - P[1][1] * P[2][0]);
                auto solve = [&](int col) {
                    double M[3][3];
                    for (int a = 0; a < 3; ++a)
                        for (int b = 0; b < 3; ++b)
                            M[a][b] = b == col ? r[a] : P[a][b];
                    return (M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) -
                            M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
                            M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0])) /
                           det;
                };
                const double t = solve(2);
                const int i = static_cast<int>(std::lround(solve(0) / t)) - x0;
                const int j = static_cast<int>(std::lround(solve(1) / t)) - y0;
                if (i < 0 || j < 0 || i >= w || j >= h)
                    continue;
                const long n = static_cast<long>(j) * w + i;
                ++nChecked;
                EXPECT_NEAR(layer.rgb[3 * n], 220.0f, 0.5f) << i << ", " << j;
                EXPECT_NEAR(layer.rgb[3 * n + 2], 20.0f, 0.5f) << i << ", " << j;
            }
        }
        EXPECT_GT(nChecked, 60);
    }
}

// Two views of the row: where the moved square uncovers the plane for the left view, the right
// view saw the plane; its surface wins over the left view's bridge, and nothing purple is left.
TEST(SynthesisTest, BridgeYieldsToSurfaceOfOtherView) {
    const int W = 64, H = 48;
    const double left[3] = {0, 0, 0}, right[3] = {1.0, 0, 0};
    const auto pLeft = MakeView(W, H, left, [](int u, int v) { return SquareScene(u, v, 0.0); });
    const auto pRight = MakeView(W, H, right, [](int u, int v) { return SquareScene(u, v, 1.0); });
    const double pos[3] = {0.5, 0, 0};
    double cop[3], P[3][3];
    BuildFreeMoveCamera(0, 0, 0, pos, *pLeft, cop, P);
    int x0, y0, w, h;
    ASSERT_TRUE(ComputeSynthWindow({pLeft.get(), pRight.get()}, cop, P, &x0, &y0, &w, &h));
    SynthLayer layer;
    SynthViewReport viewReport;
    SynthReport report;
    ASSERT_TRUE(
        WarpViewLayer(*pLeft, cop, P, x0, y0, w, h, SynthOptions(), layer, viewReport, report));
    SynthImage image;
    ASSERT_TRUE(Synthesize({pLeft.get(), pRight.get()}, cop, P, x0, y0, w, h, SynthOptions(), image,
                           report));
    long nBridges = 0;
    for (long n = 0; n < static_cast<long>(w) * h; ++n) {
        if (std::isnan(layer.depth[n]) || layer.stretch[n] <= SynthOptions().fBridgeStretch)
            continue;
        ++nBridges;
        EXPECT_EQ(image.view[n], 1) << n;
        EXPECT_EQ(image.rgb[3 * n], 20) << n;
        EXPECT_EQ(image.rgb[3 * n + 2], 200) << n;
    }
    EXPECT_GT(nBridges, 16 * 3); // the square moves 10 positions: a band of bridges beside it
    EXPECT_EQ(report.nBridgeOnly, 0);
}

// One view: the region the moved square uncovers is a hole, filled from the plane behind, never
// with the square's red; without the fill it stays black.
TEST(SynthesisTest, HolesFillFromBackground) {
    const int W = 64, H = 48;
    const auto pView = MakeView(W, H, kOrigin, [](int u, int v) { return SquareScene(u, v, 0); });
    for (const double dx : {0.6, -0.6}) {
        SCOPED_TRACE(dx);
        const double pos[3] = {dx, 0.1, 0};
        double cop[3], P[3][3];
        BuildFreeMoveCamera(0, 0, 0, pos, *pView, cop, P);
        int x0, y0, w, h;
        ASSERT_TRUE(ComputeSynthWindow({pView.get()}, cop, P, &x0, &y0, &w, &h));
        for (const bool bFill : {true, false}) {
            SynthOptions options;
            options.bFillHoles = bFill;
            SynthImage image;
            SynthReport report;
            ASSERT_TRUE(Synthesize({pView.get()}, cop, P, x0, y0, w, h, options, image, report));
            EXPECT_GT(report.nBridgeOnly, 16 * 4);
            long nHoles = 0;
            for (long n = 0; n < static_cast<long>(w) * h; ++n) {
                if (image.view[n] != SynthImage::kBridge)
                    continue;
                ++nHoles;
                if (bFill) {
                    EXPECT_EQ(image.rgb[3 * n], 20) << n;
                    EXPECT_EQ(image.rgb[3 * n + 2], 200) << n;
                    EXPECT_NEAR(image.depth[n], 20.0f, 0.1f) << n;
                } else {
                    EXPECT_EQ(image.rgb[3 * n] + image.rgb[3 * n + 1] + image.rgb[3 * n + 2], 0);
                    EXPECT_TRUE(std::isnan(image.depth[n]));
                }
            }
            EXPECT_EQ(nHoles, report.nBridgeOnly);
        }
    }
}

// The margin of a turned view's window (outside the picture: no surface bounds it) stays a
// black hole when asked, while the holes the picture bounds are filled as always.
TEST(SynthesisTest, MarginStaysAHoleWhenAsked) {
    const int W = 64, H = 48;
    const auto pView = MakeView(W, H, kOrigin, [](int u, int v) { return SquareScene(u, v, 0); });
    const double pos[3] = {0.6, 0.1, 0};
    double cop[3], P[3][3];
    BuildFreeMoveCamera(0, 0, 12, pos, *pView, cop, P);
    int x0, y0, w, h;
    ASSERT_TRUE(ComputeSynthWindow({pView.get()}, cop, P, &x0, &y0, &w, &h));
    SynthOptions options;
    SynthImage filled, kept;
    SynthReport report;
    ASSERT_TRUE(Synthesize({pView.get()}, cop, P, x0, y0, w, h, options, filled, report));
    options.bFillMargin = false;
    ASSERT_TRUE(Synthesize({pView.get()}, cop, P, x0, y0, w, h, options, kept, report));
    ASSERT_GT(report.nHoles, 0); // the window's corners around the turned picture
    long nMargin = 0;
    for (long n = 0; n < static_cast<long>(w) * h; ++n) {
        ASSERT_EQ(kept.view[n], filled.view[n]);
        if (!std::isnan(kept.depth[n])) {
            // Drawn or filled inside: as with the margin filled.
            EXPECT_EQ(0, std::memcmp(&kept.rgb[3 * n], &filled.rgb[3 * n], 3)) << n;
            continue;
        }
        ++nMargin;
        EXPECT_EQ(kept.view[n], SynthImage::kHole) << n;
        EXPECT_EQ(kept.rgb[3 * n] + kept.rgb[3 * n + 1] + kept.rgb[3 * n + 2], 0) << n;
        EXPECT_FALSE(std::isnan(filled.depth[n])) << n;
    }
    // Every position no view drew is margin here except the square's bridged uncovering.
    EXPECT_EQ(nMargin, report.nHoles);
}

// The same image, depths and view indices for every thread count, on moves that split the
// cells into several quadrants.
TEST(SynthesisTest, ResultDoesNotDependOnThreadCount) {
    const int W = 90, H = 70;
    const double left[3] = {0, 0, 0}, right[3] = {1.0, 0.2, 0};
    auto scene = [](double dCopX) {
        return [dCopX](int u, int v) {
            Surface s = SquareScene(u % 64, v % 48, dCopX);
            s.g = static_cast<unsigned char>(u * 2 + v);
            return s;
        };
    };
    const auto pLeft = MakeView(W, H, left, scene(0.0));
    const auto pRight = MakeView(W, H, right, scene(1.0));
    const Move moves[] = {{"forward", {2, -3, 5}, {0.4, 0.1, 3}},
                          {"sideways", {0, 0, 0}, {0.5, 0.1, 0}}};
    // Views prepared once serve every move (as the viewer's frames), also with other edge
    // constants than they were prepared with (the source is then prepared again for the call).
    CSynthSource prepared[2];
    ASSERT_TRUE(prepared[0].Prepare(*pLeft, SynthOptions()));
    ASSERT_TRUE(prepared[1].Prepare(*pRight, SynthOptions()));
    for (const Move& m : moves) {
        SCOPED_TRACE(m.pszName);
        double cop[3], P[3][3];
        BuildFreeMoveCamera(m.rot[0], m.rot[1], m.rot[2], m.pos, *pLeft, cop, P);
        int x0, y0, w, h;
        ASSERT_TRUE(ComputeSynthWindow({pLeft.get(), pRight.get()}, cop, P, &x0, &y0, &w, &h));
        SynthImage first;
        for (const unsigned nThreads : {1u, 2u, 3u, 7u, 4u, 5u}) {
            SynthOptions options;
            options.nThreads = nThreads;
            options.fEdgeJump = nThreads == 5 ? 0.2f : options.fEdgeJump;
            SynthImage image;
            SynthReport report;
            if (nThreads >= 4) {
                // 4: the prepared views; 5: the same with another jump, against the plain call.
                ASSERT_TRUE(SynthesizePrepared({&prepared[0], &prepared[1]}, cop, P, x0, y0, w, h,
                                               options, image, report));
                if (nThreads == 5) {
                    SynthImage plain;
                    ASSERT_TRUE(Synthesize({pLeft.get(), pRight.get()}, cop, P, x0, y0, w, h,
                                           options, plain, report));
                    EXPECT_EQ(image.rgb, plain.rgb);
                    EXPECT_EQ(image.view, plain.view);
                    continue;
                }
            } else {
                ASSERT_TRUE(Synthesize({pLeft.get(), pRight.get()}, cop, P, x0, y0, w, h, options,
                                       image, report));
            }
            if (nThreads == 1) {
                first = image;
                continue;
            }
            EXPECT_EQ(image.rgb, first.rgb) << nThreads;
            EXPECT_EQ(image.view, first.view) << nThreads;
            EXPECT_EQ(0, std::memcmp(image.depth.data(), first.depth.data(),
                                     image.depth.size() * sizeof(float)))
                << nThreads;
        }
    }
}

// Prepared views keep the storage of their corners and layers from frame to frame: a frame
// after a larger or a smaller one, a view listed twice, and two syntheses on two threads at once
// from the same prepared views all give what fresh views give.
TEST(SynthesisTest, PreparedViewsServeFramesInTurnAndSideBySide) {
    const int W = 90, H = 70;
    const double left[3] = {0, 0, 0}, right[3] = {1.0, 0.2, 0};
    const auto pLeft = MakeView(W, H, left, [](int u, int v) { return SquareScene(u, v, 0.0); });
    const auto pRight = MakeView(W, H, right, [](int u, int v) { return SquareScene(u, v, 1.0); });
    CSynthSource prepared[2];
    ASSERT_TRUE(prepared[0].Prepare(*pLeft, SynthOptions()));
    ASSERT_TRUE(prepared[1].Prepare(*pRight, SynthOptions()));
    double cop[3], P[3][3];
    const double pos[3] = {0.5, 0.1, 0.5};
    BuildFreeMoveCamera(0, 0, 0, pos, *pLeft, cop, P);
    int x0, y0, w, h;
    ASSERT_TRUE(ComputeSynthWindow({pLeft.get(), pRight.get()}, cop, P, &x0, &y0, &w, &h));
    struct Frame {
        std::vector<const CViewImage*> views;
        int nX0, nY0, nWidth, nHeight;
    };
    const Frame frames[] = {{{pLeft.get(), pRight.get()}, x0, y0, w, h},
                            {{pLeft.get(), pRight.get()}, x0 + 20, y0 + 10, w / 3, h / 3},
                            {{pLeft.get()}, x0, y0, w, h},
                            {{pLeft.get(), pLeft.get(), pRight.get()}, x0, y0, w, h},
                            {{pLeft.get(), pRight.get()}, x0 - 5, y0 - 5, w + 10, h + 10}};
    auto preparedOf = [&](const std::vector<const CViewImage*>& views) {
        std::vector<const CSynthSource*> sources;
        for (const CViewImage* pView : views)
            sources.push_back(&prepared[pView == pLeft.get() ? 0 : 1]);
        return sources;
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.views.size());
        SCOPED_TRACE(f.nWidth);
        SynthImage fresh, kept;
        SynthReport report;
        ASSERT_TRUE(
            Synthesize(f.views, cop, P, f.nX0, f.nY0, f.nWidth, f.nHeight, {}, fresh, report));
        ASSERT_TRUE(SynthesizePrepared(preparedOf(f.views), cop, P, f.nX0, f.nY0, f.nWidth,
                                       f.nHeight, {}, kept, report));
        EXPECT_EQ(kept.rgb, fresh.rgb);
        EXPECT_EQ(kept.view, fresh.view);
    }
    // Side by side: whichever thread holds a view's storage, the other uses its own.
    const Frame& f = frames[0];
    SynthImage expected;
    SynthReport report;
    ASSERT_TRUE(
        Synthesize(f.views, cop, P, f.nX0, f.nY0, f.nWidth, f.nHeight, {}, expected, report));
    SynthImage images[2];
    std::vector<std::thread> threads;
    for (SynthImage& image : images) {
        threads.emplace_back([&, pImage = &image] {
            for (int i = 0; i < 20; ++i) {
                SynthReport r;
                SynthesizePrepared(preparedOf(f.views), cop, P, f.nX0, f.nY0, f.nWidth, f.nHeight,
                                   {}, *pImage, r);
                if (pImage->rgb != expected.rgb)
                    return;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const SynthImage& image : images)
        EXPECT_EQ(image.rgb, expected.rgb);
}

// Bad input and a move over the budget are refused with the reason in the report.
TEST(SynthesisTest, RefusesBadInput) {
    const auto pView = MakeView(8, 6, kOrigin, Plane);
    CViewImage empty;
    const double cop[3] = {0, 0, 0};
    const double P[3][3] = {{0.01, 0, 0}, {0, 0.01, 0}, {0, 0, 1}};
    struct {
        const char* pszName;
        std::vector<const CViewImage*> views;
        int w, h;
    } cases[] = {{"no view", {}, 8, 6},
                 {"no source grid", {&empty}, 8, 6},
                 {"empty window", {pView.get()}, 0, 6},
                 {"window too large", {pView.get()}, CViewImage::kMaxWindowSide + 1, 2}};
    SynthOptions tight;
    tight.nBudget = 10;
    SynthImage costly;
    SynthReport costlyReport;
    EXPECT_FALSE(Synthesize({pView.get()}, cop, P, 0, 0, 8, 6, tight, costly, costlyReport));
    EXPECT_TRUE(costlyReport.bTooCostly);
    EXPECT_TRUE(costly.rgb.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        SynthImage image;
        SynthReport report;
        EXPECT_FALSE(Synthesize(c.views, cop, P, 0, 0, c.w, c.h, SynthOptions(), image, report));
        EXPECT_TRUE(report.bBadInput);
        EXPECT_TRUE(image.rgb.empty());
    }
    CSynthSource unprepared, fromEmpty;
    EXPECT_FALSE(fromEmpty.Prepare(empty, SynthOptions()));
    for (const CSynthSource* pSource : {&unprepared, &fromEmpty}) {
        SynthImage image;
        SynthReport report;
        EXPECT_FALSE(
            SynthesizePrepared({pSource}, cop, P, 0, 0, 8, 6, SynthOptions(), image, report));
        EXPECT_TRUE(report.bBadInput);
    }
}

} // namespace

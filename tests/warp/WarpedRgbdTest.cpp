// A warped image as RGB-D: the camera frame of a view's grid, the depth of what a warp drew
// (against the scene ray-cast from the moved camera), the files read back by the importer, and
// the re-imported view warped back onto its source.
#include "warp/WarpedRgbd.h"
#include "image/ImageFiles.h"
#include "image/RgbdImport.h"
#include "image/ViewImage.h"
#include "warp/Warp.h"

#include "Scene.h"
#include "TestSupport.h"
#include "warp/WarpedImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

double Dot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The world ray of grid pixel (x, y) of a view whose grid starts at plane column nXOff, row nYOff.
void GridRay(const CViewImage& view, int nXOff, int nYOff, int x, int y, double ray[3]) {
    const double(*P)[3] = view.GetP();
    for (int k = 0; k < 3; ++k)
        ray[k] = (x + nXOff) * P[k][0] + (y + nYOff) * P[k][1] + P[k][2];
}

// The frame of a view's grid, for a camera set by hand.
struct FrameCase {
    const char* pszName;
    const double (*pP)[3];
    double cop[3];
    int nHeight, nXOff, nYOff;
    bool bOk;
    PinholeIntrinsics expected;
    bool bMirrored;
};

// The importer's camera read back from its matrix, with the window offsets of a warp; a camera
// turned by a move keeps its intrinsics; skewed pixel axes and rays along the picture plane have
// no intrinsics. The axes are checked through the rays: in the frame, every ray has z = 1.
TEST(ViewFrame, IntrinsicsOfTheGridInTheCamerasOwnFrame) {
    // fx 500, fy 400, cx 10.5, cy 7.25 for a picture of 20 rows.
    const double fx = 500, fy = 400, cx = 10.5, cy = 7.25;
    const double imported[3][3] = {{1 / fx, 0, -cx / fx}, {0, 1 / fy, -(19 - cy) / fy}, {0, 0, 1}};
    const double origin[3] = {0, 0, 0};
    double turnedCOP[3], turned[3][3];
    {
        CViewImage source;
        source.SetCamera(origin, imported);
        const double position[3] = {1, 2, 3};
        BuildFreeMoveCamera(10, -20, 5, position, source, turnedCOP, turned);
    }
    // The same camera with its rays twice as long: the intrinsics do not change.
    double longer[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            longer[i][j] = 2 * turned[i][j];
    // x to the left: right, up, forward are left-handed in the world.
    const double mirrored[3][3] = {{-1 / fx, 0, cx / fx}, {0, 1 / fy, -(19 - cy) / fy}, {0, 0, 1}};
    const double skewed[3][3] = {{0.01, 0.001, -0.1}, {0, 0.01, -0.1}, {0, 0, 1}};
    const double inPlane[3][3] = {{0.01, 0, 1}, {0, 0.01, 0}, {0, 0, 0}};
    const PinholeIntrinsics shifted = {fx, fy, cx - 3, cy + 3};
    const FrameCase cases[] = {
        {"imported", imported, {0, 0, 0}, 20, 0, 0, true, {fx, fy, cx, cy}, false},
        // Grid column 0 is plane column 3, row 0 plane row -2, and the grid has 25 rows: the
        // principal point is 3 columns further left, and cy = (25 - 1) + (-2) - (20 - 1) + cy.
        {"window", imported, {0, 0, 0}, 25, 3, -2, true, shifted, false},
        {"turned", turned, {1, 2, 3}, 25, 3, -2, true, shifted, false},
        {"longer rays", longer, {1, 2, 3}, 25, 3, -2, true, shifted, false},
        {"mirrored", mirrored, {0, 0, 0}, 20, 0, 0, true, {fx, fy, cx, cy}, true},
        {"skewed", skewed, {0, 0, 0}, 20, 0, 0, false, {}, false},
        {"rays in the plane", inPlane, {0, 0, 0}, 20, 0, 0, false, {}, false},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CViewImage view;
        const double(*P)[3] = c.pP;
        view.SetCamera(c.cop, P);
        view.SetHeight(c.nHeight);
        ViewFrame frame;
        std::string strError;
        ASSERT_EQ(ComputeViewFrame(view, c.nXOff, c.nYOff, frame, &strError), c.bOk) << strError;
        if (!c.bOk) {
            EXPECT_FALSE(strError.empty());
            continue;
        }
        EXPECT_NEAR(frame.intrinsics.fx, c.expected.fx, 1e-9 * fx);
        EXPECT_NEAR(frame.intrinsics.fy, c.expected.fy, 1e-9 * fy);
        EXPECT_NEAR(frame.intrinsics.cx, c.expected.cx, 1e-9);
        EXPECT_NEAR(frame.intrinsics.cy, c.expected.cy, 1e-9);
        EXPECT_EQ(frame.bMirrored, c.bMirrored);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(frame.cop[k], c.cop[k]);
        // Grid pixel (x, y) seen through the frame is the importer's ray of file pixel
        // (x, H-1-y): ((x - cx) / fx, -(v - cy) / fy, 1) times its depth.
        for (const std::array<int, 2>& xy :
             {std::array<int, 2>{0, 0}, std::array<int, 2>{7, 3}, std::array<int, 2>{-4, 30}}) {
            double ray[3];
            GridRay(view, c.nXOff, c.nYOff, xy[0], xy[1], ray);
            const double z = Dot(ray, frame.axes[2]);
            const double v = (c.nHeight - 1) - xy[1];
            EXPECT_NEAR(Dot(ray, frame.axes[0]) / z, (xy[0] - frame.intrinsics.cx) / fx, 1e-12);
            EXPECT_NEAR(Dot(ray, frame.axes[1]) / z, -(v - frame.intrinsics.cy) / fy, 1e-12);
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(Dot(frame.axes[i], frame.axes[j]), i == j ? 1.0 : 0.0, 1e-12);
    }
}

// The depth along the new camera's axis of what the ray-cast scene shows at each position of
// the warped window: t (x a + y b + c) . axis for the hit at t; +infinity for the sky.
std::vector<double> TruthDepth(const CViewImage& warped, const SceneTruth& truth,
                               const double axis[3]) {
    const WarpReport& report = warped.GetWarpReport();
    std::vector<double> depth(truth.samples.size(), kInf);
    for (int y = 0; y < truth.nHeight; ++y)
        for (int x = 0; x < truth.nWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * truth.nWidth + x;
            if (!truth.mask[i])
                continue;
            double ray[3];
            GridRay(warped, report.nXOff, report.nYOff, x, y, ray);
            depth[i] = Dot(ray, axis) / truth.samples[i].disparity;
        }
    return depth;
}

bool IsCleared(const PixelSample& s) {
    return s.red == 0.0 && s.green == 0.0 && s.blue == 0.0;
}

struct MoveCase {
    const char* pszName;
    bool bFocus;
    double values[6];
};

// The room warped by three moves, written as RGB-D and imported again: the importer gets the
// warped colours and window as they are, a camera whose rays are the warped camera's in its own
// frame, and 1/depth as disparity. The depth is unknown exactly where the warp drew nothing
// (the room has no black sample, so those are the cleared ones), and elsewhere it is the depth
// the ray-cast scene has there. Measured, of the positions where the warp's colour agrees with
// the scene's within 8 levels (it shows the right surface), 99.35 % to 99.56 % have the depth
// within 1 %; of all drawn on geometry 92.8 % to 96.4 %, the rest on depth edges and in
// disocclusions, where the warp's triangles bridge foreground and background (and so does
// their depth); 90 % to 95 % of the drawn sky is at infinity, the rest such bridges.
TEST(WarpedRgbd, ReimportHasTheWarpedColoursAndTheDepthOfTheScene) {
    CRecordingSinks sinks;
    CScratchDir dir;
    CViewImage source;
    ASSERT_TRUE(BuildSceneImage("room", source));
    const MoveCase moves[] = {
        {"free, along", false, {0, 0, 0, 0.9, 2.3, -3.0}},
        {"free, turned", false, {10, 5, -3, 0.9, 2.3, -3.0}},
        {"focus", true, {-8, 12, 0, 0.8, 0, 0}},
    };
    for (const MoveCase& move : moves) {
        SCOPED_TRACE(move.pszName);
        std::unique_ptr<CViewImage> pWarped =
            move.bFocus ? std::make_unique<CWarpedImage>(move.values[0], move.values[1],
                                                         move.values[2], move.values[3], source)
                        : std::make_unique<CWarpedImage>(move.values[0], move.values[1],
                                                         move.values[2], move.values + 3, source);
        const CViewImage& warped = *pWarped;
        const WarpReport& report = warped.GetWarpReport();
        const size_t nMessages = sinks.messages.size();
        std::string strError;
        WarpedDepthReport depthReport;
        ASSERT_TRUE(WriteWarpedRgbd(warped, source, dir.File("w.png"), dir.File("w.exr"), &strError,
                                    &depthReport))
            << strError;
        // The depth warps repeat the colour warp's messages; none is shown again.
        EXPECT_EQ(sinks.messages.size(), nMessages);
        EXPECT_EQ(depthReport.nWarps, 1);
        EXPECT_EQ(depthReport.nVertexDepth, 0);

        std::vector<double> depth;
        ASSERT_TRUE(ComputeWarpedDepth(warped, source, depth, nullptr, &strError)) << strError;
        const int nWidth = warped.GetWidth(), nHeight = warped.GetHeight();
        ASSERT_EQ(depth.size(), static_cast<size_t>(nWidth) * nHeight);
        long nUnknown = 0;
        for (size_t i = 0; i < depth.size(); ++i) {
            ASSERT_EQ(depth[i] == 0.0, IsCleared(warped.GetSamples()[i])) << i;
            nUnknown += depth[i] == 0.0;
        }

        CameraSidecar camera;
        ASSERT_TRUE(ReadCameraSidecar(dir.File("w.camera"), camera, strError)) << strError;
        EXPECT_EQ(camera.strDepth, "w.exr");
        RgbdInput input;
        input.strColour = dir.File("w.png");
        input.strDepth = SidecarDepthPath(dir.File("w.camera"), camera);
        input.intrinsics = camera.intrinsics;
        CViewImage imported;
        ImportReport imports;
        ASSERT_TRUE(ImportRgbd(input, imported, imports)) << imports.strError;
        ASSERT_EQ(imported.GetWidth(), nWidth);
        ASSERT_EQ(imported.GetHeight(), nHeight);
        EXPECT_EQ(imports.nUnknown, nUnknown);
        EXPECT_EQ(imports.nAtInfinity, depthReport.nAtInfinity);

        ViewFrame frame;
        ASSERT_TRUE(ComputeViewFrame(warped, report.nXOff, report.nYOff, frame, &strError));
        SceneTruth truth;
        ASSERT_TRUE(RayCastScene("room", warped.GetCOP(), warped.GetP(), report.nXOff, report.nYOff,
                                 nWidth, nHeight, truth));
        const std::vector<double> truthDepth = TruthDepth(warped, truth, frame.axes[2]);
        long nBoth = 0, nClose = 0, nAgree = 0, nAgreeClose = 0, nSky = 0, nSkyAtInfinity = 0;
        for (int y = 0; y < nHeight; ++y)
            for (int x = 0; x < nWidth; ++x) {
                const size_t i = static_cast<size_t>(y) * nWidth + x;
                const PixelSample& s = imported.GetSamples()[i];
                const PixelSample& w = warped.GetSamples()[i];
                ASSERT_EQ(s.red, ColourToByte(w.red)) << x << "," << y;
                ASSERT_EQ(s.blue, ColourToByte(w.blue)) << x << "," << y;
                if (x == 0 || x == nWidth - 1 || y == 0 || y == nHeight - 1) {
                    // The imported ray of the pixel is the warped one in the frame, z = 1.
                    double ray[3], in[3];
                    GridRay(warped, report.nXOff, report.nYOff, x, y, ray);
                    GridRay(imported, 0, 0, x, y, in);
                    const double z = Dot(ray, frame.axes[2]);
                    for (int k = 0; k < 3; ++k)
                        ASSERT_NEAR(in[k], Dot(ray, frame.axes[k]) / z, 1e-12);
                }
                if (depth[i] == 0.0)
                    continue;
                // What was written comes back as disparity (float rounding).
                if (std::isinf(depth[i]))
                    ASSERT_EQ(s.disparity, 0.0);
                else
                    ASSERT_NEAR(s.disparity, 1.0 / depth[i], 1e-6 / depth[i]);
                if (!truth.mask[i]) {
                    ++nSky;
                    nSkyAtInfinity += std::isinf(depth[i]);
                    continue;
                }
                ++nBoth;
                nClose += std::fabs(depth[i] - truthDepth[i]) <= 0.01 * truthDepth[i];
                // Where the warp shows the surface the scene has there (the colours agree), the
                // depth is that surface's.
                const PixelSample& t = truth.samples[i];
                const int nDiff = std::max({std::abs(ColourToByte(w.red) - ColourToByte(t.red)),
                                            std::abs(ColourToByte(w.green) - ColourToByte(t.green)),
                                            std::abs(ColourToByte(w.blue) - ColourToByte(t.blue))});
                if (nDiff <= 8) {
                    ++nAgree;
                    nAgreeClose += std::fabs(depth[i] - truthDepth[i]) <= 0.01 * truthDepth[i];
                }
            }
        const double dShare = static_cast<double>(nClose) / nBoth;
        const double dAgreeShare = static_cast<double>(nAgreeClose) / nAgree;
        const double dSkyShare = static_cast<double>(nSkyAtInfinity) / nSky;
        std::printf("%s: %ld drawn on geometry, %.4f within 1 %% of the true depth; of the %ld "
                    "whose colour agrees with the scene's, %.4f; %ld on the sky, %.4f of them at "
                    "infinity\n",
                    move.pszName, nBoth, dShare, nAgree, dAgreeShare, nSky, dSkyShare);
        EXPECT_GT(nAgree, 25000);
        EXPECT_GE(dAgreeShare, 0.99);
        EXPECT_GE(dShare, 0.9);
        EXPECT_GE(dSkyShare, 0.85);
    }
}

// The round trip: the re-imported warp, moved back to where the source camera was, shows the
// source. With no rotation the frame's axes are the source camera's, so the back move is the
// source's centre in the frame, and the back warp's plane is the source's pixel grid shifted by
// the first warp's window offsets. Two resamplings blur the thin mortar lines and the checker
// edges: measured, 83.1 % of the positions within 8 levels and a mean difference of 3.6 levels
// per channel, where the same comparison one pixel off gives 5.1 to 9.2.
TEST(WarpedRgbd, ReimportWarpedBackShowsTheSource) {
    CRecordingSinks sinks;
    CScratchDir dir;
    CViewImage source;
    ASSERT_TRUE(BuildSceneImage("room", source));
    SceneFrame scene;
    ASSERT_TRUE(SceneReferenceFrame("room", 200, 200, scene));
    const double offset[3] = {0.25, 0.1, 0.3};
    double position[3];
    for (int k = 0; k < 3; ++k)
        position[k] = scene.cop[k] + offset[0] * scene.axes[0][k] + offset[1] * scene.axes[1][k] +
                      offset[2] * scene.axes[2][k];
    CWarpedImage warped(0, 0, 0, position, source);
    std::string strError;
    ASSERT_TRUE(WriteWarpedRgbd(warped, source, dir.File("w.png"), "", &strError)) << strError;
    CameraSidecar camera;
    ASSERT_TRUE(ReadCameraSidecar(dir.File("w.camera"), camera, strError)) << strError;
    EXPECT_EQ(camera.strDepth, "w.pfm");
    RgbdInput input;
    input.strColour = dir.File("w.png");
    input.strDepth = dir.File("w.pfm");
    input.intrinsics = camera.intrinsics;
    CViewImage imported;
    ImportReport imports;
    ASSERT_TRUE(ImportRgbd(input, imported, imports)) << imports.strError;

    ViewFrame frame;
    ASSERT_TRUE(ComputeViewFrame(warped, warped.GetWarpReport().nXOff, warped.GetWarpReport().nYOff,
                                 frame, &strError));
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(frame.axes[k][i], scene.axes[k][i], 1e-12);
    double back[3];
    for (int k = 0; k < 3; ++k) {
        const double toSource[3] = {source.GetCOP()[0] - frame.cop[0],
                                    source.GetCOP()[1] - frame.cop[1],
                                    source.GetCOP()[2] - frame.cop[2]};
        back[k] = Dot(toSource, frame.axes[k]);
        EXPECT_NEAR(back[k], -offset[k], 1e-12);
    }
    CWarpedImage returned(0, 0, 0, back, imported);
    const WarpReport& report = returned.GetWarpReport();
    // The imported grid starts at the warped window's corner, so back-plane position (X, Y) is
    // source pixel (X + nXOff, Y + nYOff) of the first warp.
    const int nShiftX = warped.GetWarpReport().nXOff, nShiftY = warped.GetWarpReport().nYOff;
    long nBoth = 0, nClose = 0;
    double dSum = 0.0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const int gx = x - nShiftX - report.nXOff, gy = y - nShiftY - report.nYOff;
            if (gx < 0 || gy < 0 || gx >= returned.GetWidth() || gy >= returned.GetHeight())
                continue;
            const PixelSample& r = returned.GetSamples()[gy * returned.GetWidth() + gx];
            const PixelSample& s = source.GetSamples()[y * 200 + x];
            // Positions the first warp left black come back black (and with the depth the
            // importer filled in): they show nothing of the source.
            if (std::max({ColourToByte(r.red), ColourToByte(r.green), ColourToByte(r.blue)}) < 12)
                continue;
            ++nBoth;
            const int nDiff = std::max({std::abs(ColourToByte(r.red) - ColourToByte(s.red)),
                                        std::abs(ColourToByte(r.green) - ColourToByte(s.green)),
                                        std::abs(ColourToByte(r.blue) - ColourToByte(s.blue))});
            nClose += nDiff <= 8;
            dSum += std::abs(ColourToByte(r.red) - ColourToByte(s.red)) +
                    std::abs(ColourToByte(r.green) - ColourToByte(s.green)) +
                    std::abs(ColourToByte(r.blue) - ColourToByte(s.blue));
        }
    const double dShare = static_cast<double>(nClose) / nBoth, dMean = dSum / (3.0 * nBoth);
    std::printf("back warp: %ld positions drawn, %.4f within 8 levels of the source, mean "
                "difference %.2f levels\n",
                nBoth, dShare, dMean);
    EXPECT_GT(nBoth, 36000);
    EXPECT_GE(dShare, 0.8);
    EXPECT_LE(dMean, 4.0);
}

// A failed interpolation stores the negated colour of vertex 1, which is a colour only for a
// black vertex (-0 in every channel, which no interpolation of non-negative colours gives).
// An imported view moved along a row makes many of them (every warped row lies on a sample
// row). There the depth is that vertex's own depth in the new camera, never the depth of a
// surface drawn before; everything with a colour has a depth, and what has none was not drawn.
TEST(WarpedRgbd, FailedInterpolationWithABlackVertexGetsTheVertexDepth) {
    CRecordingSinks sinks;
    CScratchDir dir;
    std::string strError;
    ASSERT_TRUE(WriteSceneRgbd("room", 60, 50, dir.File("c.png"), dir.File("d.pfm"),
                               dir.File("c.camera"), 1.0, &strError))
        << strError;
    SceneFrame scene;
    ASSERT_TRUE(SceneReferenceFrame("room", 60, 50, scene));
    RgbdInput input;
    input.strColour = dir.File("c.png");
    input.strDepth = dir.File("d.pfm");
    input.intrinsics = scene.intrinsics;
    CViewImage source;
    ImportReport imports;
    ASSERT_TRUE(ImportRgbd(input, source, imports)) << imports.strError;
    // Every seventh sample along a diagonal pattern black: a cell has at most one.
    std::vector<double> blackDepths;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x)
            if ((x + 2 * y) % 7 == 0) {
                PixelSample& s = source.GetSamples()[y * 60 + x];
                s.red = s.green = s.blue = 0.0;
                // The camera sits at the origin looking along +z; the move only shifts it.
                blackDepths.push_back(s.disparity > 0.0 ? 1.0 / s.disparity : kInf);
            }
    std::sort(blackDepths.begin(), blackDepths.end());
    const double position[3] = {0.2, 0.0, 0.0};
    CWarpedImage warped(0, 0, 0, position, source);
    std::vector<double> depth;
    WarpedDepthReport report;
    ASSERT_TRUE(ComputeWarpedDepth(warped, source, depth, &report, &strError)) << strError;
    EXPECT_EQ(report.nWarps, 3);
    long nFailed = 0;
    for (size_t i = 0; i < depth.size(); ++i) {
        const PixelSample& s = warped.GetSamples()[i];
        const bool bFailure =
            IsCleared(s) && std::signbit(s.red) && std::signbit(s.green) && std::signbit(s.blue);
        if (!IsCleared(s)) {
            ASSERT_GT(depth[i], 0.0) << i;
        } else if (bFailure) {
            ++nFailed;
            ASSERT_GT(depth[i], 0.0) << i;
            const auto it =
                std::lower_bound(blackDepths.begin(), blackDepths.end(), depth[i] * (1 - 1e-12));
            ASSERT_TRUE(it != blackDepths.end() &&
                        (*it == depth[i] || std::fabs(*it - depth[i]) <= 1e-12 * depth[i]))
                << i << ": " << depth[i];
        } else if (depth[i] == 0.0) {
            ASSERT_FALSE(std::signbit(s.red)) << i;
        }
    }
    std::printf("%ld positions stored by a failed interpolation of a black vertex\n", nFailed);
    EXPECT_EQ(report.nVertexDepth, nFailed);
    EXPECT_GT(nFailed, 20);
}

// A warp into colour bytes (as morrow-warp makes) writes the very files of the samples form: the
// colour image, the depth of what was drawn and the camera file.
TEST(WarpedRgbd, ColourGridWritesTheFilesOfTheSamplesForm) {
    CRecordingSinks sinks;
    CScratchDir dir;
    CViewImage source;
    ASSERT_TRUE(BuildSceneImage("room", source));
    const MoveCase moves[] = {
        {"free, turned", false, {10, 5, -3, 0.9, 2.3, -3.0}},
        {"focus", true, {-8, 12, 0, 0.8, 0, 0}},
    };
    for (const MoveCase& move : moves) {
        SCOPED_TRACE(move.pszName);
        double cop[3], P[3][3];
        if (move.bFocus)
            BuildFocusMoveCamera(move.values[0], move.values[1], move.values[2], move.values[3],
                                 source, cop, P);
        else
            BuildFreeMoveCamera(move.values[0], move.values[1], move.values[2], move.values + 3,
                                source, cop, P);
        const CWarpedImage samples(cop, P, source);
        const CWarpedImage colours(cop, P, source, EWarpGrid::Colours);
        ASSERT_NE(colours.GetColours(), nullptr);
        std::string strError;
        WarpedDepthReport fromSamples, fromColours;
        ASSERT_TRUE(WriteWarpedRgbd(samples, source, dir.File("s.png"), dir.File("s.pfm"),
                                    &strError, &fromSamples))
            << strError;
        ASSERT_TRUE(WriteWarpedRgbd(colours, source, dir.File("c.png"), dir.File("c.pfm"),
                                    &strError, &fromColours))
            << strError;
        EXPECT_EQ(ReadFileBytes(dir.File("s.png")), ReadFileBytes(dir.File("c.png")));
        EXPECT_EQ(ReadFileBytes(dir.File("s.pfm")), ReadFileBytes(dir.File("c.pfm")));
        std::string strCamera = ReadFileBytes(dir.File("s.camera"));
        ASSERT_NE(strCamera.find("depth s.pfm"), std::string::npos);
        strCamera.replace(strCamera.find("depth s.pfm"), 11, "depth c.pfm");
        EXPECT_EQ(strCamera, ReadFileBytes(dir.File("c.camera")));
        EXPECT_EQ(fromSamples.nKnown, fromColours.nKnown);
        EXPECT_EQ(fromSamples.nAtInfinity, fromColours.nAtInfinity);
        EXPECT_GT(fromColours.nKnown, 0);
    }
}

// Only a move of the source itself has a depth to give.
TEST(WarpedRgbd, RefusesWhatIsNoMoveOfTheSource) {
    CRecordingSinks sinks;
    CScratchDir dir;
    CViewImage room, spheres;
    ASSERT_TRUE(BuildSceneImage("room", room));
    ASSERT_TRUE(BuildSceneImage("spheres", 80, 60, spheres));
    const double position[3] = {0.9, 2.3, -3.0};
    CWarpedImage warped(0, 0, 0, position, room);
    std::vector<double> depth;
    std::string strError;
    EXPECT_FALSE(ComputeWarpedDepth(room, room, depth, nullptr, &strError));
    EXPECT_FALSE(ComputeWarpedDepth(warped, spheres, depth, nullptr, &strError));
    EXPECT_EQ(strError, "not a warped image of this source");
    const struct {
        std::string strColour, strDepth, strStart;
    } cases[] = {
        {dir.File("w.bmp"), "", dir.File("w.bmp") + ": the colour image"},
        {dir.File("w.png"), dir.File("w.png"), dir.File("w.png") + ": the depth of a warp"},
        {dir.File("w.png"), dir.File("d.tif"), dir.File("d.tif") + ": the depth of a warp"},
        {dir.File("w.png"), dir.File("w.camera"), dir.File("w.camera") + ": the depth of a warp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strColour + " " + c.strDepth);
        EXPECT_FALSE(WriteWarpedRgbd(warped, room, c.strColour, c.strDepth, &strError));
        EXPECT_EQ(strError.rfind(c.strStart, 0), 0u) << strError;
        EXPECT_EQ(ReadFileBytes(c.strColour), "");
        EXPECT_EQ(ReadFileBytes(dir.File("w.camera")), "");
    }
}

} // namespace

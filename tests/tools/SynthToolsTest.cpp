// morrow-warp's synthesis from several views, run as a user runs it: scenes written by
// morrow-scene, synthesized for a camera between their views and scored (--reference) against
// that camera's ray-cast picture; the seed raster kept where it was; bad combinations refused.
#include "Scene.h"
#include "image/ImageFiles.h"
#include "image/ViewImage.h"
#include "warp/Warp.h"
#include "warp/WarpedImage.h"

#include "TestSupport.h"
#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A number member of morrow-warp's JSON line; NaN when it is absent or null.
double JsonNumber(const std::string& strJson, const std::string& strKey) {
    const std::string strFind = "\"" + strKey + "\": ";
    const size_t nAt = strJson.find(strFind);
    if (nAt == std::string::npos)
        return NAN;
    const char* pszValue = strJson.c_str() + nAt + strFind.size();
    char* pEnd = nullptr;
    const double dValue = std::strtod(pszValue, &pEnd);
    return pEnd == pszValue ? NAN : dValue;
}

// The number of names in the JSON line's "views" list.
int ViewCount(const std::string& strJson) {
    const size_t nStart = strJson.find("\"views\": [");
    const size_t nEnd = strJson.find(']', nStart);
    if (nStart == std::string::npos || nEnd == std::string::npos)
        return 0;
    int nQuotes = 0;
    for (size_t i = nStart + 10; i < nEnd; ++i)
        nQuotes += strJson[i] == '"';
    return nQuotes / 2;
}

std::string Text(double dValue) {
    char sz[40];
    std::snprintf(sz, sizeof sz, "%.17g", dValue);
    return sz;
}

// The width and height a PNG file declares (its IHDR), or 0, 0.
void PngSize(const std::string& strBytes, int* pnWidth, int* pnHeight) {
    *pnWidth = *pnHeight = 0;
    if (strBytes.size() < 24 || strBytes.compare(12, 4, "IHDR") != 0)
        return;
    auto word = [&](size_t n) {
        int v = 0;
        for (size_t i = n; i < n + 4; ++i)
            v = v * 256 + static_cast<unsigned char>(strBytes[i]);
        return v;
    };
    *pnWidth = word(16);
    *pnHeight = word(20);
}

// The room ray-cast over the whole frame of a camera (plane columns 0..W-1, rows 0..H-1), as the
// picture that camera would capture, written as PNG.
void WriteTruth(const std::string& strPath, const double cop[3], const double P[3][3], int nWidth,
                int nHeight) {
    SceneTruth truth;
    ASSERT_TRUE(RayCastScene("room", cop, P, 0, 0, nWidth, nHeight, truth));
    CViewImage image;
    image.SetWidth(nWidth);
    image.SetHeight(nHeight);
    PixelSample* pSamples = new PixelSample[truth.samples.size()];
    std::copy(truth.samples.begin(), truth.samples.end(), pSamples);
    image.SetSamples(pSamples);
    ASSERT_TRUE(WritePng(image, strPath.c_str()));
}

RunResult SynthRun(const CScratchDir& dir, std::vector<std::string> sources,
                   const std::vector<std::string>& more) {
    sources.insert(sources.end(), more.begin(), more.end());
    return Warp(dir, sources);
}

// A row of three views of the room: view 2 synthesized from views 1 and 3, from view 1 alone, and
// with its holes left black, scored against view 2 itself, the picture its camera captures.
// Measured at 160 x 120 with a step of 0.3: 27.7 dB from both views, 21.1 dB from view 1 alone,
// 21.7 dB with the holes black. (What is left is mostly on the bricks' mortar and the checker's
// edges: the ray-cast pictures take one ray a pixel, so a line thinner than a pixel shows in one
// view and not in the next.)
TEST(SynthTools, ARowOfViewsSynthesizedBetweenItsOuterViewsScoresAgainstTheMiddleOne) {
    CScratchDir dir;
    const RunResult scene = Scene(
        dir, {"--size", "160", "120", "--views", "3", "--step", "0.3", "--out", dir.File("row")});
    ASSERT_EQ(scene.nExit, 0) << scene.strErr;
    // The views stand in the first one's frame: view 2 is 0.3 to its right.
    const std::vector<std::string> move = {
        "--free", "0", "0", "0", "0.3", "0", "0", "--reference", dir.File("row/view2.png"),
        "--json"};
    const std::string strFirst = dir.File("row/view1.png"), strThird = dir.File("row/view3.png");

    std::vector<std::string> both = move;
    both.insert(both.end(), {"-o", dir.File("mid.png"), "--error-image", dir.File("err.png")});
    const RunResult two = SynthRun(dir, {strFirst, strThird}, both);
    ASSERT_EQ(two.nExit, 0) << two.strErr;
    std::vector<std::string> holes = move;
    holes.insert(holes.end(), {"-o", dir.File("holes.png"), "--holes"});
    const RunResult black = SynthRun(dir, {strFirst, strThird}, holes);
    ASSERT_EQ(black.nExit, 0) << black.strErr;
    std::vector<std::string> alone = move;
    alone.insert(alone.end(), {"-o", dir.File("one.png")});
    const RunResult one = SynthRun(dir, {strFirst}, alone);
    ASSERT_EQ(one.nExit, 0) << one.strErr;

    const double dTwo = JsonNumber(two.strOut, "psnr"), dOne = JsonNumber(one.strOut, "psnr");
    const double dBlack = JsonNumber(black.strOut, "psnr");
    std::printf("row of views, view 2: %.3f dB from views 1 and 3 (drawn %.3f dB, SSIM %.4f, "
                "coverage %.4f), %.3f dB from view 1, %.3f dB with holes black\n",
                dTwo, JsonNumber(two.strOut, "psnr_drawn"), JsonNumber(two.strOut, "ssim"),
                JsonNumber(two.strOut, "coverage"), dOne, dBlack);
    EXPECT_GE(dTwo, 26.5) << two.strOut;
    EXPECT_GT(dTwo, dOne + 3.0) << "the second view fills what the first never saw";
    EXPECT_GT(dTwo, dBlack) << "the fill is better than black";
    EXPECT_NE(two.strOut.find("\"raster\": \"synth\""), std::string::npos) << two.strOut;
    EXPECT_NE(two.strOut.find("\"filled\": true"), std::string::npos);
    EXPECT_NE(black.strOut.find("\"filled\": false"), std::string::npos) << black.strOut;
    EXPECT_GT(JsonNumber(black.strOut, "holes"), 0.0);
    // The coverage counts what a view saw, so it does not change with the fill.
    EXPECT_EQ(JsonNumber(two.strOut, "coverage"), JsonNumber(black.strOut, "coverage"));
    EXPECT_GT(JsonNumber(two.strOut, "coverage"), JsonNumber(one.strOut, "coverage"));

    // The error image: the frame's size and the legend beneath it.
    int nWidth = 0, nHeight = 0;
    PngSize(ReadFileBytes(dir.File("err.png")), &nWidth, &nHeight);
    EXPECT_EQ(nWidth, 160);
    EXPECT_EQ(nHeight, 120 + 37);
}

// A stereo folder from morrow-scene holds both disparities, so it opens as two views; the view
// half way between them is scored against the room ray-cast from there. --one-view keeps the
// left one; the result written as RGB-D reads again. Measured at 160 x 120: 27.0 dB from both
// views, 22.9 dB from the left one.
TEST(SynthTools, AStereoFolderWithBothDisparitiesIsTwoViews) {
    CScratchDir dir;
    ASSERT_EQ(Scene(dir, {"--size", "160", "120", "--stereo", dir.File("pair")}).nExit, 0);
    CViewImage room;
    ASSERT_TRUE(BuildSceneImage("room", 160, 120, room));
    SceneFrame frame;
    ASSERT_TRUE(SceneReferenceFrame("room", 160, 120, frame));
    double centre[3];
    for (int k = 0; k < 3; ++k)
        centre[k] = frame.cop[k] + 0.15 * frame.axes[0][k];
    WriteTruth(dir.File("truth.png"), centre, room.GetP(), 160, 120);
    const std::vector<std::string> move = {
        dir.File("pair"),      "--free", "0", "0", "0", "0.15", "0", "0", "--reference",
        dir.File("truth.png"), "--json"};
    std::vector<std::string> args = move;
    args.insert(args.end(), {"-o", dir.File("mid.png"), "--rgbd-out", dir.File("mid-rgbd.png")});
    const RunResult two = Warp(dir, args);
    ASSERT_EQ(two.nExit, 0) << two.strErr;
    args = move;
    args.insert(args.end(), {"-o", dir.File("left.png"), "--one-view"});
    const RunResult one = Warp(dir, args);
    ASSERT_EQ(one.nExit, 0) << one.strErr;
    const double dTwo = JsonNumber(two.strOut, "psnr"), dOne = JsonNumber(one.strOut, "psnr");
    std::printf("stereo folder, half way: %.3f dB from both views, %.3f dB from the left one\n",
                dTwo, dOne);
    EXPECT_GE(dTwo, 26.0) << two.strOut;
    EXPECT_GT(dTwo, dOne + 2.0);
    EXPECT_EQ(ViewCount(two.strOut), 2) << two.strOut;
    EXPECT_EQ(ViewCount(one.strOut), 1) << one.strOut;

    EXPECT_EQ(ReadFileBytes(dir.File("mid-rgbd.png")), ReadFileBytes(dir.File("mid.png")));
    const RunResult again =
        Warp(dir, {dir.File("mid-rgbd.png"), "--source", "-o", dir.File("again.png")});
    ASSERT_EQ(again.nExit, 0) << again.strErr;
    EXPECT_EQ(ReadFileBytes(dir.File("again.png")), ReadFileBytes(dir.File("mid.png")));
}

// A data file stays on the seed raster: the same bytes with a score asked for as without, and
// the same as the warp in the core.
TEST(SynthTools, ADataFileKeepsTheSeedRasterAndItsBytes) {
    CScratchDir dir;
    ASSERT_EQ(Scene(dir, {"-o", dir.File("room.txt")}).nExit, 0);
    CViewImage data;
    ASSERT_TRUE(BuildSceneImage("room", data));
    SceneFrame frame;
    ASSERT_TRUE(SceneReferenceFrame("room", 200, 200, frame));
    double position[3];
    for (int k = 0; k < 3; ++k)
        position[k] = frame.cop[k] + 0.3 * frame.axes[0][k];
    double cop[3], P[3][3];
    BuildFreeMoveCamera(0, 0, 0, position, data, cop, P);
    WriteTruth(dir.File("truth.png"), cop, P, 200, 200);
    const std::vector<std::string> move = {
        dir.File("room.txt"), "--free",         "0", "0", "0", Text(position[0]),
        Text(position[1]),    Text(position[2])};
    std::vector<std::string> plain = move, scored = move;
    plain.insert(plain.end(), {"-o", dir.File("plain.bmp"), "--json"});
    scored.insert(scored.end(),
                  {"-o", dir.File("scored.bmp"), "--reference", dir.File("truth.png"), "--json"});
    const RunResult a = Warp(dir, plain), b = Warp(dir, scored);
    ASSERT_EQ(a.nExit, 0) << a.strErr;
    ASSERT_EQ(b.nExit, 0) << b.strErr;
    CWarpedImage warped(0, 0, 0, position, data);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(warped.EncodeBmp(bytes));
    EXPECT_EQ(ReadFileBytes(dir.File("plain.bmp")), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(ReadFileBytes(dir.File("scored.bmp")), ReadFileBytes(dir.File("plain.bmp")));
    EXPECT_EQ(a.strOut.find("raster"), std::string::npos) << a.strOut;
    std::printf("data file, seed raster: %.3f dB, %.3f dB over the %.4f drawn\n",
                JsonNumber(b.strOut, "psnr"), JsonNumber(b.strOut, "psnr_drawn"),
                JsonNumber(b.strOut, "coverage"));
    EXPECT_GT(JsonNumber(b.strOut, "psnr"), 15.0) << b.strOut;
    EXPECT_LT(JsonNumber(b.strOut, "coverage"), 1.0) << "disocclusions are not drawn";
}

// Combinations that cannot work are refused with one line naming the fault, and nothing is
// written.
TEST(SynthTools, BadCombinationsAreRefused) {
    CScratchDir dir;
    ASSERT_EQ(Scene(dir, {"--size", "40", "30", "--stereo", dir.File("pair")}).nExit, 0);
    ASSERT_EQ(Scene(dir, {"-o", dir.File("room.txt")}).nExit, 0);
    ASSERT_EQ(
        Scene(dir, {"--size", "20", "10", "--rgbd", dir.File("small.png"), dir.File("small.pfm")})
            .nExit,
        0);
    const std::string strOut = dir.File("out.png");
    const struct {
        std::vector<std::string> args;
        int nExit;
        std::string strLine; // the start of stderr, after "morrow-warp: "
    } cases[] = {
        {{dir.File("pair"), "--raster", "seed"}, 1, "the seed raster warps one view"},
        {{dir.File("pair"), "--raster", "fast"}, 1, "--raster needs seed or synth"},
        {{dir.File("pair"), "--reference", dir.File("small.png")},
         2,
         dir.File("small.png") + ": 20 x 10, but the captured image"},
        {{dir.File("pair"), "--reference", dir.File("missing.png")}, 2, dir.File("missing.png")},
        {{dir.File("pair"), "--error-image", dir.File("e.png")},
         1,
         "--error-image goes with --reference"},
        {{dir.File("pair"), "--reference", dir.File("small.png"), "--error-image",
          dir.File("small.png")},
         1,
         "--error-image " + dir.File("small.png") + " would overwrite an input"},
        {{dir.File("pair"), "--reference", dir.File("small.png"), "--error-image",
          dir.File("e.gif")},
         1,
         "--error-image " + dir.File("e.gif") + ": a .png"},
        {{dir.File("room.txt"), dir.File("pair")}, 1, "more than one source"},
        {{dir.File("small.png"), dir.File("pair"), "--depth", dir.File("small.pfm")},
         1,
         "--depth, --intrinsics, --depth-scale and --camera FILE go with a single"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strLine);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--free", "0", "0", "0", "0.1", "0", "0", "-o", strOut});
        const RunResult result = Warp(dir, args);
        EXPECT_EQ(result.nExit, c.nExit) << result.strErr;
        EXPECT_EQ(result.strErr.rfind("morrow-warp: " + c.strLine, 0), 0u) << result.strErr;
        EXPECT_EQ(ReadFileBytes(strOut), "");
        EXPECT_EQ(ReadFileBytes(dir.File("e.png")), "");
    }
    const RunResult hint = Warp(dir, {dir.File("pair"), "--free", "0", "0", "0", "0.1", "0", "0",
                                      "--hint", "--reference", dir.File("small.png")});
    EXPECT_EQ(hint.nExit, 1);
    EXPECT_NE(hint.strErr.find("--reference scores the image of"), std::string::npos);
}

} // namespace

// The physical check of the whole pipeline: a warped image against the same scene ray-cast
// directly from the moved camera over exactly the window of the warped image.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Scene.h"
#include "TestSupport.h"
#include "warp/WarpedImage.h"

namespace {

struct TruthFigures {
    int nGeometry = 0;     // truth pixels that see geometry the source saw too
    double dCoverage = 0;  // share of them that the warp coloured
    double dSeenError = 0; // mean absolute colour difference (0..255) over those covered
    double dMeanError = 0; // the same over every pixel the warp coloured (sky included)
    double dWrong = 0;     // share of the covered seen pixels that show another surface
};

// Solves [a b c] s = v for the source camera (Cramer's rule is plenty for a test).
bool ProjectIntoSource(const CViewImage& source, const double world[3], double* u, double* v,
                       double* t) {
    const double(*P)[3] = source.GetP();
    const double d[3] = {world[0] - source.GetCOP()[0], world[1] - source.GetCOP()[1],
                         world[2] - source.GetCOP()[2]};
    auto det = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double dDet = det(P);
    double s[3];
    for (int k = 0; k < 3; ++k) {
        double m[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i][j] = j == k ? d[i] : P[i][j];
        s[k] = det(m) / dDet;
    }
    if (!(s[2] > 0.0))
        return false;
    *u = s[0] / s[2];
    *v = s[1] / s[2];
    *t = s[2];
    return true;
}

// Where the truth sees a surface point that the source image shows too (inside its picture
// and not hidden there), the warp must have put that point: disocclusions, which this warp
// cannot know, and parts outside the source's view are left out of the coverage.
TruthFigures Compare(const CViewImage& source, const CViewImage& warped, const SceneTruth& truth) {
    TruthFigures figures;
    const WarpReport& report = warped.GetWarpReport();
    const double* pCOP = warped.GetCOP();
    const double(*P)[3] = warped.GetP();
    int nCovered = 0, nColoured = 0, nWrong = 0;
    double dSeenSum = 0.0, dErrorSum = 0.0;
    for (int row = 0; row < truth.nHeight; ++row) {
        for (int col = 0; col < truth.nWidth; ++col) {
            const int i = row * truth.nWidth + col;
            const PixelSample& w = warped.GetSamples()[i];
            const PixelSample& t = truth.samples[i];
            const bool bColoured = w.red != 0.0 || w.green != 0.0 || w.blue != 0.0;
            const double dError = (std::fabs(w.red - t.red) + std::fabs(w.green - t.green) +
                                   std::fabs(w.blue - t.blue)) /
                                  3.0;
            if (bColoured) {
                ++nColoured;
                dErrorSum += dError;
            }
            if (!truth.mask[i] || !(t.disparity > 0.0))
                continue;
            const double X = col + report.nXOff, Y = row + report.nYOff;
            const double dT = 1.0 / t.disparity;
            double world[3];
            for (int k = 0; k < 3; ++k)
                world[k] = pCOP[k] + dT * (X * P[k][0] + Y * P[k][1] + P[k][2]);
            double u, v, dSourceT;
            if (!ProjectIntoSource(source, world, &u, &v, &dSourceT))
                continue;
            if (!(u >= 0.0 && u <= 199.0 && v >= 0.0 && v <= 199.0))
                continue;
            const PixelSample& s = source.GetSamples()[int(v + 0.5) * 200 + int(u + 0.5)];
            // Hidden in the source: the nearest source pixel sees something clearly nearer.
            if (!(s.disparity > 0.0) || 1.0 / s.disparity < dSourceT * 0.95)
                continue;
            ++figures.nGeometry;
            if (bColoured) {
                ++nCovered;
                dSeenSum += dError;
                nWrong += dError > 48.0;
            }
        }
    }
    figures.dCoverage = figures.nGeometry ? double(nCovered) / figures.nGeometry : 1.0;
    figures.dSeenError = nCovered ? dSeenSum / nCovered : 0.0;
    figures.dWrong = nCovered ? double(nWrong) / nCovered : 0.0;
    figures.dMeanError = nColoured ? dErrorSum / nColoured : 0.0;
    return figures;
}

// Thresholds. The warp has no depth test and fills no holes; what it cannot know is left out
// of the coverage (parts outside the source picture, surfaces hidden in the source), and what
// is left must be drawn: at least 98 % of it, the rest being single pixels along the picture's
// edge and along silhouettes. Colour: the source is point-sampled, the warp interpolates
// between its pixels, so texture edges (checkers, bricks, mortar) differ by up to a full
// contrast step where the truth samples the other side of an edge; that puts 2 to 7 % of the
// pixels beyond 48 of 255 and the mean at 1.5 to 8.5 for correct moves. A flipped baseline
// gives means of 11 to 75, a reversed visiting order 30 and 29 % wrong pixels on the move
// to the far side of the room. The shrinking focus move of 1.2 on the deep "spheres" scene
// drops every triangle of the near floor (its sides shrink below half a pixel), which the
// algorithm does by design, and aliases the far checker field: it has a threshold of its own.
struct Limits {
    double dMinCoverage = 0.98;
    double dMaxSeenError = 10.0;
    double dMaxWrong = 0.08;
    double dMaxMeanError = 15.0;
};

struct MoveCase {
    const char* pszName;
    bool bFocus;
    double rx, ry, rz;
    double a, b, c; // free: offset of the new centre from the source's; focus: a is the zoom
    Limits spheres; // the room always has the default limits
};

const Limits kShrinking{0.6, 20.0, 0.2, 15.0};

const MoveCase kMoves[] = {
    {"x +0.15", false, 0, 0, 0, 0.15, 0, 0, {}},
    {"x -0.15", false, 0, 0, 0, -0.15, 0, 0, {}},
    {"y +0.15", false, 0, 0, 0, 0, 0.15, 0, {}},
    {"z +0.3", false, 0, 0, 0, 0, 0, 0.3, {}},
    {"z -0.3", false, 0, 0, 0, 0, 0, -0.3, {}},
    {"rot y 3", false, 0, 3, 0, 0, 0, 0, {}},
    {"rot x 2 z 3", false, 2, 0, 3, 0.05, 0, 0, {}},
    {"focus 0.8", true, 0, 0, 0, 0.8, 0, 0, {}},
    {"focus 1.2", true, 0, 0, 0, 1.2, 0, 0, kShrinking},
    {"focus 0.8 rot y 4", true, 0, 4, 0, 0.8, 0, 0, {}},
    {"focus 1 rot x 3", true, 3, 0, 0, 1.0, 0, 0, {}},
    {"focus -1 (far side)", true, 0, 0, 0, -1.0, 0, 0, {}},
};

TEST(GroundTruth, WarpMatchesTheRayCastScene) {
    for (const std::string& strPreset : ScenePresetNames()) {
        CViewImage source;
        ASSERT_TRUE(BuildSceneImage(strPreset, source));
        for (const MoveCase& m : kMoves) {
            SCOPED_TRACE(strPreset + ": " + m.pszName);
            CRecordingSinks sinks;
            std::unique_ptr<CViewImage> pWarped;
            if (m.bFocus) {
                pWarped = std::make_unique<CWarpedImage>(m.rx, m.ry, m.rz, m.a, source);
            } else {
                const double pos[3] = {source.GetCOP()[0] + m.a, source.GetCOP()[1] + m.b,
                                       source.GetCOP()[2] + m.c};
                pWarped = std::make_unique<CWarpedImage>(m.rx, m.ry, m.rz, pos, source);
            }
            const WarpReport& r = pWarped->GetWarpReport();
            SceneTruth truth;
            ASSERT_TRUE(RayCastScene(strPreset, pWarped->GetCOP(), pWarped->GetP(), r.nXOff,
                                     r.nYOff, pWarped->GetWidth(), pWarped->GetHeight(), truth));
            ASSERT_EQ(truth.nWidth, pWarped->GetWidth());
            ASSERT_EQ(truth.nHeight, pWarped->GetHeight());
            const TruthFigures f = Compare(source, *pWarped, truth);
            std::printf("%-8s %-20s zone %3d %4d x %-4d seen %7d coverage %.4f error %5.2f "
                        "wrong %.4f all %5.2f\n",
                        strPreset.c_str(), m.pszName, r.nZone, pWarped->GetWidth(),
                        pWarped->GetHeight(), f.nGeometry, f.dCoverage, f.dSeenError, f.dWrong,
                        f.dMeanError);
            const Limits limits = strPreset == "spheres" ? m.spheres : Limits{};
            EXPECT_GE(f.dCoverage, limits.dMinCoverage);
            EXPECT_LE(f.dSeenError, limits.dMaxSeenError);
            EXPECT_LE(f.dWrong, limits.dMaxWrong);
            EXPECT_LE(f.dMeanError, limits.dMaxMeanError);
            // Pure rotations, and moves within the plane of a and b (x moves of the level
            // "spheres" camera), take the order of an epipole at infinity after the assertion.
            EXPECT_EQ(sinks.AssertionCount(), r.bDegenerate ? 1 : 0);
        }
    }
}

} // namespace

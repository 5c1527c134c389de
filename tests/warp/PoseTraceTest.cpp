// The free-move numbers of a camera read back from its matrix, and the recorded line that
// morrow-warp --path reads: the numbers build the camera again to rounding, the line reads back
// bit for bit, and cameras that are no turn of the source are refused.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "WarpFixture.h"
#include "warp/PoseTrace.h"
#include "warp/Warp.h"

TEST(PoseTraceTest, FreeMoveNumbersBuildTheCameraAgain) {
    const std::unique_ptr<CViewImage> pSource = MakeSourceImage();
    const double moves[][6] = {{0, 0, 0, 0, 0, 0},       {10, -20, 30, 1, 2, -3},
                               {-170, 45, 179, 5, 0, 0}, {0, 90, 0, 0, 0, 1},
                               {25, -90, 0, 0, 0, 0},    {0.001, 0.002, -0.003, 0.5, 0.5, 0.5},
                               {100, 80, -100, -7, 3, 2}};
    for (const auto& move : moves) {
        double cop[3], P[3][3];
        BuildFreeMoveCamera(move[0], move[1], move[2], move + 3, *pSource, cop, P);
        double values[6];
        ASSERT_TRUE(FreeMoveOfCamera(*pSource, cop, P, values)) << move[0] << " " << move[1];
        double cop2[3], P2[3][3];
        BuildPoseTraceCamera(EPoseLayout::FreeMove, values, *pSource, cop2, P2);
        EXPECT_EQ(std::memcmp(cop, cop2, sizeof cop), 0);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(P2[r][c], P[r][c], 1e-9 * (1.0 + std::fabs(P[r][c])))
                    << move[0] << " " << move[1] << " " << move[2] << " at " << r << c;

        // The line reads back as the same doubles, and a camera built from it reads back to the
        // same numbers' camera again (a recording of a played recording is the same file).
        PoseTrace trace;
        std::string strError;
        ASSERT_TRUE(ParsePoseTrace(std::string(kFreeMoveTraceHeader) + "\n" +
                                       FormatPoseTraceRow(values) + "\n",
                                   "rec.csv", trace, strError))
            << strError;
        ASSERT_EQ(trace.rows.size(), 1u);
        EXPECT_EQ(std::memcmp(trace.rows[0].values, values, sizeof values), 0);
    }
}

TEST(PoseTraceTest, CamerasThatAreNoTurnOfTheSourceAreRefused) {
    const std::unique_ptr<CViewImage> pSource = MakeSourceImage();
    const double position[3] = {0, 0, 0};
    double cop[3], P[3][3];
    BuildFreeMoveCamera(5, 5, 5, position, *pSource, cop, P);
    struct Case {
        const char* pszName;
        int nRow, nColumn;
        double dFactor;
    } cases[] = {{"zoomed", -1, -1, 1.01}, {"skewed", 0, 1, 0.0}, {"mirrored", 0, 0, -1.0}};
    for (const Case& test : cases) {
        double Q[3][3];
        std::memcpy(Q, P, sizeof Q);
        if (test.nRow < 0) {
            for (auto& row : Q)
                for (double& d : row)
                    d *= test.dFactor;
        } else if (test.dFactor == 0.0) {
            for (int r = 0; r < 3; ++r)
                Q[r][test.nColumn] += 0.05 * Q[r][0];
        } else {
            for (int r = 0; r < 3; ++r)
                Q[r][0] *= test.dFactor;
        }
        double values[6];
        EXPECT_FALSE(FreeMoveOfCamera(*pSource, cop, Q, values)) << test.pszName;
    }
}

// A warp filled chunk by chunk: the provisional limit below which chunks are filled before the
// whole cost is known, and the budget over which a move draws nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Scene.h"
#include "TestSupport.h"
#include "warp/ParallelWarp.h"
#include "warp/Warp.h"
#include "warp/WarpedImage.h"

namespace {

// What a warp leaves: its colour bytes, its messages, whether it was too costly and its cost.
struct WarpOutcome {
    std::vector<unsigned char> bytes;
    std::vector<std::string> messages;
    bool bTooCostly = false;
    long long nCost = 0;
};

bool operator==(const WarpOutcome& a, const WarpOutcome& b) {
    return a.bytes == b.bytes && a.messages == b.messages && a.bTooCostly == b.bTooCostly;
}

// The warp of a pose into colour bytes: the whole warp, or (nWidth > 0) the window of the plane
// at nX0, nY0 with magenta where nothing was drawn.
WarpOutcome WarpPose(const CViewImage& source, const double cop[3], const double P[3][3], int nX0,
                     int nY0, int nWidth, int nHeight, const WarpOptions& options) {
    CRecordingSinks sinks;
    std::unique_ptr<CViewImage> pImage;
    if (nWidth > 0)
        pImage =
            std::make_unique<CWarpedImage>(cop, P, source, nX0, nY0, nWidth, nHeight,
                                           EWarpGrid::Colours, ByteColour{255, 0, 255}, &options);
    else
        pImage = std::make_unique<CWarpedImage>(cop, P, source, EWarpGrid::Colours, &options);
    WarpOutcome outcome;
    const unsigned char* pBytes = pImage->GetColours();
    outcome.bytes.assign(pBytes, pBytes + size_t(pImage->GetWidth()) * pImage->GetHeight() * 3);
    for (const WarpReport::Message& message : pImage->GetWarpReport().messages)
        outcome.messages.push_back(message.strText + " x" + std::to_string(message.nCount));
    outcome.bTooCostly = pImage->GetWarpReport().bTooCostly;
    outcome.nCost = pImage->GetWarpReport().nCost;
    return outcome;
}

// A warp into a cleared grid fills its chunks as it goes until the cost passes the provisional
// limit; then it counts the cost of the chunks it has not filled and fills them only within the
// budget, giving the cleared grid back otherwise. Whatever the limit and the number of threads,
// the bytes and the messages are those of the warp filled as it goes, and a move over the
// budget (by one unit) draws nothing, even when most of it had been filled.
TEST(ChunkedWarp, ProvisionalLimitAndBudgetDecideOnlyWhetherTheMoveIsDrawn) {
    CViewImage source;
    ASSERT_TRUE(BuildSceneImage(ScenePresetNames().front(), 160, 120, source));
    struct Case {
        const char* pszName;
        bool bFocus;
        double values[4];
        int nX0, nY0, nWidth, nHeight; // nWidth 0: the whole warp
    };
    const Case cases[] = {
        {"free step, whole", false, {1.0, -2.0, 0.15, 0.1}, 0, 0, 0, 0},
        {"magnifying focus, whole", true, {0.0, 2.0, 0.0, 0.4}, 0, 0, 0, 0},
        {"magnifying focus, window", true, {0.0, 2.0, 0.0, 0.4}, 20, -10, 90, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        double cop[3], P[3][3];
        if (c.bFocus) {
            BuildFocusMoveCamera(c.values[0], c.values[1], c.values[2], c.values[3], source, cop,
                                 P);
        } else {
            const double* pCop = source.GetCOP();
            const double position[3] = {pCop[0] + c.values[2], pCop[1], pCop[2] + c.values[3]};
            BuildFreeMoveCamera(c.values[0], c.values[1], 0.0, position, source, cop, P);
        }
        auto warp = [&](const WarpOptions& options) {
            return WarpPose(source, cop, P, c.nX0, c.nY0, c.nWidth, c.nHeight, options);
        };
        const WarpOutcome drawn = warp(WarpOptions{1, 0, 0});
        const long long nCost = drawn.nCost;
        ASSERT_GT(nCost, 1000);
        ASSERT_FALSE(drawn.bTooCostly);
        // Over the budget with nothing filled first: the cleared grid.
        const WarpOutcome refused = warp(WarpOptions{1, 1, 1});
        ASSERT_TRUE(refused.bTooCostly);
        ASSERT_NE(refused.bytes, drawn.bytes);
        for (unsigned nThreads : {1u, 2u, 3u}) {
            for (long long nProvisional : {1LL, nCost / 3, nCost - 1, nCost, 0LL}) {
                SCOPED_TRACE(std::to_string(nThreads) + " threads, provisional limit " +
                             std::to_string(nProvisional));
                const WarpOutcome within = warp(WarpOptions{nThreads, 0, nProvisional});
                EXPECT_TRUE(within == drawn);
                EXPECT_EQ(within.nCost, nCost);
                EXPECT_TRUE(warp(WarpOptions{nThreads, nCost, nProvisional}) == drawn);
                const WarpOutcome over = warp(WarpOptions{nThreads, nCost - 1, nProvisional});
                EXPECT_TRUE(over.bytes == refused.bytes);
                EXPECT_TRUE(over.bTooCostly);
                EXPECT_EQ(over.nCost, nCost);
            }
        }
    }
}

} // namespace

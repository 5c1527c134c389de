// The whole warp of sources of any width and height (the strips of four columns end part-way
// for three of every four widths) against the same sheets drawn triangle by triangle through
// WarpTriangle, forward, on one thread: the same samples and the same "Too TINY" count, on one,
// two and three threads.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Scene.h"
#include "TestSupport.h"
#include "WarpFixture.h"
#include "warp/Sheets.h"
#include "warp/Warp.h"
#include "warp/WarpedImage.h"

namespace {

std::int64_t TinyCount(const std::vector<WarpReport::Message>& messages) {
    std::int64_t n = 0;
    for (const WarpReport::Message& m : messages)
        if (m.strText == "Too TINY")
            n += m.nCount;
    return n;
}

TEST(AnySizeWarp, WholeWarpIsTheSheetsDrawnTriangleByTriangle) {
    struct Size {
        int nWidth, nHeight;
    };
    // Widths of every remainder by four, and a source of a handful of pixels.
    const Size kSizes[] = {{203, 91}, {202, 60}, {201, 75}, {200, 47}, {7, 5}};
    struct Move {
        const char* pszName;
        bool bFocus;
        double rx, ry, rz, a, b, c;
    };
    const Move kMoves[] = {
        {"free small step", false, 1.0, -2.0, 0.0, 0.15, 0.05, 0.1},
        {"focus 0.3 magnifying", true, 0.0, 2.0, 0.0, 0.3, 0, 0},
        {"focus -1, the scene behind", true, 0.0, 0.0, 0.0, -1.0, 0, 0},
        {"into the scene", false, 0.0, 0.0, 0.0, 0.0, 0.0, 6.0},
    };
    CRecordingSinks sinks;
    for (const Size& size : kSizes) {
        CViewImage source;
        ASSERT_TRUE(BuildSceneImage(ScenePresetNames().front(), size.nWidth, size.nHeight, source));
        for (const Move& move : kMoves) {
            SCOPED_TRACE(std::to_string(size.nWidth) + " x " + std::to_string(size.nHeight) + ", " +
                         move.pszName);
            double cop[3], P[3][3];
            if (move.bFocus) {
                BuildFocusMoveCamera(move.rx, move.ry, move.rz, move.a, source, cop, P);
            } else {
                const double* c = source.GetCOP();
                const double position[3] = {c[0] + move.a, c[1] + move.b, c[2] + move.c};
                BuildFreeMoveCamera(move.rx, move.ry, move.rz, position, source, cop, P);
            }
            // The reference: every triangle of the zone's sheets, in order, on its own.
            WarpOptions options;
            options.nThreads = 1;
            const CWarpedImage layout(cop, P, source, EWarpGrid::Samples, &options);
            const WarpReport& report = layout.GetWarpReport();
            std::unique_ptr<CWarpedImage> pPlain =
                MakeTarget(cop, P, layout.GetWidth(), layout.GetHeight());
            WarpSheet sheets[4];
            const int nSheets = ZoneSheets(report.nZone, report.nEx, report.nEy, size.nWidth - 1,
                                           size.nHeight - 1, sheets);
            sinks.messages.clear();
            for (int i = 0; i < nSheets; ++i)
                RunSheet(sheets[i], [&](int x1, int y1, int x2, int y2, int x3, int y3) {
                    pPlain->WarpTriangle(x1, y1, x2, y2, x3, y3, report.nXOff, report.nYOff,
                                         source);
                });
            std::int64_t nPlainTiny = 0;
            for (const std::string& strText : sinks.messages)
                nPlainTiny += strText == "Too TINY";
            for (unsigned nThreads : {1u, 2u, 3u}) {
                SCOPED_TRACE(std::to_string(nThreads) + " threads");
                options.nThreads = nThreads;
                const CWarpedImage warped(cop, P, source, EWarpGrid::Samples, &options);
                ASSERT_EQ(warped.GetWidth(), pPlain->GetWidth());
                ASSERT_EQ(warped.GetHeight(), pPlain->GetHeight());
                EXPECT_EQ(std::memcmp(warped.GetSamples(), pPlain->GetSamples(),
                                      sizeof(PixelSample) * warped.GetWidth() * warped.GetHeight()),
                          0);
                EXPECT_EQ(TinyCount(warped.GetWarpReport().messages), nPlainTiny);
            }
        }
    }
}

} // namespace

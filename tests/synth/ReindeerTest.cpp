// Views 2, 3 and 4 of the reindeer scene synthesized from views 1 and 5, scored over the whole
// captured image; skipped when the shared data is not beside the clone.
#include <gtest/gtest.h>

#include <memory>

#include "ReindeerData.h"
#include "TestSupport.h"
#include "image/ViewImage.h"
#include "warp/Warp.h"

namespace {

TEST(ReindeerTest, InBetweenViewsScore) {
    const std::string strFolder = ReindeerFolder();
    // A missing data folder skips the test instead of failing it.
    if (strFolder.empty())
        GTEST_SKIP() << "no ../shared/data/multiview/reindeer beside the source tree";
    // The scratch folder receives the depth maps that LoadReindeerViews writes.
    const CScratchDir scratch;
    const std::string strScratch = scratch.Path();
    std::unique_ptr<CViewImage> pView1, pView5;
    std::string strError;
    ASSERT_TRUE(LoadReindeerViews(strFolder, strScratch, pView1, pView5, strError)) << strError;
    const std::vector<const CViewImage*> views = {pView1.get(), pView5.get()};
    // Minimum PSNR for views 2, 3 and 4 in turn, indexed by k-2.
    const double minimum[3] = {35.0, 34.5, 34.0};
    for (int k = 2; k <= 4; ++k) {
        SCOPED_TRACE(k);
        // View 1 sits at 0 and view 5 at 4, so view k sits at x = k-1.
        const double position[3] = {k - 1.0, 0.0, 0.0};
        double cop[3], P[3][3];
        BuildFreeMoveCamera(0.0, 0.0, 0.0, position, *pView1, cop, P);
        int x0, y0, w, h;
        ASSERT_TRUE(ComputeSynthWindow(views, cop, P, &x0, &y0, &w, &h));
        SynthImage image;
        SynthReport report;
        ASSERT_TRUE(Synthesize(views, cop, P, x0, y0, w, h, SynthOptions(), image, report));
        RgbPicture truth;
        ASSERT_TRUE(ReadRgbPicture(strFolder + "/view" + std::to_string(k) + ".png", truth));
        // Window positions off the frame are dropped, and frame positions the window misses stay
        // black and lower the score.
        const RgbPicture placed = PlaceInFrame(image, x0, y0, truth.nWidth, truth.nHeight);
        EXPECT_GE(WholePsnr(placed, truth), minimum[k - 2]);
    }
}

} // namespace

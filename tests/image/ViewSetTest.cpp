// Several views in one world: a stereo folder with both disparities opens as two views whose
// points agree, an option keeps the first; colour images with camera files stand where their
// poses say, relative to the first view; a data file stays a single view.
#include "image/ViewSet.h"
#include "image/ImageCodec.h"
#include "image/RgbdImport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

void WritePicture(const std::string& strPath, ImageFormat eFormat, const PixelView& view) {
    std::vector<unsigned char> bytes;
    std::string strFault;
    ASSERT_TRUE(EncodeImage(eFormat, view, bytes, strFault)) << strFault;
    WriteFileBytes(strPath, std::string(bytes.begin(), bytes.end()));
}

// The world point of grid sample (x, y) of a view: cop + (1/disparity) (x a + y b + c).
void WorldPoint(const CViewImage& image, int x, int y, double point[3]) {
    const double* cop = image.GetCOP();
    const double(*P)[3] = image.GetP();
    const double dT = 1.0 / image.GetSamples()[y * image.GetWidth() + x].disparity;
    for (int k = 0; k < 3; ++k)
        point[k] = cop[k] + dT * (x * P[k][0] + y * P[k][1] + P[k][2]);
}

// A rectified pair seeing rows at different depths: row v has the disparity 2 + v % 3 pixels in
// both maps, so cam1's pixel (u, v) sees what cam0's pixel (u + d, v) sees.
constexpr int kW = 12, kH = 8;
double RowDisparity(int v) {
    return 2.0 + v % 3;
}

void WriteStereoFolder(const std::string& strFolder, bool bSecondMap) {
    StereoCalib calib;
    calib.f = 50.0;
    calib.fy = 50.0;
    calib.cx = 5.25;
    calib.cy = 3.5;
    calib.doffs = 1.5;
    calib.baseline = 0.2;
    calib.nWidth = kW;
    calib.nHeight = kH;
    WriteFileBytes(strFolder + "/calib.txt", StereoCalibText(calib));
    std::vector<unsigned char> rgb(kW * kH * 3, 90);
    std::vector<float> disparity(kW * kH);
    for (int i = 0; i < kW * kH; ++i)
        disparity[i] = static_cast<float>(RowDisparity(i / kW));
    const PixelView colour{kW, kH, 3, SampleType::UInt8, rgb.data()};
    const PixelView map{kW, kH, 1, SampleType::Float, disparity.data()};
    WritePicture(strFolder + "/im0.png", ImageFormat::Png, colour);
    WritePicture(strFolder + "/im1.png", ImageFormat::Png, colour);
    WritePicture(strFolder + "/disp0.pfm", ImageFormat::Pfm, map);
    if (bSecondMap)
        WritePicture(strFolder + "/disp1.pfm", ImageFormat::Pfm, map);
}

} // namespace

TEST(ViewSet, StereoFolderWithBothDisparitiesOpensAsTwoViewsThatAgree) {
    CScratchDir dir;
    const std::string strFolder = dir.File("pair");
    ASSERT_EQ(::mkdir(strFolder.c_str(), 0777), 0);
    WriteStereoFolder(strFolder, true);
    std::vector<LoadedView> views;
    ImportReport report;
    ASSERT_TRUE(ImportViews({strFolder}, ViewSetOptions(), views, report)) << report.strError;
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[1].strReference, strFolder + "/im1.png");
    EXPECT_EQ(views[1].pImage->GetCOP()[0], 0.2);

    // The first view is exactly what ImportStereoFolder gives.
    CViewImage single;
    ASSERT_TRUE(ImportStereoFolder(strFolder, single, report));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(views[0].pImage->GetP()[i / 3][i % 3], single.GetP()[i / 3][i % 3]);
    EXPECT_EQ(views[0].pImage->GetSamples()[17].disparity, single.GetSamples()[17].disparity);

    // x_left = x_right + d: cam1's sample lands on the world point of cam0's.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x + 4 < kW; ++x) {
            const int nShift = static_cast<int>(RowDisparity(kH - 1 - y));
            double left[3], right[3];
            WorldPoint(*views[0].pImage, x + nShift, y, left);
            WorldPoint(*views[1].pImage, x, y, right);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(right[k], left[k], 1e-12 * (1.0 + std::fabs(left[k])))
                    << x << "," << y << " axis " << k;
        }

    // One view when asked for, or when disp1.pfm is not there.
    ViewSetOptions first;
    first.bFirstViewOnly = true;
    ASSERT_TRUE(ImportViews({strFolder}, first, views, report));
    EXPECT_EQ(views.size(), 1u);
    ::unlink((strFolder + "/disp1.pfm").c_str());
    ASSERT_TRUE(ImportViews({strFolder}, ViewSetOptions(), views, report));
    EXPECT_EQ(views.size(), 1u);
}

TEST(ViewSet, ImagesStandWhereTheirPosesSayRelativeToTheFirst) {
    CScratchDir dir;
    std::vector<unsigned char> rgb(6 * 5 * 3, 120);
    std::vector<float> depth(6 * 5, 3.0f);
    WritePicture(dir.File("d.pfm"), ImageFormat::Pfm, {6, 5, 1, SampleType::Float, depth.data()});
    for (const char* pszName : {"a.png", "b.png"})
        WritePicture(dir.File(pszName), ImageFormat::Png, {6, 5, 3, SampleType::UInt8, rgb.data()});
    // b: a quarter turn about the up axis (forward becomes the world's -x), one unit to the right.
    const ViewPose turned = [] {
        ViewPose pose;
        pose.position[0] = 1.0;
        const double R[3][3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
        for (int i = 0; i < 9; ++i)
            pose.rotation[i / 3][i % 3] = R[i / 3][i % 3];
        return pose;
    }();
    // Both cameras moved by one rigid motion of the world: the second relative to the first
    // stays the same.
    ViewPose shift;
    shift.position[2] = -4.0;
    const double S[3][3] = {{0.6, 0, 0.8}, {0, 1, 0}, {-0.8, 0, 0.6}};
    for (int i = 0; i < 9; ++i)
        shift.rotation[i / 3][i % 3] = S[i / 3][i % 3];
    auto compose = [](const ViewPose& outer, const ViewPose& inner) {
        ViewPose pose;
        for (int i = 0; i < 3; ++i) {
            pose.position[i] = outer.position[i];
            for (int k = 0; k < 3; ++k)
                pose.position[i] += outer.rotation[i][k] * inner.position[k];
            for (int j = 0; j < 3; ++j) {
                pose.rotation[i][j] = 0.0;
                for (int k = 0; k < 3; ++k)
                    pose.rotation[i][j] += outer.rotation[i][k] * inner.rotation[k][j];
            }
        }
        return pose;
    };
    for (const bool bShifted : {false, true}) {
        SCOPED_TRACE(bShifted ? "whole world moved" : "first view at the origin");
        CameraSidecar camera;
        camera.intrinsics = {4.0, 4.0, 2.5, 2.0};
        camera.strDepth = "d.pfm";
        camera.pose = bShifted ? shift : ViewPose();
        WriteFileBytes(dir.File("a.camera"), CameraSidecarText(camera));
        camera.pose = bShifted ? compose(shift, turned) : turned;
        WriteFileBytes(dir.File("b.camera"), CameraSidecarText(camera));
        std::vector<LoadedView> views;
        ImportReport report;
        ASSERT_TRUE(
            ImportViews({dir.File("a.png"), dir.File("b.png")}, ViewSetOptions(), views, report))
            << report.strError;
        ASSERT_EQ(views.size(), 2u);
        // The first at the origin, unturned, as ImportRgbd gives it.
        EXPECT_EQ(views[0].pImage->GetCOP()[0], 0.0);
        EXPECT_EQ(views[0].pImage->GetP()[0][0], 0.25);
        // The second: COP = position, P = R P_local, so its forward ray c maps to -x.
        const double* cop = views[1].pImage->GetCOP();
        const double(*P)[3] = views[1].pImage->GetP();
        EXPECT_NEAR(cop[0], 1.0, 1e-12);
        EXPECT_NEAR(cop[2], 0.0, 1e-12);
        const double local[3][3] = {{0.25, 0, -2.5 / 4}, {0, 0.25, -(4 - 2.0) / 4}, {0, 0, 1}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double dExpected = 0.0;
                for (int k = 0; k < 3; ++k)
                    dExpected += turned.rotation[i][k] * local[k][j];
                EXPECT_NEAR(P[i][j], dExpected, 1e-12) << i << "," << j;
            }
    }
}

TEST(ViewSet, DataFileStaysASingleViewAndFaultsNameTheFile) {
    CScratchDir dir;
    std::vector<LoadedView> views;
    ImportReport report;
    WriteFileBytes(dir.File("scene.txt"), "-1 1 -1 1 2 4 0 0 0 0 0 0 0 0 0 0 0 -100 -100 200 1 "
                                          "0 0 0 1 0\n");
    ASSERT_TRUE(ImportViews({dir.File("scene.txt")}, ViewSetOptions(), views, report));
    ASSERT_EQ(views.size(), 1u);
    EXPECT_TRUE(views[0].bDataFile);
    EXPECT_EQ(views[0].pImage->GetWidth(), 200);

    std::vector<unsigned char> rgb(6 * 5 * 3, 120);
    WritePicture(dir.File("a.png"), ImageFormat::Png, {6, 5, 3, SampleType::UInt8, rgb.data()});
    const struct {
        std::vector<std::string> inputs;
        std::string strFault;
    } cases[] = {
        {{dir.File("scene.txt"), dir.File("a.png")}, "scene.txt: a data file is a view of its own"},
        {{dir.File("a.png")}, "a.png: no intrinsics: no camera file"},
        {{}, "no views"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strFault);
        EXPECT_FALSE(ImportViews(c.inputs, ViewSetOptions(), views, report));
        EXPECT_TRUE(views.empty());
        EXPECT_NE(report.strError.find(c.strFault), std::string::npos) << report.strError;
    }
}

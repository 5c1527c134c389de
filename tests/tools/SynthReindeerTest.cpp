// The reindeer scene (real captured views with ground-truth disparity, in ../shared beside the
// clone) through the tools as a user would run them: views 1 and 5 written as a stereo folder
// with both disparities, views 2, 3 and 4 synthesized with morrow-warp and scored against the
// captured views 2, 3 and 4 (--reference: the window placed into the captured frame, what is not
// drawn counted black, PSNR over every pixel and channel).
#include "image/ImageCodec.h"
#include "image/ImageFiles.h"
#include "image/RgbdImport.h"
#include "image/SafeFile.h"

#include "TestSupport.h"
#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// shared/ lies beside the clone; a worktree one level further down finds it two levels up.
std::string ReindeerFolder() {
    for (const char* pszUp : {"/..", "/../.."}) {
        const std::string strFolder =
            std::string(MORROW_SOURCE_DIR) + pszUp + "/shared/data/multiview/reindeer";
        struct stat info;
        if (::stat((strFolder + "/disp5.png").c_str(), &info) == 0)
            return strFolder;
    }
    return std::string();
}

// An 8-bit picture of one or three channels, rows top first as the file holds them.
bool ReadPicture(const std::string& strPath, int nChannels, int* pnWidth, int* pnHeight,
                 std::vector<unsigned char>& samples) {
    std::string strFault;
    std::unique_ptr<CImageReader> pReader = OpenImageFile(strPath, strFault);
    if (!pReader || pReader->Header().nChannels != nChannels ||
        pReader->Header().eType != SampleType::UInt8)
        return false;
    *pnWidth = pReader->Header().nWidth;
    *pnHeight = pReader->Header().nHeight;
    samples.resize(static_cast<size_t>(*pnWidth) * *pnHeight * nChannels);
    return pReader->Decode(SampleType::UInt8, samples.data(), strFault);
}

// A disparity PNG of the scene (value / 3 pixels, 0 unknown) as the stereo folder's PFM: grid
// order, row 0 the bottom row, unknown as infinity (the folder's mark for no value).
bool WriteDisparity(const std::string& strPng, const std::string& strPfm, int nWidth, int nHeight) {
    int nW = 0, nH = 0;
    std::vector<unsigned char> values;
    if (!ReadPicture(strPng, 1, &nW, &nH, values) || nW != nWidth || nH != nHeight)
        return false;
    std::vector<float> disparity(values.size());
    for (int v = 0; v < nHeight; ++v)
        for (int u = 0; u < nWidth; ++u) {
            const unsigned char value = values[static_cast<size_t>(v) * nWidth + u];
            disparity[static_cast<size_t>(nHeight - 1 - v) * nWidth + u] =
                value ? static_cast<float>(value / 3.0) : INFINITY;
        }
    std::vector<unsigned char> bytes;
    std::string strFault;
    return EncodeFloatMap(strPfm, nWidth, nHeight, disparity, bytes, &strFault) &&
           WriteFileSafely(strPfm, bytes.data(), bytes.size(), "depthfile");
}

// View 1 as im0 and view 5 as im1 with their disparities; f = 1000 and the principal point at
// the centre (the data sets publish no focal length for this size, and only ratios matter for
// moves along x), no doffs, the baseline the 4 view steps from view 1 to view 5.
bool WriteStereoFolder(const std::string& strData, const std::string& strFolder) {
    int nWidth = 0, nHeight = 0;
    std::vector<unsigned char> rgb;
    if (::mkdir(strFolder.c_str(), 0777) != 0 ||
        !ReadPicture(strData + "/view1.png", 3, &nWidth, &nHeight, rgb))
        return false;
    WriteFileBytes(strFolder + "/im0.png", ReadFileBytes(strData + "/view1.png"));
    WriteFileBytes(strFolder + "/im1.png", ReadFileBytes(strData + "/view5.png"));
    StereoCalib calib;
    calib.f = calib.fy = 1000.0;
    calib.cx = (nWidth - 1) / 2.0;
    calib.cy = (nHeight - 1) / 2.0;
    calib.baseline = 4.0;
    calib.nWidth = nWidth;
    calib.nHeight = nHeight;
    WriteFileBytes(strFolder + "/calib.txt", StereoCalibText(calib));
    return WriteDisparity(strData + "/disp1.png", strFolder + "/disp0.pfm", nWidth, nHeight) &&
           WriteDisparity(strData + "/disp5.png", strFolder + "/disp1.pfm", nWidth, nHeight);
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

double JsonNumber(const std::string& strJson, const std::string& strKey) {
    const std::string strFind = "\"" + strKey + "\": ";
    const size_t nAt = strJson.find(strFind);
    return nAt == std::string::npos ? NAN
                                    : std::strtod(strJson.c_str() + nAt + strFind.size(), nullptr);
}

// The targets: the field's standard two-view pipeline scores 34.8, 34.3 and 33.4 dB here.
TEST(SynthReindeer, ViewsTwoToFourFromViewsOneAndFiveBeatTheStandardPipeline) {
    const std::string strData = ReindeerFolder();
    if (strData.empty())
        GTEST_SKIP() << "the reindeer scene is not there (shared/data/multiview/reindeer beside "
                        "the source tree)";
    CScratchDir dir;
    ASSERT_TRUE(WriteStereoFolder(strData, dir.File("reindeer")));
    const double targets[3] = {35.0, 34.5, 34.0};
    for (int k = 2; k <= 4; ++k) {
        const std::string strView = "view" + std::to_string(k);
        SCOPED_TRACE(strView);
        const RunResult run = Warp(
            dir, {dir.File("reindeer"), "--free", "0", "0", "0", std::to_string(k - 1), "0", "0",
                  "-o", dir.File(strView + ".png"), "--reference", strData + "/" + strView + ".png",
                  "--error-image", dir.File(strView + "-error.png"), "--json"});
        ASSERT_EQ(run.nExit, 0) << run.strErr;
        const double dPsnr = JsonNumber(run.strOut, "psnr");
        std::printf("reindeer %s: PSNR %.3f dB (target %.1f), over the drawn %.3f dB, SSIM %.4f, "
                    "coverage %.4f\n",
                    strView.c_str(), dPsnr, targets[k - 2], JsonNumber(run.strOut, "psnr_drawn"),
                    JsonNumber(run.strOut, "ssim"), JsonNumber(run.strOut, "coverage"));
        EXPECT_GE(dPsnr, targets[k - 2]) << run.strOut;
        EXPECT_EQ(ViewCount(run.strOut), 2) << run.strOut;
    }
}

} // namespace

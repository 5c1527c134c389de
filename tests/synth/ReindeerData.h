// The reindeer scene of ../shared/data/multiview as two views (view1 with disp1, view5 with
// disp5) in one world, and the score of a synthesized view against a captured one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "synth/Synthesis.h"

class CViewImage;

// The folder of the scene beside the source tree (PROJECT_SOURCE_DIR/../shared/...), or "".
std::string ReindeerFolder();

// An 8-bit RGB picture, rows top first (as the files hold them).
struct RgbPicture {
    int nWidth = 0, nHeight = 0;
    std::vector<unsigned char> rgb;
};
bool ReadRgbPicture(const std::string& strPath, RgbPicture& picture);
bool WriteRgbPicture(const std::string& strPath, const RgbPicture& picture);

// View 1 (camera at the origin) and view 5 (at (4, 0, 0)) with their disparities as depth
// 4000 / d (f = 1000, principal point at the centre), imported through ImportRgbd from depth
// maps written into strScratch. False with strError on failure.
bool LoadReindeerViews(const std::string& strFolder, const std::string& strScratch,
                       std::unique_ptr<CViewImage>& pView1, std::unique_ptr<CViewImage>& pView5,
                       std::string& strError);

// The synthesized image placed into a picture of nWidth x nHeight by its window (rows top
// first; positions outside the window black).
RgbPicture PlaceInFrame(const SynthImage& image, int nXOff, int nYOff, int nWidth, int nHeight);

// PSNR over every pixel and channel of two pictures of one size (99 for identical ones).
double WholePsnr(const RgbPicture& a, const RgbPicture& b);
// The absolute difference, amplified four times, as a grey picture.
RgbPicture ErrorPicture(const RgbPicture& a, const RgbPicture& b);

// A source view built from arrays in memory by the importers' own last step (BuildViewImage):
// the same samples, camera and scene bounds as the RGB-D and stereo importers make of the same
// numbers in files.
#pragma once

#include "image/RgbdImport.h"

#include <string>
#include <vector>

class CViewImage;

// What the arrays hold, already checked for shape and type by the bindings. Rows top first.
struct ArrayViewInput {
    int nWidth = 0, nHeight = 0;
    std::vector<double> rgb;  // 3 values a pixel on the 0..255 scale
    std::vector<float> depth; // one value a pixel: depth (times dDepthScale) or disparity
    bool bDisparity = false;  // depth holds stereo disparities in pixels
    double dDepthScale = 1.0; // depth: value * dDepthScale is the depth along the axis
    double dBaseline = 0.0;   // disparity: Z = baseline * fx / (d + doffs)
    double dDoffs = 0.0;
    PinholeIntrinsics intrinsics;
    ViewPose pose;
    std::string strName = "<arrays>";
};

// Builds the view. Depth: 0, negative and NaN unknown, +infinity at infinity. Disparity: 0,
// NaN, infinite or d + doffs <= 0 unknown. Unknown samples take the farther known neighbour in
// their row, as the importers do. False with strError when no sample has a usable depth, the
// intrinsics, scale or baseline give no usable camera, or the pose is no rotation.
bool BuildArrayView(const ArrayViewInput& input, CViewImage& image, ImportReport& report,
                    std::string& strError);

// A source view built from arrays in memory, as the RGB-D and stereo importers build one from
// files: the same samples, camera and scene bounds for the same numbers.
#pragma once

#include "image/RgbdImport.h"

#include <string>
#include <vector>

class CViewImage;

// What the arrays hold, already checked for shape and type by the bindings. Rows top first.
struct ArrayViewInput {
    int nWidth = 0, nHeight = 0;
    std::vector<double> rgb;   // 3 values a pixel on the 0..255 scale
    std::vector<double> depth; // one value a pixel: depth (times dDepthScale) or disparity
    bool bDisparity = false;   // depth holds stereo disparities in pixels
    double dDepthScale = 1.0;  // depth: value * dDepthScale is the depth along the axis
    double dBaseline = 0.0;    // disparity: Z = baseline * fx / (d + doffs)
    double dDoffs = 0.0;
    PinholeIntrinsics intrinsics;
    bool bPose = false; // the camera's axes (columns of R: right, up, forward) and centre
    double R[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double C[3] = {0, 0, 0};
    std::string strName = "<arrays>";
};

// Builds the view. Depth: 0, negative and NaN unknown, +infinity at infinity. Disparity: 0,
// NaN, infinite or d + doffs <= 0 unknown. Unknown samples take the farther known neighbour in
// their row, as the importers do. False with strError when no sample has a usable depth, the
// intrinsics or scale give no finite camera, or the pose is not finite.
bool BuildArrayView(ArrayViewInput& input, CViewImage& image, ImportReport& report,
                    std::string& strError);
